// `extract`: the selected entries of a container (and of the resource files
// a volume index lists) written as files, or to standard output.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include "commands.h"
#include "container_walk.h"
#include "data_sharing.h"
#include "display_text.h"
#include "entry_decoding.h"
#include "entry_names.h"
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

// What an entry's work left for its turn: a file written under its
// temporary name, or the decoded bytes (for standard output, or for a file
// that could not be written ahead).
struct ExtractedEntry {
    EntryResult result = EntryResult::Ok;
    std::size_t size = 0;  // bytes of the entry, when Ok
    DecodedEntry decoded;
    std::unique_ptr<PreparedWrite> prepared;
};

// Files of at least this many bytes are written ahead of their turn, on
// the workers. A smaller one is written whole at its turn: its cost is the
// file's creation and move, which threads creating files in one directory
// only make each other wait for (65535 files of a byte took 3.5 times as
// long on four threads).
constexpr std::uint64_t kWrittenAheadFrom = std::uint64_t{256} << 10;

// Each file written ahead weighs as much as this many bytes of decoding
// besides, so that a batch has at most four of them.
constexpr std::uint64_t kFileWeight = std::uint64_t{256} << 10;

struct Extraction {
    const ExtractOptions& options;
    NameSelection selection;
    Reporter& report;
    std::atomic<bool> standardOutputFailed = false;  // --stdout: no more entries are written
    // -d DIR is made when the first file is to be written there, so that a
    // run that writes nothing leaves no directory behind. A worker may make
    // it; its failure is told at the turn of the first entry to be written.
    enum class Directory { NotYetMade, Ready, Failed } directory = Directory::NotYetMade;
    std::string directoryFailure{};  // why it could not be made
    bool directoryFailureTold = false;
    std::mutex directoryMutex{};  // guards the three above
    // Bytes written to standard output since the input was last checked.
    static constexpr std::uint64_t kCheckedEvery = std::uint64_t{1} << 20;
    std::uint64_t writtenUnchecked = 0;

    void extractFrom(const OpenedContainer& opened) {
        const std::vector<ContainerEntry>& entries = opened.container.entries;
        const DataSharing sharing = findDataSharing(opened.container, opened.input.bytes);
        // Which entries are wanted, and what becomes of each, is settled
        // here in entry order; the workers only decode and write ahead.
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
        std::vector<ExtractedEntry> extracted(entries.size());
        OrderedWork work;
        work.count = entries.size();
        work.jobs = options.jobs;
        work.weight = [&](std::size_t i) {
            if (plans[i] != Plan::Extract) return kEntryWeight;
            const bool writtenAhead = !options.toStandardOutput && entries[i].size >= kWrittenAheadFrom;
            return decodingWeight(entries[i]) + (writtenAhead ? kFileWeight : 0);
        };
        readEntriesAhead(work, opened.input.bytes, entries);
        work.work = [&](std::size_t i) -> std::uint64_t {
            if (plans[i] != Plan::Extract || standardOutputFailed) return 0;
            return writeAhead(decodeEntry(opened.input.bytes, entries[i]), entries[i], extracted[i]);
        };
        UsedStoredData usedData(opened.input.bytes);
        work.use = [&](std::size_t i) {
            extractEntry(opened, i, plans[i], extracted[i], sharing);
            extracted[i] = ExtractedEntry{};  // its memory back, and a file not moved removed
            usedData.used(entries[i]);
            progress.update(i + 1);
        };
        runInOrder(work);
        if (options.toStandardOutput) stopIfShortened(opened);
        writtenUnchecked = 0;
    }

    std::filesystem::path targetOf(const ContainerEntry& entry) const {
        const std::filesystem::path name = platform::pathFromText(entry.name);
        return options.directory == "." ? name : platform::pathFromText(options.directory) / name;
    }

