#include "set_journal.h"

#include <optional>
#include <set>
#include <sstream>

#include "opened_container.h"
#include "platform/file_identity.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "safe_file_writer.h"

namespace fs = std::filesystem;

namespace {

// The journal's text: a first line naming it, the state, then one line
// per file, "old HEX" (a file stood there and is kept meanwhile) or "new
// HEX" (none did), HEX the bytes of its path in UTF-8 as hexadecimal
// digits. A path in the journal's own directory is its name alone, so
// that a set moved elsewhere with its journal is still found; any other
// is absolute.
constexpr char kFirstLine[] = "restool set journal 1";

std::string hexOf(const std::string& text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : text) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

std::optional<std::string> textOfHex(const std::string& hex) {
    if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string text;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        text += static_cast<char>(high * 16 + low);
    }
    return text;
}

fs::path directoryOfPath(const fs::path& path) {
    return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

fs::path absoluteDirectory(const fs::path& path) {
    return platform::absolutePath(directoryOfPath(path)).value_or(directoryOfPath(path)).lexically_normal();
}

std::string storedPath(const fs::path& target, const fs::path& journal) {
    if (absoluteDirectory(target) == absoluteDirectory(journal)) return platform::textOfPath(target.filename());
    const std::optional<fs::path> absolute = platform::absolutePath(target);
    return platform::textOfPath(absolute ? absolute->lexically_normal() : target);
}

fs::path pathFromStored(const std::string& stored, const fs::path& journal) {
    const fs::path path = platform::pathFromText(stored);
    return path.is_absolute() ? path : directoryOfPath(journal) / path;
}

// Removes `path` (nothing there is no failure), trying twice; "" when it
// is gone.
std::string removed(const fs::path& path) {
    platform::PathFailure error;
    for (int attempt = 0; attempt < 2; ++attempt) {
        error = platform::removePath(path);
        if (!error) return {};
    }
    return "cannot remove " + platform::textOfPath(path) + ": " + error.words;
}

std::string notFlushed(const fs::path& directory, platform::SystemError error) {
    return "cannot flush " + platform::textOfPath(directory) + " to the disk: " + platform::describe(error);
}

bool sameFile(const fs::path& a, const fs::path& b) {
    const std::optional<platform::FileIdentity> first = platform::identityOf(a);
    return first && first == platform::identityOf(b);
}

// The old file back under its name from the name it was kept under; ""
// or why not.
std::string putBack(const JournalEntry& entry) {
    // Still the old file under both names (no move reached it): the kept
    // name goes. A rename of a file onto itself would leave both names.
    if (sameFile(entry.backup, entry.target)) return removed(entry.backup);
    const platform::PathFailure error = platform::renamePath(entry.backup, entry.target);
    // No kept name: no move reached this file (they all come after the
    // last name is kept), or it is back already.
    if (error && !platform::isNoSuchFile(error.error))
        return "cannot put " + platform::textOfPath(entry.target) + " back: " + error.words;
    if (!error && sameFile(entry.backup, entry.target)) return removed(entry.backup);
    return {};
}

// The state and the files of the journal's text `text`.
std::optional<std::pair<JournalState, std::vector<std::pair<fs::path, bool>>>> parseJournal(const std::string& text,
                                                                                            const fs::path& journal) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kFirstLine) return std::nullopt;
    JournalState state = JournalState::Moving;
    std::vector<std::pair<fs::path, bool>> targets;
    if (!std::getline(lines, line)) return std::nullopt;
    if (line == "state moving")
        state = JournalState::Moving;
    else if (line == "state moved")
        state = JournalState::Moved;
    else
        return std::nullopt;
    bool ended = false;
    while (std::getline(lines, line)) {
        if (line == "end") {
            ended = true;
            break;
        }
        const bool old = line.starts_with("old ");
        if (!old && !line.starts_with("new ")) return std::nullopt;
        const std::optional<std::string> stored = textOfHex(line.substr(4));
        if (!stored) return std::nullopt;
        targets.emplace_back(pathFromStored(*stored, journal), old);
    }
    if (!ended || targets.empty()) return std::nullopt;
    return std::pair(state, std::move(targets));
}

}  // namespace

