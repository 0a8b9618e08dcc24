#include "entry_extraction.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

#include "container_state.h"
#include "container_walk.h"
#include "data_sharing.h"
#include "entry_decoding.h"
#include "entry_names.h"
#include "entry_salvage.h"
#include "extraction_plan.h"
#include "name_matching.h"
#include "ordered_decoding.h"
#include "output_folder.h"
#include "platform/path_text.h"
#include "progress.h"
#include "reporter.h"
#include "safe_file_writer.h"
#include "set_layout.h"
#include "write_trouble.h"
#include "writing_ahead.h"

namespace {

// What an entry's work left for its turn: a file written under its
// temporary name, or the decoded bytes (for the sink, or for a file that
// could not be written ahead).
struct ExtractedEntry {
    EntryResult result = EntryResult::Ok;
    std::size_t size = 0;  // bytes of the entry, when Ok or salvaged
    DecodedEntry decoded;
    bool bytesHeld = false;  // `decoded` holds the bytes to write (else they are in `prepared`, or gone)
    bool salvaged = false;   // damaged (`result`), and `decoded` holds what decodes of it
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
    const restool::ExtractionOptions& options;
    const restool::ByteSink* sink;  // the entries' bytes go here instead of files
    NameSelection selection;
    Reporter& report;
    restool::ExtractionOutcome& outcome;
    bool toSink = sink != nullptr;
    std::atomic<bool> sinkFailed = false;  // no more entries are handed to the sink
    // The folder takes no file, or the disk is full: nothing more is
    // decoded or written.
    std::atomic<bool> stopped = false;
    WritingAhead ahead{};  // until a write fails for want of descriptors or room
    // Of the container being extracted: the entries whose temporary file
    // was removed, to be decoded again at their turn.
    std::vector<bool> decodeAgain{};
    // Where the entries of the container being extracted go (output_folder.h).
    std::unique_ptr<OutputFolder> folder = std::make_unique<OutputFolder>(options.directory);
    // Where each container's entries go (a volume set: a folder a listed
    // file), and whether the set was refused before anything was written.
    SetLayout layout{options.directory, options.flat};
    bool setRefused = false;
    // Bytes handed to the sink since the input was last checked.
    static constexpr std::uint64_t kCheckedEvery = std::uint64_t{1} << 20;
    std::uint64_t handedUnchecked = 0;

    void extractFrom(const OpenedContainer& opened) {
        if (setRefused) return;
        if (const std::string path = layout.directoryFor(opened.input.path); path != folder->path())
            folder = std::make_unique<OutputFolder>(path);
        const std::vector<ContainerEntry>& entries = opened.container.entries;
        const DataSharing sharing = findDataSharing(opened.container, opened.input.bytes);
        // Which entries are wanted, and what becomes of each, is settled
        // here in entry order; the workers only decode and write ahead.
        const std::vector<Plan> plans = planEntries(opened.container, selection, sharing, !toSink, options.allowShared);
        Progress progress("extracting " + opened.input.path, entries.size(), report.events());
        std::vector<ExtractedEntry> extracted(entries.size());
        decodeAgain.assign(entries.size(), false);
        OrderedWork work;
        work.count = entries.size();
        work.jobs = options.jobs;
        work.weight = [&](std::size_t i) {
            if (plans[i] != Plan::Extract) return kEntryWeight;
            const bool writtenAhead = !toSink && entries[i].size >= kWrittenAheadFrom;
            return decodingWeight(entries[i]) + (writtenAhead ? kFileWeight : 0);
        };
        readEntriesAhead(work, opened.input.bytes, entries);
        work.work = [&](std::size_t i) -> std::uint64_t {
            if (plans[i] != Plan::Extract || sinkFailed || stopped) return 0;
            return writeAhead(opened, decodeEntry(opened.input.bytes, entries[i]), entries[i], extracted[i]);
        };
        UsedStoredData usedData(opened.input.bytes);
        work.use = [&](std::size_t i) {
            extractEntry(opened, i, plans[i], extracted, sharing);
            extracted[i] = ExtractedEntry{};  // its memory back, and a file not moved removed
            usedData.used(entries[i]);
            // Thrown through the workers, which are stopped and joined; the
            // temporary files of the entries after it go with `extracted`.
            if (!progress.update(i + 1)) throw ExtractionCancelled{};
        };
        runInOrder(work);
        if (toSink) stopIfShortened(opened);
        handedUnchecked = 0;
    }

    std::filesystem::path targetOf(const ContainerEntry& entry) const {
        const std::filesystem::path name = platform::pathFromText(entry.name);
        return folder->path() == "." ? name : platform::pathFromText(folder->path()) / name;
    }

