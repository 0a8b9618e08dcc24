// `extract`: the selected entries of a container (and of the resource files
// a volume index lists) written as files, or to standard output.
#include <atomic>
#include <filesystem>
#include <set>
#include <system_error>

#include "commands.h"
#include "container_walk.h"
#include "data_sharing.h"
#include "display_text.h"
#include "entry_decoding.h"
#include "name_matching.h"
#include "names.h"
#include "ordered_decoding.h"
#include "platform/file_names.h"
#include "platform/path_text.h"
#include "progress.h"
#include "safe_file_writer.h"
#include "standard_output.h"

namespace {

// What becomes of one entry, settled before any is decoded.
enum class Plan {
    NotSelected,
    Extract,
    NotPlainName,       // reported, not written
    SecondOfItsName,    // an earlier entry has the same name: reported, skipped
    SharedNotDecoded,   // shares data past the bound: reported, not decoded
};

struct Extraction {
    const ExtractOptions& options;
    NameSelection selection;
    Reporter& report;
    std::atomic<bool> standardOutputFailed = false;  // --stdout: no more entries are written
    // -d DIR is made when the first file is to be written there, so that a
    // run that writes nothing leaves no directory behind.
    enum class Directory { NotYetMade, Ready, Failed } directory = Directory::NotYetMade;

    void extractFrom(const OpenedContainer& opened) {
        const std::vector<ContainerEntry>& entries = opened.container.entries;
        const DataSharing sharing = findDataSharing(opened.container, opened.input.bytes);
        // Which entries are wanted, and what becomes of each, is settled
        // here in entry order; the workers only decode.
        std::vector<Plan> plans(entries.size(), Plan::NotSelected);
        std::set<std::string> names;  // of the entries to be written as files
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!selection.selects(entries[i].name)) continue;
            if (!options.toStandardOutput &&
                (!isPlainFileName(entries[i].name) || platform::nameThisSystemCannotHold(entries[i].name)))
                plans[i] = Plan::NotPlainName;
            else if (!options.toStandardOutput &&
                     !names.insert(platform::nameAsThisSystemCompares(entries[i].name)).second)
                plans[i] = Plan::SecondOfItsName;
            else if (sharing.beyondBound && !options.allowShared && sharing.sharesWith[i])
                plans[i] = Plan::SharedNotDecoded;
            else
                plans[i] = Plan::Extract;
        }
        Progress progress("extracting " + opened.input.path, entries.size());
        const auto decode = [&](std::size_t i) {
            if (plans[i] != Plan::Extract || standardOutputFailed) return DecodedEntry{};
            return decodeEntry(opened.input.bytes, entries[i]);
        };
        const auto use = [&](std::size_t i, const DecodedEntry& decoded) {
            extractEntry(opened, i, plans[i], decoded, sharing);
            progress.update(i + 1);
        };
        decodeInOrder(entries.size(), options.jobs, decode, use);
    }

    void extractEntry(const OpenedContainer& opened, std::size_t i, Plan plan, const DecodedEntry& decoded,
                      const DataSharing& sharing) {
        const ContainerEntry& entry = opened.container.entries[i];
        const std::string& path = opened.input.path;
        const std::string which = "entry '" + entry.name + "': ";
        switch (plan) {
        case Plan::NotSelected: return;
        case Plan::NotPlainName: report.failed(path, which + "not a plain file name, not extracted"); return;
        case Plan::SecondOfItsName: report.failed(path, which + "a second entry of this name, skipped"); return;
        case Plan::SharedNotDecoded:
            report.failed(path, which + "shares its stored data with entry '" +
                                    opened.container.entries[*sharing.sharesWith[i]].name +
                                    "', not decoded (--allow-shared decodes it)");
            return;
        case Plan::Extract: break;
        }
        if (standardOutputFailed) return;
        if (decoded.result != EntryResult::Ok) {
            report.failed(path, which + entryResultText(decoded.result) + ", not extracted");
            return;
        }
        if (options.toStandardOutput) {
            const std::string_view bytes(reinterpret_cast<const char*>(decoded.bytes.data()), decoded.bytes.size());
            if (!writeStandardOutput(bytes) || !flushStandardOutput()) {
                // Said once; the entries after it are not written either.
                standardOutputFailed = true;
                report.standardOutputFailed();
            }
            return;
        }
        if (!directoryReady()) return;
        const std::filesystem::path name = platform::pathFromText(entry.name);
        const std::filesystem::path target =
            options.directory == "." ? name : platform::pathFromText(options.directory) / name;
        const WriteOutcome outcome = writeFileSafely(target, decoded.bytes, options.force);
        if (!outcome.written) {
            report.failed(platform::textOfPath(target), outcome.reason);
            return;
        }
        if (!options.quiet) {
            // Each line as soon as its file is in place.
            writeStandardOutput(escapeForDisplay(platform::textOfPath(target)) + ": " +
                                std::to_string(decoded.bytes.size()) + " bytes\n");
            flushStandardOutput();
        }
    }

    // True once -d DIR exists; its failure is reported once, and no entry
    // is written after it.
    bool directoryReady() {
        if (directory == Directory::NotYetMade) {
            std::error_code error;
            std::filesystem::create_directories(platform::pathFromText(options.directory), error);
            directory = error ? Directory::Failed : Directory::Ready;
            if (error) report.failed(options.directory, "cannot create the directory: " + error.message());
        }
        return directory == Directory::Ready;
    }
};

}  // namespace

int runExtract(const ExtractOptions& options) {
    Reporter report;
    installTemporaryFileCleanup();
    Extraction extraction{options, NameSelection(options.names), report};
    ContainerVisitor visitor;
    // A volume index is not extracted itself: the walk goes on to its files.
    visitor.container = [&](const OpenedContainer& opened) { extraction.extractFrom(opened); };
    walkContainers({options.file}, options.format, report, visitor);
    // A container that could not be read has no entries to match.
    if (report.status() == static_cast<int>(ExitStatus::Unusable)) return report.status();
    for (const std::string& name : extraction.selection.unmatched())
        report.failed(options.file, "no entry matches '" + name + "'");
    return report.status();
}
