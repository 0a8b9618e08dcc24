#include "output_files.h"

#include <memory>
#include <new>

#include "names.h"
#include "platform/file_identity.h"
#include "platform/file_system.h"
#include "platform/interruption.h"
#include "platform/path_text.h"
#include "safe_file_writer.h"
#include "set_journal.h"
#include "set_recovery.h"

namespace fs = std::filesystem;

namespace {

bool existsAt(const fs::path& target) { return platform::somethingAt(target); }

fs::path directoryOfPath(const fs::path& path) {
    return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

// Where a target lies, as far as two targets are to be told apart: its
// directory (the file itself when it exists elsewhere), and its name in
// the games' letter case.
struct Place {
    std::optional<platform::FileIdentity> file;
    std::optional<platform::FileIdentity> directory;
    fs::path directoryPath;  // lexically, when the directory cannot be told
    std::string foldedName;
};

Place placeOf(const fs::path& target) {
    Place place;
    place.file = platform::identityOf(target);
    place.directory = platform::identityOf(directoryOfPath(target));
    place.directoryPath =
        platform::absolutePath(directoryOfPath(target)).value_or(directoryOfPath(target)).lexically_normal();
    place.foldedName = foldNameCase(platform::textOfPath(target.filename()));
    return place;
}

// Two targets are one file when they are one existing file (a link to
// the other, a hard link), or when they have the same name in any letter
// case in one directory: the games' names ignore letter case, and so may
// the file system that holds them.
bool oneFile(const Place& a, const Place& b) {
    if (a.file && b.file && *a.file == *b.file) return true;
    const bool sameDirectory =
        a.directory && b.directory ? *a.directory == *b.directory : a.directoryPath == b.directoryPath;
    return sameDirectory && a.foldedName == b.foldedName;
}

// False, with the message, when two of `planned` are one file.
bool noneTwice(const std::vector<PlannedFile>& planned, Reporter& report) {
    std::vector<Place> places;
    for (const PlannedFile& file : planned) places.push_back(placeOf(file.target));
    for (std::size_t later = 1; later < planned.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (!oneFile(places[earlier], places[later])) continue;
            report.unusable(planned[later].report.path, "is the same file as '" + planned[earlier].report.path +
                                                            "', which this run writes too; nothing written");
            return false;
        }
    }
    return true;
}

void tellOutcome(const PlannedFile& file, const WriteOutcome& outcome, Reporter& report) {
    if (outcome.replacedLinks > 1) {
        const std::uintmax_t others = outcome.replacedLinks - 1;
        report.note(file.report.path, others == 1 ? "has 1 other name (a hard link), which keeps the old content"
                                                  : "has " + std::to_string(others) +
                                                        " other names (hard links), which keep the old content");
    }
    if (!outcome.warning.empty()) report.note(file.report.path, outcome.warning);
    if (!outcome.written) report.failed(file.report.path, outcome.reason);
}

WriteOptions optionsFor(const PlannedFile& file) {
    WriteOptions options;
    options.overwrite = file.overwrite;
    options.readBack = true;
    options.durable = true;
    options.keepAttributes = true;
    return options;
}

// A second name for the old file of `entry`, beside it: a hard link, or
// the file itself renamed where the file system has none. "" or why not.
std::string keepOld(const JournalEntry& entry) {
    platform::PathFailure error = platform::hardLink(entry.target, entry.backup);
    if (!error) return {};
    if (platform::nameIsTaken(error.error))
        return "cannot keep the old file as " + platform::textOfPath(entry.backup) + ": it exists";
    error = platform::renamePath(entry.target, entry.backup);
    if (!error) return {};
    return "cannot keep the old file as " + platform::textOfPath(entry.backup) + ": " + error.words;
}

// The files of a set, all in place or none (set_journal.h). False, with
// the messages, when none is; `outcomes` has one for each file otherwise.
bool commitSet(std::vector<PlannedFile>& planned, const std::vector<OutputDirectory>& directories,
               const fs::path& journalPath, std::vector<WriteOutcome>& outcomes, Reporter& report) {
    std::vector<std::pair<fs::path, bool>> targets;
    for (const PlannedFile& file : planned) {
        platform::PathFailure error;
        const platform::Standing standing = platform::standingAt(file.target, error);
        if (standing == platform::Standing::Unknown) {
            report.failed(file.report.path, "cannot tell whether it exists: " + error.words + "; nothing written");
            return false;
        }
        targets.emplace_back(file.target, standing != platform::Standing::Nothing);
    }
    const SetJournal journal = planSetJournal(journalPath, targets);

    // Each file to its temporary, flushed; an interruption meanwhile
    // removes the temporaries and leaves every old file. The set's places
    // and the locks of its directories and the journal's are had first:
    // from here to the journal's removal, another run on the set waits (a
    // lock not had, where there are none, leaves that to chance), and
    // removes no temporary of this one.
    std::vector<std::pair<OutputDirectory, fs::path>> files;
    files.reserve(planned.size());
    for (std::size_t i = 0; i < planned.size(); ++i) files.emplace_back(directories[i], planned[i].target.filename());
    const WaitingSet waiting(files, {OutputDirectory::open(journal.directory, true)});
    std::vector<std::unique_ptr<PreparedWrite>> prepared;
    for (std::size_t i = 0; i < planned.size(); ++i) {
        const PlannedFile& file = planned[i];
        WriteOptions options = optionsFor(file);
        options.set = &waiting;
        prepared.push_back(
            std::make_unique<PreparedWrite>(directories[i], file.target.filename(), file.bytes, options));
        // A file that cannot wait refuses the set before any move.
        if (!prepared.back()->readyToMove()) {
            const std::string reason = prepared.back()->moveIntoPlace().reason;
            prepared.clear();
            report.failed(file.report.path, reason + "; nothing written");
            return false;
        }
    }

    // From the journal on, every step is done before an interruption ends
    // the run; a machine that stops leaves the journal for the next run.
    const platform::InterruptionsHeld held;
    const auto takeBack = [&](const std::string& path, const std::string& reason) {
        const std::string problem = rollBackSet(journal);
        prepared.clear();
        if (!problem.empty()) {
            report.failed(path, reason + "; the files written before it cannot all be taken back (" + problem +
                                    "): the next run of restool on this set takes them back");
            return false;
        }
        report.failed(path, reason + "; nothing written");
        return false;
    };
    try {
        if (std::string reason = writeJournal(journal, JournalState::Moving); !reason.empty())
            return takeBack(platform::textOfPath(journal.path), "cannot record the write of the set: " + reason);
        for (const JournalEntry& entry : journal.entries) {
            if (!entry.existed) continue;
            if (std::string reason = keepOld(entry); !reason.empty())
                return takeBack(platform::textOfPath(entry.target), reason);
        }
        for (const fs::path& directory : journal.directories) {
            if (platform::SystemError error; !platform::flushDirectory(directory, error)) {
                return takeBack(platform::textOfPath(directory),
                                std::string("cannot flush the directory to the disk: ") + platform::describe(error));
            }
        }
        for (std::size_t i = 0; i < planned.size(); ++i) {
            WriteOutcome outcome = prepared[i]->moveIntoPlace();
            if (!outcome.inPlace) return takeBack(planned[i].report.path, outcome.reason);
            outcomes.push_back(std::move(outcome));
        }
        if (std::string reason = writeJournal(journal, JournalState::Moved); !reason.empty())
            return takeBack(platform::textOfPath(journal.path), "cannot record the write of the set: " + reason);
    } catch (const std::bad_alloc&) {
        // Memory ran out on the way: the old files go back, which
        // allocates nothing unless a step fails; then the journal stays for
        // the next run.
        try {
            rollBackSet(journal);
        } catch (const std::bad_alloc&) {}
        prepared.clear();
        throw;
    }
    // The new set is in place, and the journal says so: from here on a
    // stop is completed by the next run.
    try {
        if (std::string problem = finishSet(journal); !problem.empty())
            report.failed(planned.front().report.path,
                          "written; " + problem + " (the next run of restool on this set removes it)");
    } catch (const std::bad_alloc&) {}
    return true;
}

}  // namespace

