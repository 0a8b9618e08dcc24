/*
 * Reports a finished edit to people or to scripts. tellEdit picks the form: the JSON document is
 * built whole and goes to standard output, while the text is put together piece by piece in one
 * shared line buffer and handed to printedEvents(), which prints it on standard error. The buffer
 * keeps its content between calls, so each line has to end with tell() before the next one begins.
 */
#include "output/edit_report.h"

#include <cstdio>

#include "container_report.h"
#include "display_text.h"
#include "printed_events.h"
#include "standard_output.h"

namespace {

// {key: text} with key_hex beside it when the text is not valid UTF-8.
nlohmann::json textObject(const std::string& key, const std::string& text) {
    nlohmann::json object = nlohmann::json::object();
    putText(object, key, text);
    return object;
}

nlohmann::json nameList(const std::vector<std::string>& names) {
    nlohmann::json list = nlohmann::json::array();
    for (const std::string& name : names) list.push_back(textObject("name", name));
    return list;
}

}  // namespace

namespace {

// A line built in room of its own, allocating nothing; a path too long for
// it is cut short.
class ShownLine {
public:
    ShownLine& operator<<(const char* text) {
        // One byte is kept back for the NUL, so `length_` stays below sizeof text_ and the room
        // that path() and name() pass on never falls to 0.
        for (; *text != '\0' && length_ + 1 < sizeof text_; ++text) text_[length_++] = *text;
        text_[length_] = '\0';
        return *this;
    }
    ShownLine& operator<<(std::uint64_t number) {
        // The largest 64-bit value has 20 digits, so 24 bytes hold it and its NUL.
        char digits[24];
        std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(number));
        return *this << digits;
    }
    ShownLine& path(std::string_view path) {
        // The length returned leaves out the NUL, so the next piece starts on that NUL and
        // overwrites it.
        length_ += escapePathForDisplayInto(path, text_ + length_, sizeof text_ - length_);
        return *this;
    }
    ShownLine& name(std::string_view name) {
        length_ += escapeForDisplayInto(name, text_ + length_, sizeof text_ - length_);
        return *this;
    }
    ShownLine& count(std::uint64_t number, const char* one, const char* many) {
        return *this << number << " " << (number == 1 ? one : many);
    }
    void tell() {
        printedEvents().told(std::string_view(text_, length_));
        length_ = 0;
        text_[0] = '\0';
    }

private:
    char text_[3 * 16384];
    std::size_t length_ = 0;
};

// In static storage, so its 49152 bytes take neither heap nor stack while a line is built.
ShownLine shown;  // restool tells on one thread

}  // namespace

void tellWritten(const restool::WrittenFile& file) {
    shown << "restool: wrote ";
    shown.path(file.path) << ": ";
    shown.count(file.entries, "entry", "entries");
    if (!file.replaced.empty()) shown << ", " << file.replaced.size() << " replaced";
    if (!file.added.empty()) shown << ", " << file.added.size() << " added";
    if (!file.removed.empty()) shown << ", " << file.removed.size() << " removed";
    shown << ", ";
    shown.count(file.bytes, "byte", "bytes");
    if (!file.backup.empty()) {
        shown << ", the old one kept as ";
        shown.path(file.backup);
    }
    shown.tell();
    // Takes the names by reference and the verb as a literal, so these lines allocate nothing
    // either.
    const auto each = [&](const std::vector<std::string>& names, const char* what) {
        for (const std::string& name : names) {
            shown << "restool: ";
            shown.path(file.path) << ": " << what << " '";
            shown.name(name) << "'";
            shown.tell();
        }
    };
    each(file.replaced, "replaced");
    each(file.added, "added");
    each(file.removed, "removed");
}

nlohmann::json writeReportJson(const restool::EditOutcome& outcome, int status) {
    nlohmann::json files = nlohmann::json::array();
    for (const restool::WrittenFile& file : outcome.written) {
        nlohmann::json object = textObject("file", file.path);
        object["format"] = restool::formatKey(file.format);
        object["entries"] = file.entries;
        object["bytes"] = file.bytes;
        object["replaced"] = nameList(file.replaced);
        object["added"] = nameList(file.added);
        object["removed"] = nameList(file.removed);
        // This key is present only when a backup was kept; the three lists above are present even
        // when empty.
        if (!file.backup.empty()) object["backup"] = textObject("file", file.backup);
        files.push_back(std::move(object));
    }
    nlohmann::json unused = nlohmann::json::array();
    for (const std::string& path : outcome.unmatched) unused.push_back(textObject("file", path));
    return {{"written", files}, {"unmatched", unused}, {"status", status}};
}

// `json` wins over `quiet`: with both set the document is still written. The status returned is
// the outcome's own, whatever became of the output.
int tellEdit(const restool::EditOutcome& outcome, bool quiet, bool json) {
    if (json) {
        writeStandardOutput(
            writeReportJson(outcome, outcome.status).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
            "\n");
    } else if (!quiet) {
        for (const restool::WrittenFile& file : outcome.written) tellWritten(file);
    }
    return outcome.status;
}