    // The entry's bytes (or, with keepDamaged, what decodes of a damaged
    // one), on any thread.
    DecodedEntry bytesOf(const OpenedContainer& opened, const ContainerEntry& entry, DecodedEntry decoded,
                         ExtractedEntry& into) const {
        into.result = decoded.result;
        into.salvaged = false;
        if (decoded.result != EntryResult::Ok && options.keepDamaged) {
            DecodedEntry salvaged = salvageEntry(opened.input.bytes, opened.container.format, entry, decoded.result);
            if (salvaged.result == EntryResult::Ok) {
                into.salvaged = true;
                return salvaged;
            }
        }
        return decoded;
    }

    // On a worker: the decoded entry written to its temporary file when it
    // goes to a file large enough, else kept; the bytes it keeps.
    std::uint64_t writeAhead(const OpenedContainer& opened, DecodedEntry decoded, const ContainerEntry& entry,
                             ExtractedEntry& into) {
        decoded = bytesOf(opened, entry, std::move(decoded), into);
        into.size = decoded.bytes.size();
        if (decoded.result == EntryResult::Ok && !into.salvaged && !toSink && into.size >= kWrittenAheadFrom &&
            ahead.begin()) {
            if (folder->make()) {
                auto prepared = std::make_unique<PreparedWrite>(folder->directory(), platform::pathFromText(entry.name),
                                                                decoded.bytes, WriteOptions{options.force});
                // With too many files waiting already, the bytes are kept
                // (within the budget of held bytes) and written whole at
                // their turn.
                if (!prepared->tooManyAtOnce()) into.prepared = std::move(prepared);
            }
            ahead.end();
            if (into.prepared) return 0;
        }
        into.decoded = std::move(decoded);
        into.bytesHeld = true;
        return into.decoded.buffer ? into.decoded.bytes.size() : 0;
    }

    // At entry i's turn: nothing more is written ahead, and the temporary
    // files of the entries after it are removed (each is decoded again at
    // its turn), so that entry i is written again with the descriptors and
    // room of a run on one thread.
    void stopWritingAhead(std::vector<ExtractedEntry>& extracted, std::size_t i) {
        ahead.stop();
        // A worker sets `prepared` only while it writes ahead: none does now.
        for (std::size_t j = i + 1; j < extracted.size(); ++j) {
            if (!extracted[j].prepared) continue;
            extracted[j].prepared.reset();
            decodeAgain[j] = true;
        }
    }

    // At its turn: the entry's bytes are held again, decoded anew when its
    // temporary file went or was never written.
    void holdBytes(const OpenedContainer& opened, std::size_t i, ExtractedEntry& extracted) {
        if (extracted.bytesHeld) return;
        extracted.prepared.reset();
        const ContainerEntry& entry = opened.container.entries[i];
        extracted.decoded = bytesOf(opened, entry, decodeEntry(opened.input.bytes, entry), extracted);
        extracted.size = extracted.decoded.bytes.size();
        extracted.bytesHeld = true;
    }

    void notWritten(const OpenedContainer& opened, const ContainerEntry& entry, const std::string& reason) {
        outcome.notWritten.push_back({opened.input.path, entry.name, reason});
    }

    // A failure of entry i, told after the container's name (or after the
    // file it was to be written to: `target`), and kept for the outcome.
    void fail(const OpenedContainer& opened, std::size_t i, const std::string& reason,
              const std::string* target = nullptr) {
        const ContainerEntry& entry = opened.container.entries[i];
        if (target)
            report.failed(*target, reason);
        else
            report.failed(opened.input.path, entryLabel(i, entry.name) + ": " + reason);
        notWritten(opened, entry, reason);
    }

    // Entry i's file in place: written ahead, or written now; a failure for
    // want of descriptors or room is tried again alone.
    WriteOutcome place(const OpenedContainer& opened, std::size_t i, std::vector<ExtractedEntry>& all,
                       const std::function<void()>& beforeMove) {
        ExtractedEntry& extracted = all[i];
        const std::filesystem::path name = platform::pathFromText(opened.container.entries[i].name);
        const WriteOptions writing{options.force};
        WriteOutcome written;
        if (extracted.prepared) {
            beforeMove();
            written = extracted.prepared->moveIntoPlace();
        } else {
            written = writeFileSafely(folder->directory(), name, extracted.decoded.bytes, writing, beforeMove);
        }
        if (written.written || !wantOfResources(written)) return written;
        stopWritingAhead(all, i);
        holdBytes(opened, i, extracted);
        if (extracted.result != EntryResult::Ok && !extracted.salvaged) return written;
        return writeFileSafely(folder->directory(), name, extracted.decoded.bytes, writing, beforeMove);
    }

