// Two sides read whole, every container of each kept for the comparison;
// paired entries decoded two at a time and compared byte for byte.
#include "restool/comparison.h"

#include <algorithm>
#include <map>
#include <new>

#include "container_state.h"
#include "container_walk.h"
#include "data_sharing.h"
#include "entry_decoding.h"
#include "entry_names.h"
#include "name_matching.h"
#include "reporter.h"

namespace restool {

// The switch has no default, so the empty string is what a value outside the four enumerators
// gets.
const char* changeName(Change change) {
    switch (change) {
    case Change::Changed: return "changed";
    case Change::Removed: return "removed";
    case Change::Added: return "added";
    case Change::Damaged: return "damaged";
    }
    return "";
}

namespace {

// One side, every container of it kept whole for the comparison.
struct Side {
    std::vector<OpenedContainer> containers;
    // Runs parallel to `containers`: decoded() indexes both with the same EntryAt::container, so
    // they must keep equal length and order.
    std::vector<DataSharing> sharing;  // of each container
    std::vector<Problem> unreadable;
    bool volumeIndex = false;  // its containers are the files an index lists
};

// An entry of a side: its container and its place in that container.
struct EntryAt {
    std::size_t container = 0;
    std::size_t index = 0;
};

// The visitor's lambdas hold `side` by reference, which works because walkContainers gets them and
// finishes before `side` is returned.
Side openSide(const std::string& file, std::optional<Format> format, Reporter& report) {
    Side side;
    ContainerVisitor visitor;
    visitor.opened = [&](OpenedFile& opened) {
        // A container is moved out of `opened` and kept; of a volume index only the flag remains,
        // since its listed files are what gets compared.
        if (OpenedContainer* container = std::get_if<OpenedContainer>(&opened))
            side.containers.push_back(std::move(*container));
        else
            side.volumeIndex = true;
    };
    visitor.unreadable = [&](const std::string& path, const std::string& reason) {
        side.unreadable.push_back(problemOf(path, reason));
    };
    std::optional<ContainerFormat> internal;
    if (format) internal = internalFormat(*format);
    walkContainers(file, internal, report, visitor);
    // Runs once the walk has collected all containers, giving one result per container in the same
    // order.
    for (const OpenedContainer& opened : side.containers)
        side.sharing.push_back(findDataSharing(opened.container, opened.input.bytes));
    return side;
}

// The entries of `side` that `selection` selects, in order.
std::vector<EntryAt> entriesOf(const Side& side, NameSelection& selection) {
    // Container order first, then entry order within it. changes() relies on this for the order of
    // its results and for which of several equal names pairs first.
    std::vector<EntryAt> entries;
    for (std::size_t c = 0; c < side.containers.size(); ++c) {
        const std::vector<ContainerEntry>& held = side.containers[c].container.entries;
        for (std::size_t i = 0; i < held.size(); ++i)
            if (selection.selects(held[i].name)) entries.push_back({c, i});
    }
    return entries;
}

// `at` must come from entriesOf() on this same side, as neither index is checked. The reference
// points into `side` and lives no longer than it.
const ContainerEntry& entryOf(const Side& side, EntryAt at) {
    return side.containers[at.container].container.entries[at.index];
}

const std::string& pathOf(const Side& side, EntryAt at) { return side.containers[at.container].input.path; }

// Holds references only, so the options and the reporter must outlive it; compared() makes one for
// a single call.
struct Pairing {
    const CompareOptions& options;
    Reporter& report;

    // The entry decoded, or the problem why it cannot be, told as it is found.
    std::variant<DecodedEntry, Problem> decoded(const Side& side, EntryAt at) {
        const OpenedContainer& opened = side.containers[at.container];
        const ContainerEntry& entry = entryOf(side, at);
        const DataSharing& sharing = side.sharing[at.container];
        const std::string which = entryLabel(at.index, entry.name) + ": ";
        std::string reason;
        // An entry is refused only when all three hold. sharesWith holds an optional index, so
        // sharing with entry 0 counts too. If entry 5 shares with entry 2, entry 5 is refused,
        // while entry 2 is still decoded when it has no such partner itself.
        if (sharing.beyondBound && !options.allowShared && sharing.sharesWith[at.index]) {
            const std::size_t earlier = *sharing.sharesWith[at.index];
            reason = which + "shares its stored data with " +
                     entryLabel(earlier, opened.container.entries[earlier].name) +
                     ", not decoded (--allow-shared decodes it)";
        } else {
            DecodedEntry decodedEntry = decodeEntry(opened.input.bytes, entry);
            if (decodedEntry.result == EntryResult::Ok) return decodedEntry;
            reason = which + entryResultText(decodedEntry.result);
        }
        // The failure goes to the reporter, which also affects the final status, and back to
        // compare(), which stores it in the change.
        report.failed(opened.input.path, reason);
        return Problem{ProblemKind::Damaged, opened.input.path, reason, 0, {}};
    }

