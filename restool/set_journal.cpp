#include "set_journal.h"

#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include "messages.h"
#include "opened_container.h"
#include "platform/file_identity.h"
#include "platform/interruption.h"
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

fs::path directoryOfPath(const fs::path& path) { return path.parent_path().empty() ? fs::path(".") : path.parent_path(); }

fs::path absoluteDirectory(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(directoryOfPath(path), error);
    return (error ? directoryOfPath(path) : absolute).lexically_normal();
}

std::string storedPath(const fs::path& target, const fs::path& journal) {
    if (absoluteDirectory(target) == absoluteDirectory(journal))
        return platform::textOfPath(target.filename());
    std::error_code error;
    const fs::path absolute = fs::absolute(target, error);
    return platform::textOfPath(error ? target : absolute.lexically_normal());
}

fs::path pathFromStored(const std::string& stored, const fs::path& journal) {
    const fs::path path = platform::pathFromText(stored);
    return path.is_absolute() ? path : directoryOfPath(journal) / path;
}

bool existsAt(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Removes `path`, trying twice; "" when it is gone.
std::string removed(const fs::path& path) {
    std::error_code error;
    for (int attempt = 0; attempt < 2; ++attempt) {
        fs::remove(path, error);
        if (!error) return {};
    }
    return "cannot remove " + platform::textOfPath(path) + ": " + error.message();
}

// Flushes the directories of the journal and of every target; the first
// reason one cannot be.
std::string flushed(const fs::path& journal, const std::vector<JournalEntry>& entries) {
    std::set<fs::path> directories{directoryOfPath(journal)};
    for (const JournalEntry& entry : entries) directories.insert(directoryOfPath(entry.target));
    for (const fs::path& directory : directories) {
        if (!platform::flushDirectory(directory)) {
            const std::error_code error(errno, std::generic_category());
            return "cannot flush " + platform::textOfPath(directory) + " to the disk: " + error.message();
        }
    }
    return {};
}

struct ReadJournal {
    JournalState state = JournalState::Moving;
    std::vector<JournalEntry> entries;
};

std::optional<ReadJournal> parseJournal(const std::string& text, const fs::path& journal) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kFirstLine) return std::nullopt;
    ReadJournal read;
    if (!std::getline(lines, line)) return std::nullopt;
    if (line == "state moving")
        read.state = JournalState::Moving;
    else if (line == "state moved")
        read.state = JournalState::Moved;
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
        read.entries.push_back({pathFromStored(*stored, journal), old});
    }
    if (!ended || read.entries.empty()) return std::nullopt;
    return read;
}

}  // namespace

namespace {

// `.NAME` and `suffix` beside `path`.
fs::path besideAs(const fs::path& path, const char* suffix) {
    std::string name(1, '.');
    name.append(platform::textOfPath(path.filename())).append(suffix);
    return path.parent_path() / platform::pathFromText(name);
}

}  // namespace

fs::path journalPathFor(const fs::path& index) { return besideAs(index, ".restool-journal"); }

fs::path backupPathFor(const fs::path& target) { return besideAs(target, ".restool-old"); }

std::string writeJournal(const fs::path& journal, JournalState state, const std::vector<JournalEntry>& entries) {
    std::string text = std::string(kFirstLine) + "\n";
    text += state == JournalState::Moving ? "state moving\n" : "state moved\n";
    for (const JournalEntry& entry : entries)
        text += (entry.existed ? "old " : "new ") + hexOf(storedPath(entry.target, journal)) + "\n";
    text += "end\n";
    WriteOptions options;
    options.overwrite = true;
    options.durable = true;
    const ByteView bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const WriteOutcome outcome = writeFileSafely(journal, bytes, options);
    if (!outcome.inPlace) return outcome.reason;
    if (!outcome.written) return outcome.reason;
    if (!outcome.warning.empty()) return outcome.warning;
    return {};
}

std::string rollBackSet(const fs::path& journal, const std::vector<JournalEntry>& entries) {
    std::string problem;
    const auto keep = [&problem](std::string reason) {
        if (problem.empty()) problem = std::move(reason);
    };
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        std::error_code error;
        if (!entry->existed) {
            // Nothing stood there: whatever stands there now is the new file.
            if (existsAt(entry->target)) keep(removed(entry->target));
            continue;
        }
        const fs::path backup = backupPathFor(entry->target);
        // No kept name: no move reached this file yet (they all come after
        // the last name is kept), or it is back already.
        if (!existsAt(backup)) continue;
        const std::optional<platform::FileIdentity> kept = platform::identityOf(backup);
        if (kept && kept == platform::identityOf(entry->target)) {
            keep(removed(backup));  // still the old file under both names
            continue;
        }
        fs::rename(backup, entry->target, error);
        if (error) keep("cannot put " + platform::textOfPath(entry->target) + " back: " + error.message());
    }
    if (!problem.empty()) return problem;
    if (std::string reason = flushed(journal, entries); !reason.empty()) return reason;
    if (std::string reason = removed(journal); !reason.empty()) return reason;
    // The journal is gone: should its removal not reach the disk, the next
    // run takes back what is back already, which changes nothing.
    platform::flushDirectory(directoryOfPath(journal));
    return {};
}

std::string finishSet(const fs::path& journal, const std::vector<JournalEntry>& entries) {
    std::string problem;
    for (const JournalEntry& entry : entries) {
        if (!entry.existed) continue;
        const fs::path backup = backupPathFor(entry.target);
        if (!existsAt(backup)) continue;
        if (std::string reason = removed(backup); !reason.empty() && problem.empty()) problem = reason;
    }
    if (!problem.empty()) return problem;
    if (std::string reason = flushed(journal, entries); !reason.empty()) return reason;
    if (std::string reason = removed(journal); !reason.empty()) return reason;
    platform::flushDirectory(directoryOfPath(journal));  // as for a rollback: doing it again changes nothing
    return {};
}

std::string recoverUnfinishedSetWrite(const std::string& indexPath) {
    if (indexPath == "-") return {};
    const fs::path journal = journalPathFor(platform::pathFromText(indexPath));
    if (!existsAt(journal)) return {};
    const std::string shown = platform::textOfPath(journal);
    Result<InputFile> file = readWholeFile(platform::textOfPath(journal), 1 << 20);
    if (!file) return "the record of an unfinished write of this set, " + shown + ", cannot be read: " + file.reason();
    const std::optional<ReadJournal> read =
        parseJournal(std::string(file->bytes.begin(), file->bytes.end()), journal);
    if (!read) return shown + " is not a record of a write of this set that restool can finish; nothing done";
    const bool completing = read->state == JournalState::Moved;
    std::string problem;
    {
        const platform::InterruptionsHeld held;
        problem = completing ? finishSet(journal, read->entries) : rollBackSet(journal, read->entries);
    }
    if (!problem.empty())
        return "an unfinished write of this set (" + shown + ") cannot be " +
               (completing ? "completed: " : "taken back: ") + problem;
    Reporter report;
    report.note(indexPath, completing ? "an unfinished write of this set was completed: the new files are in place"
                                      : "an unfinished write of this set was taken back: the old files are in place");
    return {};
}
