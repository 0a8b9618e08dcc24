#include "write_report.h"

#include "display_text.h"

namespace {

std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string lowerHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

// {key: text} with key_hex beside it when the text is not valid UTF-8.
nlohmann::json textObject(const std::string& key, const std::string& text) {
    nlohmann::json object = nlohmann::json::object();
    object[key] = text;
    if (!isValidUtf8(text)) object[key + "_hex"] = lowerHex(text);
    return object;
}

nlohmann::json nameList(const std::vector<std::string>& names) {
    // Made an array at once: a default JSON value is null, and a file with no changes would then
    // show null in place of [].
    nlohmann::json list = nlohmann::json::array();
    for (const std::string& name : names) list.push_back(textObject("name", name));
    return list;
}

}  // namespace

std::string writtenLine(const WrittenFile& file) {
    std::string line =
        "restool: wrote " + escapeForDisplay(file.path) + ": " + counted(file.entries, "entry", "entries");
    if (!file.replaced.empty()) line += ", " + std::to_string(file.replaced.size()) + " replaced";
    if (!file.added.empty()) line += ", " + std::to_string(file.added.size()) + " added";
    if (!file.removed.empty()) line += ", " + std::to_string(file.removed.size()) + " removed";
    return line + ", " + counted(file.bytes, "byte", "bytes") + "\n";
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
        files.push_back(std::move(object));
    }
    nlohmann::json unused = nlohmann::json::array();
    for (const std::string& path : unmatched) unused.push_back(textObject("file", path));
    // The library reads these braces as an object because every inner pair starts with a string.
    return {{"written", files}, {"unmatched", unused}, {"status", status}};
}
