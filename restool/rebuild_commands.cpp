// `create` and `replace`: a new container built from files (and, for
// replace, from the entries of an existing one, whose stored bytes are
// copied as they stand), read back, then moved into place. Nothing is
// written unless the whole new container is right, and what is written is
// on the disk before it takes the container's name.

#include <filesystem>
#include <new>
#include <system_error>

#include "commands.h"
#include "container_building.h"
#include "entry_decoding.h"
#include "input_file.h"
#include "messages.h"
#include "safe_file_writer.h"
#include "names.h"

namespace {

constexpr int kUnusable = static_cast<int>(ExitStatus::Unusable);
constexpr int kNotWritten = static_cast<int>(ExitStatus::EntriesFailed);

// A fresh entry called `name`, with the bytes of the file at `path`.
std::optional<PlannedEntry> freshEntry(const std::string& name, const std::string& path) {
    std::string error;
    std::optional<InputFile> input = readInputFile(path, error, kLargestEntryData);
    if (!input) {
        reportProblem(path, error);
        return std::nullopt;
    }
    try {
        return PlannedEntry{name, {input->bytes.begin(), input->bytes.end()}, false, EntryMethod::Stored, 0};
    } catch (const std::bad_alloc&) {
        reportProblem(path, "out of memory");
        return std::nullopt;
    }
}

// The entry that the file at `path` gives a container of `format`, named
// after its file name (all after the last '/'): a volume index lists the
// name alone (the file need not exist yet), the other formats take the
// file's bytes.
std::optional<PlannedEntry> entryForFile(ContainerFormat format, const std::string& path) {
    if (format == ContainerFormat::VolumeIndex)
        return PlannedEntry{localFileNameOf(path), {}, false, EntryMethod::Stored, 0};
    return freshEntry(localFileNameOf(path), path);
}

// The file a replace in place writes: the one a symbolic link names (the
// link stays, and points at the new content), the container itself
// otherwise.
std::filesystem::path fileBehindLinks(const std::string& container) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(container, error))) return container;
    const std::filesystem::path resolved = std::filesystem::canonical(container, error);
    return error ? std::filesystem::path(container) : resolved;
}

// Builds, reads back and writes `output` (to the file `target`); the exit
// status. A file replaced keeps its mode, owner and group; one with other
// names (hard links) is replaced under this name only, with a warning.
int buildAndWrite(const std::string& output, const std::filesystem::path& target,
                  const std::vector<PlannedEntry>& entries, const BuildOptions& build, bool overwrite) {
    std::string error;
    const std::optional<std::vector<std::uint8_t>> file = buildContainer(entries, build, error);
    if (!file) {
        reportProblem(output, error + "; nothing written");
        return kUnusable;
    }
    installTemporaryFileCleanup();
    WriteOptions options;
    options.overwrite = overwrite;
    options.readBack = true;
    options.durable = true;
    options.keepAttributes = true;
    const WriteOutcome outcome = writeFileSafely(target, *file, options);
    if (!outcome.inPlace) {
        reportProblem(output, outcome.reason + "; nothing written");
        return kNotWritten;
    }
    if (outcome.replacedLinks > 1) {
        const std::uintmax_t others = outcome.replacedLinks - 1;
        reportProblem(output, others == 1 ? "has 1 other name (a hard link), which keeps the old content"
                                          : "has " + std::to_string(others) +
                                                " other names (hard links), which keep the old content");
    }
    if (!outcome.warning.empty()) reportProblem(output, outcome.warning);
    if (!outcome.written) {
        reportProblem(output, outcome.reason);
        return kNotWritten;
    }
    return 0;
}

int createContainer(const CreateOptions& options) {
    BuildOptions build;
    build.format = options.format.value_or(formatForOutputName(options.output));
    build.storeOnly = options.storeOnly;
    build.output = options.output;
    if (options.entrySize) {
        if (build.format != ContainerFormat::VolumeIndex) {
            reportProblem(options.output, "--entry-size applies to a volume index only");
            return kUnusable;
        }
        build.entrySize = *options.entrySize;
    }
    std::vector<PlannedEntry> entries;
    for (const std::string& path : options.files) {
        std::optional<PlannedEntry> entry = entryForFile(build.format, path);
        if (!entry) return kUnusable;
        entries.push_back(std::move(*entry));
    }
    return buildAndWrite(options.output, options.output, entries, build, options.force);
}

