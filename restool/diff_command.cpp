// `diff`: the entries two containers (or volume sets) hold, compared by
// name and decoded content. Each side is FILE itself or, for a volume
// index, the entries of every resource file it lists, in the order listed.
//
// Entries are paired by exact name (letter case counts); when one side holds
// several entries of one name, the first of A pairs with the first of B,
// the second with the second, and so on, and the rest are added or removed.
// Only paired entries are decoded, two at a time; an added or removed entry
// shows its declared size. A paired entry that does not decode (or shares
// stored data past the bound, without --allow-shared) is reported on
// standard error and shown as "damaged": an entry that failed, status 1 as
// in every command (a side that cannot be read is 2, and nothing is
// compared).
//
// -n NAME and --exclude choose the entries compared on both sides, as
// list and extract choose them; a NAME that matches no entry of either side
// is told, status 1. Each difference names the container that holds the
// entry on each side: for a volume index, the listed resource file.
#include <map>
#include <nlohmann/json.hpp>

#include "printed_events.h"
#include "commands.h"
#include "container_report.h"
#include "container_walk.h"
#include "data_sharing.h"
#include "display_text.h"
#include "entry_decoding.h"
#include "entry_names.h"
#include "name_matching.h"
#include "standard_output.h"
#include "text_table.h"

namespace {

// One side, every container of it kept whole for the comparison.
struct Side {
    std::vector<OpenedContainer> containers;
    std::vector<DataSharing> sharing;  // of each container
    bool unreadable = false;
    bool volumeIndex = false;  // its containers are the files an index lists
};

// An entry of a side: its container and its place in that container.
struct EntryAt {
    std::size_t container = 0;
    std::size_t index = 0;
};

Side openSide(const std::string& file, std::optional<ContainerFormat> format, Reporter& report) {
    Side side;
    ContainerVisitor visitor;
    visitor.take = [&](OpenedContainer&& opened) { side.containers.push_back(std::move(opened)); };
    visitor.unreadable = [&](const std::string&, const std::string&) { side.unreadable = true; };
    visitor.volumeIndex = [&](const OpenedVolumeIndex&) { side.volumeIndex = true; };
    walkContainers({file}, format, report, visitor);
    for (const OpenedContainer& opened : side.containers)
        side.sharing.push_back(findDataSharing(opened.container, opened.input.bytes));
    return side;
}

// The entries of `side` that `selection` selects, in order.
std::vector<EntryAt> entriesOf(const Side& side, NameSelection& selection) {
    std::vector<EntryAt> entries;
    for (std::size_t c = 0; c < side.containers.size(); ++c) {
        const std::vector<ContainerEntry>& held = side.containers[c].container.entries;
        for (std::size_t i = 0; i < held.size(); ++i)
            if (selection.selects(held[i].name)) entries.push_back({c, i});
    }
    return entries;
}

const ContainerEntry& entryOf(const Side& side, EntryAt at) {
    return side.containers[at.container].container.entries[at.index];
}

enum class Change { Changed, Removed, Added, Damaged };

const char* changeName(Change change) {
    switch (change) {
    case Change::Changed: return "changed";
    case Change::Removed: return "removed";
    case Change::Added: return "added";
    case Change::Damaged: return "damaged";
    }
    return "";
}

struct Difference {
    Change change = Change::Changed;
    std::string name;
    std::optional<std::uint64_t> sizeA;  // none: no entry on that side
    std::optional<std::uint64_t> sizeB;
    std::optional<std::string> fileA;  // the container that holds it; none: no entry on that side
    std::optional<std::string> fileB;
};

const std::string& pathOf(const Side& side, EntryAt at) { return side.containers[at.container].input.path; }

struct Comparison {
    const DiffOptions& options;
    Reporter& report;

    // The entry decoded, or none when it cannot be, said on standard error.
    std::optional<DecodedEntry> decoded(const Side& side, EntryAt at) {
        const OpenedContainer& opened = side.containers[at.container];
        const ContainerEntry& entry = entryOf(side, at);
        const DataSharing& sharing = side.sharing[at.container];
        const std::string which = entryLabel(at.index, entry.name) + ": ";
        if (sharing.beyondBound && !options.allowShared && sharing.sharesWith[at.index]) {
            const std::size_t earlier = *sharing.sharesWith[at.index];
            report.failed(opened.input.path, which + "shares its stored data with " +
                                                   entryLabel(earlier, opened.container.entries[earlier].name) +
                                                   ", not decoded (--allow-shared decodes it)");
            return std::nullopt;
        }
        DecodedEntry decodedEntry = decodeEntry(opened.input.bytes, entry);
        if (decodedEntry.result != EntryResult::Ok) {
            report.failed(opened.input.path, which + entryResultText(decodedEntry.result));
            return std::nullopt;
        }
        return decodedEntry;
    }

    // The pair compared; none when both decode to the same bytes.
    std::optional<Difference> compare(const Side& a, EntryAt atA, const Side& b, EntryAt atB) {
        const ContainerEntry& entryA = entryOf(a, atA);
        const ContainerEntry& entryB = entryOf(b, atB);
        Difference difference{Change::Damaged, entryA.name, entryA.size, entryB.size, pathOf(a, atA), pathOf(b, atB)};
        const std::optional<DecodedEntry> bytesA = decoded(a, atA);
        const std::optional<DecodedEntry> bytesB = decoded(b, atB);
        if (!bytesA || !bytesB) return difference;
        if (std::ranges::equal(bytesA->bytes, bytesB->bytes)) return std::nullopt;
        difference.change = Change::Changed;
        difference.sizeA = bytesA->bytes.size();
        difference.sizeB = bytesB->bytes.size();
        return difference;
    }

