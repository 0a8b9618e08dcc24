#include "set_recovery.h"

#include <set>

#include "platform/directory_listing.h"
#include "platform/directory_lock.h"
#include "platform/interruption.h"
#include "platform/path_text.h"
#include "reporter.h"
#include "set_journal.h"

namespace fs = std::filesystem;

namespace {

fs::path directoryOfPath(const fs::path& path) {
    return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

}  // namespace

namespace {

constexpr char kJournalSuffix[] = ".restool-journal";

// recoverUnfinishedSetWrite for the journal at `journal`, of the index
// shown as `index`.
std::string recoverJournal(const fs::path& journal, const std::string& index, restool::Events& events) {
    platform::PathFailure error;
    if (nameExists(journal, error) == false) return {};
    // Another run's write may be under way: it ends first.
    const platform::DirectoryLock lock(directoryOfPath(journal));
    const std::optional<bool> there = nameExists(journal, error);
    if (there == false) return {};
    const std::string shown = platform::textOfPath(journal);
    if (!there) return "cannot tell whether a write of this set was left unfinished (" + shown + "): " + error.words;
    std::string reason;
    const std::optional<ReadJournal> read = readJournal(journal, reason);
    if (!read && !reason.empty())
        return "the record of an unfinished write of this set, " + shown + ", cannot be read: " + reason;
    if (!read) return shown + " is not a record of a write of this set that restool can finish; nothing done";
    const bool completing = read->state == JournalState::Moved;
    std::string problem;
    {
        const platform::InterruptionsHeld held;
        problem = completing ? finishSet(read->journal) : rollBackSet(read->journal);
    }
    if (!problem.empty())
        return "an unfinished write of this set (" + shown + ") cannot be " +
               (completing ? "completed: " : "taken back: ") + problem;
    Reporter report(events);
    report.note(index, completing ? "an unfinished write of this set was completed: the new files are in place"
                                  : "an unfinished write of this set was taken back: the old files are in place");
    return {};
}

}  // namespace

std::string recoverUnfinishedSetWrite(const std::string& indexPath, restool::Events& events) {
    if (indexPath == "-") return {};
    return recoverJournal(journalPathFor(platform::pathFromText(indexPath)), indexPath, events);
}

std::string recoverUnfinishedSetWritesBeside(const std::vector<fs::path>& targets, restool::Events& events) {
    std::set<fs::path> directories;
    for (const fs::path& target : targets) directories.insert(target.parent_path());
    const std::size_t suffix = std::char_traits<char>::length(kJournalSuffix);
    for (const fs::path& directory : directories) {
        const platform::DirectoryListing listing =
            platform::listRegularFiles(platform::textOfPath(directoryOfPath(directory)));
        for (const std::string& name : listing.regularFiles) {
            if (name.size() <= 1 + suffix || name[0] != '.' || !name.ends_with(kJournalSuffix)) continue;
            const std::string index = name.substr(1, name.size() - 1 - suffix);
            const fs::path journal = directory / platform::pathFromText(name);
            if (std::string problem =
                    recoverJournal(journal, platform::textOfPath(directory / platform::pathFromText(index)), events);
                !problem.empty())
                return problem;
        }
    }
    return {};
}

std::string recoverUnfinishedSetWritesOf(const std::string& path, restool::Events& events) {
    if (path == "-") return {};
    if (std::string problem = recoverUnfinishedSetWrite(path, events); !problem.empty()) return problem;
    // A file whose old one is kept beside it belongs to a set whose write
    // is unfinished; the journal of that set is looked for only then.
    const fs::path file = platform::pathFromText(path);
    platform::PathFailure error;
    if (nameExists(backupPathFor(file), error) != true) return {};
    return recoverUnfinishedSetWritesBeside({file}, events);
}