    // On a worker: the decoded entry written to its temporary file when it
    // goes to a file large enough, else kept; the bytes it keeps.
    std::uint64_t writeAhead(DecodedEntry decoded, const ContainerEntry& entry, ExtractedEntry& into) {
        into.result = decoded.result;
        into.size = decoded.bytes.size();
        if (decoded.result == EntryResult::Ok && !options.toStandardOutput && into.size >= kWrittenAheadFrom &&
            makeDirectory()) {
            auto prepared = std::make_unique<PreparedWrite>(targetOf(entry), decoded.bytes, WriteOptions{options.force});
            // With too many files waiting already, the bytes are kept (within
            // the budget of held bytes) and written whole at their turn.
            if (!prepared->tooManyAtOnce()) {
                into.prepared = std::move(prepared);
                return 0;
            }
        }
        into.decoded = std::move(decoded);
        return into.decoded.buffer ? into.decoded.bytes.size() : 0;
    }

    void extractEntry(const OpenedContainer& opened, std::size_t i, Plan plan, ExtractedEntry& extracted,
                      const DataSharing& sharing) {
        const ContainerEntry& entry = opened.container.entries[i];
        const std::string& path = opened.input.path;
        const std::string which = entryLabel(i, entry.name) + ": ";
        switch (plan) {
        case Plan::NotSelected: return;
        case Plan::NotPlainName: report.failed(path, which + "not a plain file name, not extracted"); return;
        case Plan::SecondOfItsName: report.failed(path, which + "a second entry of this name, skipped"); return;
        case Plan::SharedNotDecoded:
            report.failed(path, which + "shares its stored data with " +
                                    entryLabel(*sharing.sharesWith[i],
                                               opened.container.entries[*sharing.sharesWith[i]].name) +
                                    ", not decoded (--allow-shared decodes it)");
            return;
        case Plan::Extract: break;
        }
        if (standardOutputFailed) return;
        if (extracted.result != EntryResult::Ok) {
            report.failed(path, which + entryResultText(extracted.result) + ", not extracted");
            return;
        }
        // What was read of the input is checked against its size again
        // before a file goes into place. Standard output is one stream: it
        // is checked after each MiB written and once the container is done.
        const auto inputStillWhole = [&] { stopIfShortened(opened, entry); };
        if (options.toStandardOutput) {
            const ByteView decoded = extracted.decoded.bytes;
            const std::string_view bytes(reinterpret_cast<const char*>(decoded.data()), decoded.size());
            const bool written = writeStandardOutput(bytes) && flushStandardOutput();
            writtenUnchecked += bytes.size();
            if (writtenUnchecked >= kCheckedEvery) {
                inputStillWhole();
                writtenUnchecked = 0;
            }
            if (!written) {
                // Said once; the entries after it are not written either.
                standardOutputFailed = true;
                report.standardOutputFailed();
            }
            return;
        }
        if (!directoryReady()) return;
        const std::filesystem::path target = targetOf(entry);
        if (extracted.prepared) inputStillWhole();
        const WriteOutcome outcome =
            extracted.prepared ? extracted.prepared->moveIntoPlace()
                               : writeFileSafely(target, extracted.decoded.bytes, WriteOptions{options.force},
                                                 inputStillWhole);
        if (!outcome.written) {
            report.failed(platform::textOfPath(target), outcome.reason);
            return;
        }
        if (!options.quiet) {
            // Each line as soon as its file is in place.
            writeStandardOutput(escapeForDisplay(platform::textOfPath(target)) + ": " + std::to_string(extracted.size) +
                                " bytes\n");
            flushStandardOutput();
        }
    }

    // On any thread: true once -d DIR exists.
    bool makeDirectory() {
        const std::lock_guard lock(directoryMutex);
        if (directory == Directory::NotYetMade) {
            std::error_code error;
            std::filesystem::create_directories(platform::pathFromText(options.directory), error);
            directory = error ? Directory::Failed : Directory::Ready;
            if (error) directoryFailure = "cannot create the directory: " + error.message();
        }
        return directory == Directory::Ready;
    }

    // At an entry's turn: true once -d DIR exists; its failure is reported
    // once, and no entry is written after it.
    bool directoryReady() {
        if (makeDirectory()) return true;
        const std::lock_guard lock(directoryMutex);
        if (!directoryFailureTold) report.failed(options.directory, directoryFailure);
        directoryFailureTold = true;
        return false;
    }
};

}  // namespace

int runExtract(const ExtractOptions& options) {
    Reporter report;
    installTemporaryFileCleanup();
    Extraction extraction{options, NameSelection(options.names, options.exclusions), report};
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
