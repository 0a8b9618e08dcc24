// `create` and `replace`: a new container built from files (and, for
// replace, from the entries of an existing one, whose stored bytes are
// copied as they stand), read back, then moved into place. Nothing is
// written unless the whole new container is right, and what is written is
// on the disk before it takes the container's name.

#include <filesystem>
#include <new>
#include <optional>
#include <system_error>
#include <variant>

#include "commands.h"
#include "container_building.h"
#include "entry_decoding.h"
#include "format_detection.h"
#include "messages.h"
#include "names.h"
#include "opened_container.h"
#include "platform/path_text.h"
#include "safe_file_writer.h"

namespace {

// What the new container is made of: the entries it starts from, in their
// order (none for create; for replace, every entry of the container as it
// stands), and how the writer is to build it. A volume index lists names:
// a FILE gives it its name alone (the file need not exist yet), there is
// no data to replace, and it has an entry size of its own; the other
// formats take the bytes of every FILE.
struct Blueprint {
    ContainerFormat format = ContainerFormat::Resource;
    std::vector<NewEntry> entries;
    ContainerWriteOptions write;
    bool namesOnly = false;
};

Blueprint emptyBlueprint(ContainerFormat format) {
    Blueprint blueprint;
    blueprint.format = format;
    blueprint.namesOnly = format == ContainerFormat::VolumeIndex;
    return blueprint;
}

// Every listed name, and the index's entry size (never refused: a Result
// only as the other blueprintOf gives one).
Result<Blueprint> blueprintOf(const OpenedVolumeIndex& opened) {
    Blueprint blueprint = emptyBlueprint(ContainerFormat::VolumeIndex);
    blueprint.write.entrySize = opened.index.entrySize;
    for (const ListedFile& listed : opened.index.files) blueprint.entries.push_back(entryFromData(listed.name, {}));
    return blueprint;
}

// Every entry with its stored block, which must lie inside the file.
Result<Blueprint> blueprintOf(const OpenedContainer& opened) {
    Blueprint blueprint = emptyBlueprint(opened.container.format);
    for (const ContainerEntry& entry : opened.container.entries) {
        if (!storedDataInFile(opened.input.bytes, entry))
            return failure("entry '" + entry.name + "': data outside the file, cannot be kept; nothing written");
        const auto begin = opened.input.bytes.begin() + entry.offset;
        blueprint.entries.push_back(
            entryFromStored(entry.name, {begin, begin + entry.storedSize}, entry.method, entry.size));
    }
    return blueprint;
}

// A fresh entry called `name`, with the bytes of the file at `path`.
Result<NewEntry> entryFromFile(const std::string& name, const std::string& path) {
    Result<InputFile> input = readWholeFile(path, kLargestEntryData);
    if (!input) return failure(input.reason());
    try {
        return entryFromData(name, {input->bytes.begin(), input->bytes.end()});
    } catch (const std::bad_alloc&) {
        return failure("out of memory");
    }
}

// Appends the entry that the file at `path` gives, named after its file
// name (all after the last '/'); false, with the problem reported, when its
// bytes cannot be had.
bool addFile(Blueprint& blueprint, const std::string& path, Reporter& report) {
    if (blueprint.namesOnly) {
        blueprint.entries.push_back(entryFromData(localFileNameOf(path), {}));
        return true;
    }
    Result<NewEntry> entry = entryFromFile(localFileNameOf(path), path);
    if (!entry) {
        report.unusable(path, entry.reason());
        return false;
    }
    blueprint.entries.push_back(std::move(*entry));
    return true;
}

// The file a replace in place writes: the one a symbolic link names (the
// link stays, and points at the new content), the container itself
// otherwise.
std::filesystem::path fileBehindLinks(const std::string& container) {
    std::error_code error;
    const std::filesystem::path given = platform::pathFromText(container);
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(given, error))) return given;
    const std::filesystem::path resolved = std::filesystem::canonical(given, error);
    return error ? given : resolved;
}