namespace {

// `.NAME` and `suffix` beside `path`, NAME cut (at a character's start)
// so that the whole is within the 255 bytes a name may have.
fs::path besideAs(const fs::path& path, const char* suffix) {
    constexpr std::size_t kLongestName = 255;
    std::string name = platform::textOfPath(path.filename());
    const std::size_t room = kLongestName - 1 - std::char_traits<char>::length(suffix);
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    std::string beside(1, '.');
    beside.append(name).append(suffix);
    return path.parent_path() / platform::pathFromText(beside);
}

}  // namespace

fs::path journalPathFor(const fs::path& index) { return besideAs(index, ".restool-journal"); }

fs::path backupPathFor(const fs::path& target) { return besideAs(target, ".restool-old"); }

SetJournal planSetJournal(const fs::path& journal, const std::vector<std::pair<fs::path, bool>>& targets) {
    SetJournal planned;
    planned.path = journal;
    planned.directory = directoryOfPath(journal);
    std::set<fs::path> directories{planned.directory};
    std::string lines;
    for (const auto& [target, existed] : targets) {
        planned.entries.push_back({target, backupPathFor(target), existed});
        directories.insert(directoryOfPath(target));
        lines += (existed ? "old " : "new ") + hexOf(storedPath(target, journal)) + "\n";
    }
    planned.directories.assign(directories.begin(), directories.end());
    const std::string first = std::string(kFirstLine) + "\n";
    planned.moving = first + "state moving\n" + lines + "end\n";
    planned.moved = first + "state moved\n" + lines + "end\n";
    return planned;
}

std::string writeJournal(const SetJournal& journal, JournalState state) {
    const std::string& text = state == JournalState::Moving ? journal.moving : journal.moved;
    WriteOptions options;
    options.overwrite = true;
    options.durable = true;
    const ByteView bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const WriteOutcome outcome = writeFileSafely(journal.path, bytes, options);
    if (!outcome.written) return outcome.reason;
    if (!outcome.warning.empty()) return outcome.warning;
    return {};
}

std::string rollBackSet(const SetJournal& journal) {
    std::string problem;
    for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry) {
        // Nothing stood there: whatever stands there now is the new file.
        std::string reason = entry->existed ? putBack(*entry) : removed(entry->target);
        if (problem.empty()) problem = std::move(reason);
    }
    if (!problem.empty()) return problem;
    for (const fs::path& directory : journal.directories)
        if (platform::SystemError error; !platform::flushDirectory(directory, error))
            return notFlushed(directory, error);
    if (std::string reason = removed(journal.path); !reason.empty()) return reason;
    // Should the removal of the journal be lost, the next run takes back
    // what is back already, which changes nothing.
    platform::flushDirectory(journal.directory);
    return {};
}

std::string finishSet(const SetJournal& journal) {
    std::string problem;
    for (const JournalEntry& entry : journal.entries) {
        if (!entry.existed) continue;
        std::string reason = removed(entry.backup);
        if (problem.empty()) problem = std::move(reason);
    }
    if (!problem.empty()) return problem;
    for (const fs::path& directory : journal.directories) platform::flushDirectory(directory);
    if (std::string reason = removed(journal.path); !reason.empty()) return reason;
    platform::flushDirectory(journal.directory);
    return {};
}

std::optional<bool> nameExists(const fs::path& path, platform::PathFailure& error) {
    switch (platform::standingAt(path, error)) {
    case platform::Standing::Nothing: return false;
    case platform::Standing::Unknown: return std::nullopt;
    default: return true;
    }
}

std::optional<ReadJournal> readJournal(const fs::path& journal, std::string& reason) {
    Result<InputFile> file = readWholeFile(platform::textOfPath(journal), 1 << 20);
    if (!file) {
        reason = file.reason();
        return std::nullopt;
    }
    const auto parsed = parseJournal(std::string(file->bytes.begin(), file->bytes.end()), journal);
    if (!parsed) return std::nullopt;
    return ReadJournal{parsed->first, planSetJournal(journal, parsed->second)};
}
