#include "write_report.h"

#include "container_report.h"
#include "display_text.h"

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

std::string writtenLine(const WrittenFile& file) {
    std::string line =
        "restool: wrote " + escapePathForDisplay(file.path) + ": " + plural(file.entries, "entry", "entries");
    if (!file.replaced.empty()) line += ", " + std::to_string(file.replaced.size()) + " replaced";
    if (!file.added.empty()) line += ", " + std::to_string(file.added.size()) + " added";
    if (!file.removed.empty()) line += ", " + std::to_string(file.removed.size()) + " removed";
    line += ", " + plural(file.bytes, "byte", "bytes");
    if (!file.backup.empty()) line += ", the old one kept as " + escapePathForDisplay(file.backup);
    line += "\n";
    const std::string about = "restool: " + escapePathForDisplay(file.path) + ": ";
    const auto each = [&](const std::vector<std::string>& names, const char* what) {
        for (const std::string& name : names) line += about + what + " '" + escapeForDisplay(name) + "'\n";
    };
    each(file.replaced, "replaced");
    each(file.added, "added");
    each(file.removed, "removed");
    return line;
}

nlohmann::json writeReportJson(const std::vector<WrittenFile>& written, const std::vector<std::string>& unmatched,
                               int status) {
    nlohmann::json files = nlohmann::json::array();
    for (const WrittenFile& file : written) {
        nlohmann::json object = textObject("file", file.path);
        object["format"] = formatKey(file.format);
        object["entries"] = file.entries;
        object["bytes"] = file.bytes;
        object["replaced"] = nameList(file.replaced);
        object["added"] = nameList(file.added);
        object["removed"] = nameList(file.removed);
        if (!file.backup.empty()) object["backup"] = textObject("file", file.backup);
        files.push_back(std::move(object));
    }
    nlohmann::json unused = nlohmann::json::array();
    for (const std::string& path : unmatched) unused.push_back(textObject("file", path));
    return {{"written", files}, {"unmatched", unused}, {"status", status}};
}