// Builds, reads back and writes `output` (to the file `target`); the exit
// status. A file replaced keeps its mode, owner and group; one with other
// names (hard links) is replaced under this name only, with a warning.
int buildAndWrite(const std::string& output, const std::filesystem::path& target, const Blueprint& blueprint,
                  bool overwrite, Reporter& report) {
    const Result<std::vector<std::uint8_t>> file =
        buildContainer(blueprint.format, blueprint.entries, blueprint.write, output);
    if (!file) {
        report.unusable(output, file.reason() + "; nothing written");
        return report.status();
    }
    installTemporaryFileCleanup();
    WriteOptions options;
    options.overwrite = overwrite;
    options.readBack = true;
    options.durable = true;
    options.keepAttributes = true;
    const WriteOutcome outcome = writeFileSafely(target, *file, options);
    if (!outcome.inPlace) {
        report.failed(output, outcome.reason + "; nothing written");
        return report.status();
    }
    if (outcome.replacedLinks > 1) {
        const std::uintmax_t others = outcome.replacedLinks - 1;
        report.note(output, others == 1 ? "has 1 other name (a hard link), which keeps the old content"
                                        : "has " + std::to_string(others) +
                                              " other names (hard links), which keep the old content");
    }
    if (!outcome.warning.empty()) report.note(output, outcome.warning);
    if (!outcome.written) report.failed(output, outcome.reason);
    return report.status();
}

int createContainer(const CreateOptions& options, Reporter& report) {
    Blueprint blueprint = emptyBlueprint(options.format.value_or(formatForOutputName(options.output)));
    blueprint.write.storeOnly = options.storeOnly;
    if (options.entrySize) {
        if (!blueprint.namesOnly) {
            report.unusable(options.output, "--entry-size applies to a volume index only");
            return report.status();
        }
        blueprint.write.entrySize = *options.entrySize;
    }
    for (const std::string& path : options.files)
        if (!addFile(blueprint, path, report)) return report.status();
    return buildAndWrite(options.output, platform::pathFromText(options.output), blueprint, options.force, report);
}

int replaceEntries(const ReplaceOptions& options, Reporter& report) {
    Result<OpenedFile> opened = openContainer(options.container, options.format);
    if (!opened) {
        report.unusable(options.container, opened.reason());
        return report.status();
    }
    const std::string output = options.output.empty() ? options.container : options.output;
    if (output == "-") {
        report.unusable(options.container, "a container read from standard input needs -o OUTPUT");
        return report.status();
    }
    // Every entry as it stands, in its order; then the changes.
    Result<Blueprint> started = std::visit([](const auto& file) { return blueprintOf(file); }, *opened);
    if (!started) {
        report.unusable(options.container, started.reason());
        return report.status();
    }
    if (started->namesOnly && !options.replacements.empty()) {
        report.unusable(options.container, "a volume index lists names only: nothing to replace with NAME=FILE");
        return report.status();
    }
    Blueprint& blueprint = *started;
    blueprint.write.storeOnly = options.storeOnly;
    std::vector<NewEntry>& entries = blueprint.entries;

    auto find = [&](const std::string& name) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (foldNameCase(entries[i].name) == foldNameCase(name)) return std::optional<std::size_t>(i);
        return std::optional<std::size_t>();
    };
    for (const std::string& replacement : options.replacements) {
        const std::size_t equals = replacement.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == replacement.size()) {
            report.unusable(replacement, "not of the form NAME=FILE");
            return report.status();
        }
        const std::string name = replacement.substr(0, equals);
        const std::optional<std::size_t> at = find(name);
        if (!at) {
            report.unusable(options.container, "no entry '" + name + "' to replace");
            return report.status();
        }
        const std::string path = replacement.substr(equals + 1);
        Result<NewEntry> entry = entryFromFile(entries[*at].name, path);
        if (!entry) {
            report.unusable(path, entry.reason());
            return report.status();
        }
        entries[*at] = std::move(*entry);
    }
    for (const std::string& name : options.removals) {
        const std::optional<std::size_t> at = find(name);
        if (!at) {
            report.unusable(options.container, "no entry '" + name + "' to remove");
            return report.status();
        }
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*at));
    }
    for (const std::string& path : options.additions)
        if (!addFile(blueprint, path, report)) return report.status();
    // Replacing the container itself is what the command is for; another
    // file that exists needs --force.
    const bool inPlace = options.output.empty();
    return buildAndWrite(output, inPlace ? fileBehindLinks(output) : platform::pathFromText(output), blueprint,
                         inPlace || options.force, report);
}

}  // namespace

// Memory that runs out anywhere on the way (reading, copying, packing,
// checking) leaves the output as it was.
int runCreate(const CreateOptions& options) {
    Reporter report;
    try {
        return createContainer(options, report);
    } catch (const std::bad_alloc&) {
        report.unusable(options.output, "out of memory; nothing written");
        return report.status();
    }
}

int runReplace(const ReplaceOptions& options) {
    Reporter report;
    try {
        return replaceEntries(options, report);
    } catch (const std::bad_alloc&) {
        report.unusable(options.output.empty() ? options.container : options.output, "out of memory; nothing written");
        return report.status();
    }
}
