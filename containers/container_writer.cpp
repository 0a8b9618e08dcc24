/*
 * Writes a container through its format's own writer and checks the outcome by reading it back.
 * readBackProblem parses the bytes afresh and lets the type of what was read pick one of the two
 * differences overloads. Both compare entry by entry, by position, and stop at the first mismatch.
 */
#include "container_writer.h"

#include <algorithm>
#include <variant>

#include "entry_decoding.h"
#include "entry_names.h"
#include "format_detection.h"
#include "format_table.h"

namespace {

std::string which(const std::vector<NewEntry>& entries, std::size_t i) { return entryLabel(i, entries[i].name) + " "; }

// The file's bytes go unnamed here because an index holds no entry data; the parameter stays so
// that std::visit can call both overloads alike.
std::optional<std::string> differences(const VolumeIndex& written, ByteView, const std::vector<NewEntry>& entries) {
    if (written.files.size() != entries.size()) return "the new container reads back with another entry count";
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (written.files[i].name != entries[i].name) return which(entries, i) + "reads back under another name";
    return std::nullopt;
}

std::optional<std::string> differences(const Container& written, ByteView file, const std::vector<NewEntry>& entries) {
    if (written.entries.size() != entries.size()) return "the new container reads back with another entry count";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const NewEntry& planned = entries[i];
        const ContainerEntry& entry = written.entries[i];
        if (entry.name != planned.name) return which(entries, i) + "reads back under another name";
        if (planned.kept) {
            // storedDataInFile must come first: the && then keeps the iterators below from being
            // formed past the end of the file. The four-iterator std::equal also fails on a
            // difference in length.
            const bool same = storedDataInFile(file, entry) && entry.method == planned.kept->method &&
                              std::equal(planned.bytes.begin(), planned.bytes.end(), file.begin() + entry.offset,
                                         file.begin() + entry.offset + entry.storedSize);
            if (!same) return which(entries, i) + "does not keep its stored bytes";
            // A kept block is not decoded, so one that was already damaged passes as long as its
            // bytes are unchanged.
            continue;
        }
        const DecodedEntry decoded = decodeEntry(file, entry);
        // Running out of memory says nothing about the container, so it is reported without naming
        // an entry.
        if (decoded.result == EntryResult::OutOfMemory) return "out of memory";
        if (decoded.result != EntryResult::Ok || !std::ranges::equal(decoded.bytes, planned.bytes))
            return which(entries, i) + "does not decode to its data";
    }
    return std::nullopt;
}

}  // namespace

WriteResult writeContainer(ContainerFormat format, const std::vector<NewEntry>& entries,
                           const ContainerWriteOptions& options) {
    return formatTraits(format).write(entries, options);
}

std::optional<std::string> readBackProblem(ContainerFormat format, ByteView file,
                                           const std::vector<NewEntry>& entries) {
    const Result<AnyContainer> read = readContainer(format, file);
    if (!read) return "the new container does not read back: " + read.reason();
    return std::visit([&](const auto& written) { return differences(written, file, entries); }, *read);
}