    // At its turn: the entry's bytes handed to the sink; a sink that fails
    // takes no more of them.
    void hand(const OpenedContainer& opened, const ContainerEntry& entry, const ExtractedEntry& extracted) {
        const restool::Result<void> taken = (*sink)(extracted.decoded.bytes);
        // The sink is one stream: what was read of the input is checked
        // after each MiB handed over and once the container is done.
        handedUnchecked += extracted.decoded.bytes.size();
        if (handedUnchecked >= kCheckedEvery) {
            stopIfShortened(opened, entry);
            handedUnchecked = 0;
        }
        if (taken) return;
        // Said once; the entries after it are not handed over either.
        sinkFailed = true;
        if (!taken.problem().message.empty())
            report.failed(taken.problem().file, taken.problem().message);
        else
            report.raise(ExitStatus::EntriesFailed);
    }

    void extractEntry(const OpenedContainer& opened, std::size_t i, Plan plan, std::vector<ExtractedEntry>& all,
                      const DataSharing& sharing) {
        const ContainerEntry& entry = opened.container.entries[i];
        const std::string& path = opened.input.path;
        ExtractedEntry& extracted = all[i];
        if (plan == Plan::NotSelected) return;
        if (plan != Plan::Extract) {
            fail(opened, i, reasonNotWritten(plan, opened.container, sharing, i));
            return;
        }
        if (sinkFailed) return;
        if (stopped) {
            notWritten(opened, entry, "not extracted: the run stopped before it");
            return;
        }
        if (decodeAgain[i]) holdBytes(opened, i, extracted);
        const EntryResult damage = extracted.result;
        if (damage != EntryResult::Ok && !extracted.salvaged) {
            fail(opened, i, std::string(entryResultText(damage)) + ", not extracted");
            return;
        }
        // A salvaged entry is told as the failure it is, and written.
        if (damage != EntryResult::Ok)
            report.failed(
                path, entryLabel(i, entry.name) + ": " + entryResultText(damage) + ", written as far as it decodes");
        if (toSink) {
            hand(opened, entry, extracted);
            return;
        }
        if (!folder->ready(report)) return;
        // What was read of the input is checked against its size again
        // before a file goes into place.
        const auto inputStillWhole = [&] { stopIfShortened(opened, entry); };
        const std::string target = platform::textOfPath(targetOf(entry));
        const WriteOutcome written = place(opened, i, all, inputStillWhole);
        if (!written.written) {
            if (folderRefuses(written)) {
                // Said once for the folder, not once for every entry.
                stopped = true;
                report.failed(options.directory, std::string("cannot create files in this folder: ") +
                                                     platform::describe(written.error) + "; nothing more is extracted");
                notWritten(opened, entry, written.reason);
                return;
            }
            stopped = diskFull(written);
            fail(opened, i, stopped ? written.reason + "; nothing more is extracted" : written.reason, &target);
            return;
        }
        outcome.written.push_back({path, entry.name, target, extracted.size, damage});
        if (options.written) options.written(outcome.written.back());
    }
};

}  // namespace

restool::ExtractionOutcome runExtraction(const std::string& path, const restool::ExtractionOptions& options,
                                         const restool::ByteSink* sink, restool::Events& events) {
    Reporter report(events);
    installTemporaryFileCleanup();
    restool::ExtractionOutcome outcome;
    Extraction extraction{options, sink, NameSelection(options.names, options.exclusions), report, outcome};
    ContainerVisitor visitor;
    // A volume index is not extracted itself: the walk goes on to its files.
    visitor.opened = [&](OpenedFile& opened) {
        if (const OpenedContainer* container = std::get_if<OpenedContainer>(&opened))
            extraction.extractFrom(*container);
        else if (!sink && !extraction.layout.prepare(std::get<OpenedVolumeIndex>(opened), extraction.selection, report))
            extraction.setRefused = true;
    };
    std::optional<ContainerFormat> format;
    if (options.format) format = restool::internalFormat(*options.format);
    walkContainers(path, format, report, visitor);
    // A container that could not be read has no entries to match.
    if (report.status() != static_cast<int>(ExitStatus::Unusable)) {
        for (const std::string& name : extraction.selection.unmatched()) {
            report.failed(path, "no entry matches '" + name + "'");
            outcome.unmatched.push_back(name);
        }
    }
    outcome.status = report.status();
    return outcome;
}