    // Removed and changed entries in A's order, then added ones in B's.
    std::vector<Difference> differences(const Side& a, const Side& b, NameSelection& selection) {
        const std::vector<EntryAt> entriesA = entriesOf(a, selection);
        const std::vector<EntryAt> entriesB = entriesOf(b, selection);
        std::map<std::string, std::vector<std::size_t>> unpairedB;  // by name: positions in entriesB, in order
        for (std::size_t j = entriesB.size(); j-- > 0;) unpairedB[entryOf(b, entriesB[j]).name].push_back(j);
        std::vector<bool> paired(entriesB.size(), false);
        std::vector<Difference> found;
        for (const EntryAt atA : entriesA) {
            const ContainerEntry& entryA = entryOf(a, atA);
            std::vector<std::size_t>& candidates = unpairedB[entryA.name];
            if (candidates.empty()) {
                found.push_back({Change::Removed, entryA.name, entryA.size, std::nullopt, pathOf(a, atA), std::nullopt});
                continue;
            }
            const std::size_t j = candidates.back();  // the earliest not yet paired
            candidates.pop_back();
            paired[j] = true;
            if (std::optional<Difference> difference = compare(a, atA, b, entriesB[j])) found.push_back(*difference);
        }
        for (std::size_t j = 0; j < entriesB.size(); ++j) {
            if (paired[j]) continue;
            const ContainerEntry& entryB = entryOf(b, entriesB[j]);
            found.push_back({Change::Added, entryB.name, std::nullopt, entryB.size, std::nullopt, pathOf(b, entriesB[j])});
        }
        return found;
    }
};

std::string sizeText(std::optional<std::uint64_t> size) { return size ? std::to_string(*size) : ""; }

// With a volume index on either side, the columns "File A" and "File B"
// name the listed file (or the container) that holds each entry.
std::string differenceTable(const DiffOptions& options, const std::vector<Difference>& found, bool withFiles) {
    std::string text = escapePathForDisplay(options.first) + " -> " + escapePathForDisplay(options.second) + ": " +
                       std::to_string(found.size()) + (found.size() == 1 ? " entry differs\n" : " entries differ\n");
    std::vector<TextTable::Column> columns{{"Change", false}, {"Size A", true}, {"Size B", true}};
    if (withFiles) columns.insert(columns.end(), {{"File A", false}, {"File B", false}});
    columns.push_back({"Name", false});
    TextTable table(std::move(columns));
    for (const Difference& difference : found) {
        std::vector<std::string> row{changeName(difference.change), sizeText(difference.sizeA),
                                     sizeText(difference.sizeB)};
        if (withFiles) {
            row.push_back(difference.fileA.value_or(""));
            row.push_back(difference.fileB.value_or(""));
        }
        row.push_back(difference.name);
        table.addRow(row);
    }
    return text + table.text();
}



nlohmann::json differenceJson(const DiffOptions& options, const std::vector<Difference>& found, int status) {
    nlohmann::json entries = nlohmann::json::array();
    for (const Difference& difference : found) {
        nlohmann::json row{{"change", changeName(difference.change)}};
        putText(row, "name", difference.name);
        row["size_a"] = difference.sizeA ? nlohmann::json(*difference.sizeA) : nlohmann::json(nullptr);
        row["size_b"] = difference.sizeB ? nlohmann::json(*difference.sizeB) : nlohmann::json(nullptr);
        // The container's path, with file_a_hex (file_b_hex) beside it when
        // it is not valid UTF-8, as every path in the documents is kept.
        for (const auto& [key, path] : {std::pair{"file_a", &difference.fileA}, std::pair{"file_b", &difference.fileB}}) {
            if (!*path) {
                row[key] = nullptr;
                continue;
            }
            putText(row, key, **path);
        }
        entries.push_back(std::move(row));
    }
    nlohmann::json document{{"command", "diff"}};
    putText(document, "a", options.first);
    putText(document, "b", options.second);
    document["entries"] = std::move(entries);
    document["status"] = status;
    return document;
}

}  // namespace

int runDiff(const DiffOptions& options) {
    Reporter report(printedEvents());
    std::vector<Difference> found;
    bool withFiles = false;
    {
        const Side a = openSide(options.first, options.format, report);
        const Side b = openSide(options.second, options.format, report);
        withFiles = a.volumeIndex || b.volumeIndex;
        if (!a.unreadable && !b.unreadable) {
            NameSelection selection(options.names, options.exclusions);
            found = Comparison{options, report}.differences(a, b, selection);
            for (const std::string& name : selection.unmatched())
                report.failed(options.first + ", " + options.second, "no entry matches '" + name + "'");
        }
        for (const Side* side : {&a, &b})
            for (const OpenedContainer& opened : side->containers) stopIfShortened(opened);  // compared as they are
    }
    if (!found.empty()) report.raise(ExitStatus::EntriesFailed);
    if (options.json) {
        const nlohmann::json document = differenceJson(options, found, report.status());
        writeStandardOutput(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    } else if (!options.quiet && !found.empty()) {
        writeStandardOutput(differenceTable(options, found, withFiles));
    }
    return report.status();
}