std::vector<WrittenFile> writePlannedFiles(std::vector<PlannedFile>& planned, Reporter& report,
                                           const std::string& setIndex) {
    if (planned.empty()) return {};
    const std::string index = setIndex.empty() ? planned.back().report.path : setIndex;
    std::vector<fs::path> targets;
    for (const PlannedFile& file : planned) targets.push_back(file.target);
    std::string problem = planned.size() > 1 ? recoverUnfinishedSetWrite(index, report.events()) : std::string();
    if (problem.empty()) problem = recoverUnfinishedSetWritesBeside(targets, report.events());
    if (!problem.empty()) {
        report.unusable(index, problem + "; nothing written");
        return {};
    }
    if (planned.size() > 1 && !noneTwice(planned, report)) return {};
    for (const PlannedFile& file : planned) {
        if (!file.overwrite && existsAt(file.target)) {
            report.failed(file.report.path, "exists (--force overwrites it); nothing written");
            return {};
        }
        if (const std::string refusal = replacementRefusal(file.target); file.overwrite && !refusal.empty()) {
            report.unusable(file.report.path, refusal + "; nothing written");
            return {};
        }
    }
    // Each target's directory opened once; the files are written relative
    // to it, and the temporary files a stopped run left there are removed.
    std::vector<OutputDirectory> directories(planned.size());
    for (std::size_t i = 0; i < planned.size(); ++i) {
        const fs::path parent = directoryOfPath(planned[i].target);
        for (std::size_t j = 0; j < i && !directories[i].opened(); ++j)
            if (directories[j].path() == parent) directories[i] = directories[j];
        if (directories[i].opened()) continue;
        std::string reason;
        directories[i] = openOutputDirectory(parent, true, reason);
        if (!directories[i].opened()) {
            report.failed(planned[i].report.path, reason + "; nothing written");
            return {};
        }
        for (const fs::path& stale : removeStaleTemporaryFiles(directories[i]))
            report.note(platform::textOfPath(stale), kStaleTemporaryRemoved);
    }
    for (PlannedFile& file : planned) file.report.bytes = file.bytes.size();
    // Room taken now: nothing is allocated once a file is in place, but
    // what tells of it (memory running out then would report a file in
    // place as not written).
    std::vector<WrittenFile> written;
    written.reserve(planned.size());
    std::vector<WriteOutcome> outcomes;
    outcomes.reserve(planned.size());
    installTemporaryFileCleanup();
    if (planned.size() == 1) {
        // A single file is written whole or not at all by itself.
        WriteOutcome outcome = writeFileSafely(directories.front(), planned.front().target.filename(),
                                               planned.front().bytes, optionsFor(planned.front()));
        if (!outcome.inPlace) {
            report.failed(planned.front().report.path, outcome.reason + "; nothing written");
            return {};
        }
        outcomes.push_back(std::move(outcome));
    } else if (!commitSet(planned, directories, journalPathFor(platform::pathFromText(index)), outcomes, report)) {
        return {};
    }
    for (std::size_t i = 0; i < planned.size(); ++i) {
        tellOutcome(planned[i], outcomes[i], report);
        written.push_back(std::move(planned[i].report));
    }
    return written;
}