int replaceEntries(const ReplaceOptions& options) {
    std::string error;
    std::optional<OpenedContainer> opened = openContainer(options.container, options.format, error);
    if (!opened) {
        reportProblem(options.container, error);
        return kUnusable;
    }
    const std::string output = options.output.empty() ? options.container : options.output;
    if (output == "-") {
        reportProblem(options.container, "a container read from standard input needs -o OUTPUT");
        return kUnusable;
    }
    const Container& container = opened->container;
    BuildOptions build;
    build.format = container.format;
    build.storeOnly = options.storeOnly;
    build.entrySize = container.volume.entrySize;
    build.output = output;
    if (build.format == ContainerFormat::VolumeIndex && !options.replacements.empty()) {
        reportProblem(options.container, "a volume index lists names only: nothing to replace with NAME=FILE");
        return kUnusable;
    }

    // Every entry as it stands, in its order; then the changes.
    std::vector<PlannedEntry> entries;
    for (const ContainerEntry& entry : container.entries) {
        PlannedEntry planned{entry.name, {}, true, entry.method, entry.size};
        if (build.format != ContainerFormat::VolumeIndex) {
            if (!storedDataInFile(opened->input.bytes, entry)) {
                reportProblem(options.container, "entry '" + entry.name +
                                                     "': data outside the file, cannot be kept; nothing written");
                return kUnusable;
            }
            const auto begin = opened->input.bytes.begin() + entry.offset;
            planned.bytes.assign(begin, begin + entry.storedSize);
        }
        entries.push_back(std::move(planned));
    }
    auto find = [&](const std::string& name) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (foldNameCase(entries[i].name) == foldNameCase(name)) return std::optional<std::size_t>(i);
        return std::optional<std::size_t>();
    };
    for (const std::string& replacement : options.replacements) {
        const std::size_t equals = replacement.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == replacement.size()) {
            reportProblem(replacement, "not of the form NAME=FILE");
            return kUnusable;
        }
        const std::string name = replacement.substr(0, equals);
        const std::optional<std::size_t> at = find(name);
        if (!at) {
            reportProblem(options.container, "no entry '" + name + "' to replace");
            return kUnusable;
        }
        std::optional<PlannedEntry> entry = freshEntry(entries[*at].name, replacement.substr(equals + 1));
        if (!entry) return kUnusable;
        entries[*at] = std::move(*entry);
    }
    for (const std::string& name : options.removals) {
        const std::optional<std::size_t> at = find(name);
        if (!at) {
            reportProblem(options.container, "no entry '" + name + "' to remove");
            return kUnusable;
        }
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*at));
    }
    for (const std::string& path : options.additions) {
        std::optional<PlannedEntry> entry = entryForFile(build.format, path);
        if (!entry) return kUnusable;
        entries.push_back(std::move(*entry));
    }
    // Replacing the container itself is what the command is for; another
    // file that exists needs --force.
    const bool inPlace = options.output.empty();
    return buildAndWrite(output, inPlace ? fileBehindLinks(output) : std::filesystem::path(output), entries, build,
                         inPlace || options.force);
}

// Memory that runs out anywhere on the way (reading, copying, packing,
// checking) leaves the output as it was.
int outOfMemory(const std::string& output) {
    reportProblem(output, "out of memory; nothing written");
    return kUnusable;
}

}  // namespace

int runCreate(const CreateOptions& options) {
    try {
        return createContainer(options);
    } catch (const std::bad_alloc&) {
        return outOfMemory(options.output);
    }
}

int runReplace(const ReplaceOptions& options) {
    try {
        return replaceEntries(options);
    } catch (const std::bad_alloc&) {
        return outOfMemory(options.output.empty() ? options.container : options.output);
    }
}
