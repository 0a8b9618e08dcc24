/*
 * Checks a list of new entries before it is written, words the errors that name an entry, and
 * carries unread bytes of an old table record into a new one. The name check stops at the first
 * problem and reports it through entryError, which builds its text on entryLabel.
 */
#include "entry_names.h"

#include <algorithm>
#include <map>

#include "names.h"

std::string entryLabel(std::size_t index, const std::string& name) {
    return "entry " + std::to_string(index + 1) + " '" + name + "'";
}

WriteError entryError(WriteProblem problem, std::size_t entry, const std::string& name, const std::string& why) {
    return WriteError{problem, entry, name, entryLabel(entry, name) + ": " + why};
}

void keepUnreadBytes(const NewEntry& entry, std::uint8_t* raw, std::size_t nameField, std::size_t unreadFrom,
                     std::size_t recordSize) {
    const std::vector<std::uint8_t>& kept = entry.keptRecord;
    // The whole field is copied, name included, so the names must match; a renamed entry keeps the
    // field the writer filled.
    if (kept.size() >= nameField && nameInField(kept.data(), nameField) == entry.name)
        std::copy_n(kept.begin(), nameField, raw);
    // With unreadFrom 20, recordSize 30 and 25 kept bytes, bytes 20 to 24 are copied. An empty
    // kept record changes nothing.
    for (std::size_t at = unreadFrom; at < std::min(recordSize, kept.size()); ++at) raw[at] = kept[at];
}

std::optional<WriteError> checkEntryNames(const std::vector<NewEntry>& entries, std::size_t maxLength) {
    // Index kMaxEntries is the first entry over the limit, shown as entry 65536.
    if (entries.size() > kMaxEntries)
        return entryError(WriteProblem::TooManyEntries, kMaxEntries, entries[kMaxEntries].name,
                          "more than " + std::to_string(kMaxEntries) + " entries");
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        // A NUL would end the name in its field: it would read back shorter.
        if (!isPlainFileName(name) || name.find('\0') != std::string::npos)
            return entryError(WriteProblem::NameNotPlain, i, name, "name is not a plain file name");
        if (name.size() > maxLength)
            return entryError(WriteProblem::NameTooLong, i, name,
                              "name is longer than " + std::to_string(maxLength) + " characters");
        // emplace leaves an earlier equal name in place, so at->second is the first holder:
        // "A.RES" at index 0 and "a.res" at index 2 report entry 3 as the same as entry 1.
        const auto [at, fresh] = seen.emplace(foldNameCase(name), i);
        if (!fresh)
            return entryError(WriteProblem::DuplicateName, i, name,
                              "name is the same as that of entry " + std::to_string(at->second + 1));
    }
    return std::nullopt;
}
