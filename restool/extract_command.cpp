// `extract`: the selected entries of a container (and of the resource files
// a volume index lists) written as files, or to standard output.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "commands.h"
#include "container_walk.h"
#include "entry_decoding.h"
#include "name_matching.h"
#include "ordered_decoding.h"
#include "progress.h"
#include "safe_file_writer.h"
#include "names.h"

namespace {

struct Extraction {
    const ExtractOptions& options;
    NameSelection selection;
    RunStatus& status;

    void extractFrom(const OpenedContainer& opened) {
        if (opened.container.format == ContainerFormat::VolumeIndex) return;
        const std::vector<ContainerEntry>& entries = opened.container.entries;
        // Which entries are wanted, and which of them can be written, is
        // settled here in entry order; the workers only decode.
        std::vector<bool> selected(entries.size());
        std::vector<bool> writable(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            selected[i] = selection.selects(entries[i].name);
            writable[i] = options.toStandardOutput || isPlainFileName(entries[i].name);
        }
        Progress progress("extracting " + opened.input.path, entries.size());
        const auto decode = [&](std::size_t i) {
            if (!selected[i] || !writable[i]) return DecodedEntry{};
            return decodeEntry(opened.input.bytes, entries[i]);
        };
        const auto use = [&](std::size_t i, const DecodedEntry& decoded) {
            if (selected[i]) extractEntry(opened, entries[i], writable[i], decoded);
            progress.update(i + 1);
        };
        decodeInOrder(entries.size(), options.jobs, decode, use);
    }

    void extractEntry(const OpenedContainer& opened, const ContainerEntry& entry, bool writable,
                      const DecodedEntry& decoded) {
        if (!writable) {
            fail(opened.input.path, "entry '" + entry.name + "': not a plain file name, not extracted");
            return;
        }
        if (decoded.result != EntryResult::Ok) {
            fail(opened.input.path, "entry '" + entry.name + "': " + entryResultText(decoded.result) +
                                        ", not extracted");
            return;
        }
        if (options.toStandardOutput) {
            if (!decoded.bytes.empty() &&
                std::fwrite(decoded.bytes.data(), 1, decoded.bytes.size(), stdout) != decoded.bytes.size())
                fail("standard output", "cannot write entry '" + entry.name + "'");
            return;
        }
        const std::filesystem::path target = options.directory == "."
                                                 ? std::filesystem::path(entry.name)
                                                 : std::filesystem::path(options.directory) / entry.name;
        const WriteOutcome outcome = writeFileSafely(target, decoded.bytes, options.force);
        if (!outcome.written) {
            fail(target.string(), outcome.reason);
            return;
        }
        if (!options.quiet) {
            std::printf("%s: %zu bytes\n", target.string().c_str(), decoded.bytes.size());
            std::fflush(stdout);  // each line as soon as its file is in place
        }
    }

    void fail(const std::string& file, const std::string& reason) {
        reportProblem(file, reason);
        status.raise(ExitStatus::EntriesFailed);
    }
};

}  // namespace

int runExtract(const ExtractOptions& options) {
    RunStatus status;
    installTemporaryFileCleanup();
    if (!options.toStandardOutput) {
        std::error_code error;
        std::filesystem::create_directories(options.directory, error);
        if (error) {
            reportProblem(options.directory, "cannot create the directory: " + error.message());
            return static_cast<int>(ExitStatus::EntriesFailed);
        }
    }
    Extraction extraction{options, NameSelection(options.names), status};
    ContainerVisitor visitor;
    visitor.visit = [&](const OpenedContainer& opened) { extraction.extractFrom(opened); };
    walkContainers({options.file}, options.format, status, visitor);
    // A container that could not be read has no entries to match.
    if (status.code() == static_cast<int>(ExitStatus::Unusable)) return status.code();
    for (const std::string& name : extraction.selection.unmatched()) {
        reportProblem(options.file, "no entry matches '" + name + "'");
        status.raise(ExitStatus::EntriesFailed);
    }
    std::fflush(stdout);
    return status.code();
}