    // The pair compared; none when both decode to the same bytes.
    std::optional<EntryChange> compare(const Side& a, EntryAt atA, const Side& b, EntryAt atB) {
        const ContainerEntry& entryA = entryOf(a, atA);
        const ContainerEntry& entryB = entryOf(b, atB);
        // Starts as Damaged with the sizes the tables declare; both stay that way unless the two
        // sides decode.
        EntryChange change{Change::Damaged, entryA.name,    entryA.size,  entryB.size,
                           pathOf(a, atA),  pathOf(b, atB), std::nullopt, std::nullopt};
        // Both sides are decoded before either result is looked at, so a pair damaged on both
        // sides gets both problems from one run.
        std::variant<DecodedEntry, Problem> bytesA = decoded(a, atA);
        std::variant<DecodedEntry, Problem> bytesB = decoded(b, atB);
        if (Problem* problem = std::get_if<Problem>(&bytesA)) change.problemA = std::move(*problem);
        if (Problem* problem = std::get_if<Problem>(&bytesB)) change.problemB = std::move(*problem);
        if (change.problemA || change.problemB) return change;
        // Views into bytesA and bytesB, which must stay alive until the comparison and the sizes
        // below are done.
        const ByteView decodedA = std::get<DecodedEntry>(bytesA).bytes;
        const ByteView decodedB = std::get<DecodedEntry>(bytesB).bytes;
        if (std::ranges::equal(decodedA, decodedB)) return std::nullopt;
        change.change = Change::Changed;
        // From here the real decoded lengths replace the declared ones.
        change.sizeA = decodedA.size();
        change.sizeB = decodedB.size();
        return change;
    }

    // Removed and changed entries in A's order, then added ones in B's.
    std::vector<EntryChange> changes(const Side& a, const Side& b, NameSelection& selection) {
        const std::vector<EntryAt> entriesA = entriesOf(a, selection);
        const std::vector<EntryAt> entriesB = entriesOf(b, selection);
        std::map<std::string, std::vector<std::size_t>> unpairedB;  // by name: positions in entriesB, latest first
        // Counts down without going below zero: three entries give j = 2, 1, 0, and an empty list
        // skips the loop. With the names x, y, x the list for x is [2, 0], so the first x of A
        // takes 0, the second takes 2, and a third counts as removed.
        for (std::size_t j = entriesB.size(); j-- > 0;) unpairedB[entryOf(b, entriesB[j]).name].push_back(j);
        // Kept by position because names may repeat and cannot tell two entries apart.
        std::vector<bool> paired(entriesB.size(), false);
        std::vector<EntryChange> found;
        for (const EntryAt atA : entriesA) {
            const ContainerEntry& entryA = entryOf(a, atA);
            // The lookup adds an empty list for a name B does not have, so an unknown name and a
            // used-up one take the same path.
            std::vector<std::size_t>& candidates = unpairedB[entryA.name];
            if (candidates.empty()) {
                found.push_back({Change::Removed, entryA.name, entryA.size, std::nullopt, pathOf(a, atA), std::nullopt,
                                 std::nullopt, std::nullopt});
                continue;
            }
            const std::size_t j = candidates.back();  // the earliest not yet paired
            candidates.pop_back();
            // Marked whatever compare() finds; otherwise an equal or damaged pair would be listed
            // again as added.
            paired[j] = true;
            if (std::optional<EntryChange> change = compare(a, atA, b, entriesB[j])) found.push_back(*change);
        }
        for (std::size_t j = 0; j < entriesB.size(); ++j) {
            if (paired[j]) continue;
            const ContainerEntry& entryB = entryOf(b, entriesB[j]);
            found.push_back({Change::Added, entryB.name, std::nullopt, entryB.size, std::nullopt,
                             pathOf(b, entriesB[j]), std::nullopt, std::nullopt});
        }
        return found;
    }
};

Result<Comparison> compared(const std::string& a, const std::string& b, const CompareOptions& options, Events& events) {
    Reporter report(events);
    Comparison comparison;
    // Side B is opened even when A had unreadable files, so one run lists the problems of both.
    const Side sideA = openSide(a, options.format, report);
    const Side sideB = openSide(b, options.format, report);
    comparison.volumeSet = sideA.volumeIndex || sideB.volumeIndex;
    for (const Side* side : {&sideA, &sideB})
        comparison.unreadable.insert(comparison.unreadable.end(), side->unreadable.begin(), side->unreadable.end());
    // With a file unread its entries would look removed or added, so then no changes are worked
    // out and unmatched names are not told either.
    if (comparison.unreadable.empty()) {
        // One selection serves both sides, and is asked for its unmatched names only after both
        // have been gone through.
        NameSelection selection(options.names, options.exclusions);
        comparison.changes = Pairing{options, report}.changes(sideA, sideB, selection);
        for (const std::string& name : selection.unmatched())
            report.failed(a + ", " + b, "no entry matches '" + name + "'");
    }
    // Checked last, after every decode has read the input bytes; a failure here drops the whole
    // comparison instead of returning results drawn from bytes that were not there.
    for (const Side* side : {&sideA, &sideB}) {
        for (const OpenedContainer& opened : side->containers) {
            if (!::stillWhole(opened))
                return Problem{ProblemKind::Damaged,
                               {},
                               "an input file was shortened while it was read, or a read of it failed",
                               0,
                               {}};
        }
    }
    // Plain differences raise the status too, not just damage. This must come before status() is
    // read on the next line.
    if (!comparison.changes.empty()) report.raise(ExitStatus::EntriesFailed);
    comparison.status = report.status();
    return comparison;
}

}  // namespace

Result<Comparison> compare(const std::string& a, const std::string& b, const CompareOptions& options, Events& events) {
    try {
        return compared(a, b, options, events);
    } catch (const std::bad_alloc&) {
        return Problem{ProblemKind::OutOfMemory, {}, "out of memory", 0, {}};
    }
}

}  // namespace restool
