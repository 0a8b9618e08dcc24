#include "restool/inspection.h"

#include <new>

#include "container_state.h"
#include "container_walking.h"
#include "data_sharing.h"
#include "entry_names.h"
#include "name_matching.h"
#include "ordered_decoding.h"
#include "progress.h"
#include "reporter.h"

namespace restool {

namespace {

const char* const kInputShortened = "an input file was shortened while it was read, or a read of it failed";

// Leaves the decoding of a container and the walk around it.
struct StopTesting {
    ProblemKind kind;
};

std::string sharingReason(const std::vector<ContainerEntry>& entries, std::size_t i, std::size_t earlier) {
    return entryLabel(i, entries[i].name) + ": shares its stored data with " +
           entryLabel(earlier, entries[earlier].name);
}

// Decodes the `selected` entries of `opened` (on options.jobs threads) and
// gives each one's check; failures are reported in entry order, and so is
// every entry that shares stored data with an earlier one: past the bound
// it is not decoded unless allowed. Throws StopTesting when cancelled or
// when the file no longer holds what was decoded.
std::vector<EntryCheck> testEntries(const OpenedContainer& opened, const std::vector<std::size_t>& selected,
                                    const TestOptions& options, Reporter& report) {
    const std::vector<ContainerEntry>& entries = opened.container.entries;
    std::vector<EntryCheck> results;
    const DataSharing sharing = findDataSharing(opened.container, opened.input.bytes);
    const auto refused = [&](std::size_t i) {
        return sharing.beyondBound && !options.allowShared && sharing.sharesWith[i].has_value();
    };
    Progress progress("testing " + opened.input.path, selected.size(), report.events());
    const auto decode = [&](std::size_t k) {
        const std::size_t i = selected[k];
        DecodedEntry decoded;  // only the result is kept; the bytes are let go here
        if (!refused(i)) decoded.result = decodeEntry(opened.input.bytes, entries[i]).result;
        return decoded;
    };
    const auto use = [&](std::size_t k, DecodedEntry& decoded) {
        const std::size_t i = selected[k];
        const EntryCheck check{decoded.result, refused(i)};
        const std::string& path = opened.input.path;
        if (check.sharedNotDecoded) {
            report.failed(
                path, sharingReason(entries, i, *sharing.sharesWith[i]) + ", not decoded (--allow-shared decodes it)");
        } else {
            if (sharing.sharesWith[i]) report.note(path, sharingReason(entries, i, *sharing.sharesWith[i]));
            if (decoded.result != EntryResult::Ok)
                report.failed(path, entryLabel(i, entries[i].name) + ": " + entryResultText(decoded.result));
        }
        results.push_back(check);
        if (!progress.update(k + 1)) throw StopTesting{ProblemKind::Cancelled};
    };
    // The selected entries, in the order decode and use count them.
    std::vector<ContainerEntry> chosen;
    chosen.reserve(selected.size());
    for (const std::size_t i : selected) chosen.push_back(entries[i]);
    decodeInOrder(opened.input.bytes, chosen, options.jobs == 0 ? 1 : options.jobs, decode, use);
    // What was decoded was the file's, before any is reported ok.
    if (!stillWhole(opened)) throw StopTesting{ProblemKind::Damaged};
    return results;
}

Problem stopProblem(ProblemKind kind, const std::string& path) {
    if (kind == ProblemKind::Damaged) return Problem{kind, {}, kInputShortened, 0, {}};
    return Problem{kind, path, "cancelled", 0, {}};
}

std::vector<std::size_t> everyIndex(std::size_t count) {
    std::vector<std::size_t> all(count);
    for (std::size_t i = 0; i < count; ++i) all[i] = i;
    return all;
}

}  // namespace

const char* checkText(const EntryCheck& check) {
    return check.sharedNotDecoded ? "shared, not decoded" : conditionText(check.condition);
}

const char* checkKey(const EntryCheck& check) {
    return check.sharedNotDecoded ? "shared_not_decoded" : conditionKey(check.condition);
}

const char* inputShortenedMessage() { return kInputShortened; }

Result<TestOutcome> testContainer(const Container& container, const std::vector<std::size_t>* selected,
                                  const TestOptions& options, Events& events) {
    const OpenedContainer* opened = container.state().container();
    if (opened == nullptr)
        return Problem{ProblemKind::Invalid, container.path(), "a volume index has no entries", 0, {}};
    try {
        const std::vector<std::size_t> chosen = selected ? *selected : everyIndex(opened->container.entries.size());
        for (const std::size_t i : chosen)
            if (i >= opened->container.entries.size())
                return Problem{ProblemKind::Invalid, container.path(), "no entry " + std::to_string(i), 0, {}};
        Reporter report(events);
        TestOutcome outcome{testEntries(*opened, chosen, options, report), 0};
        outcome.status = report.status();
        return outcome;
    } catch (const StopTesting& stop) {
        return stopProblem(stop.kind, container.path());
    } catch (const std::bad_alloc&) {
        return Problem{ProblemKind::OutOfMemory, container.path(), "out of memory", 0, {}};
    }
}

Result<InspectionOutcome> inspect(const InspectionOptions& options, Events& events,
                                  const std::function<void(const InspectedFile&)>& each) {
    Reporter report(events);
    InspectionOutcome outcome;
    const auto hand = [&](InspectedFile&& file) {
        if (each)
            each(file);
        else
            outcome.files.push_back(std::move(file));
    };
    const bool everyEntry = options.names.empty() && options.exclusions.empty();
    std::optional<NameSelection> selection;  // of the FILE being walked
    bool someUnreadable = false;             // of the FILE being walked
    ContainerWalk walk;
    walk.container = [&](const Container& container) {
        const OpenedContainer& opened = *container.state().container();
        const std::vector<ContainerEntry>& entries = opened.container.entries;
        std::vector<std::size_t> selected;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (selection->selects(entries[i].name)) selected.push_back(i);
        InspectedFile file{container.path(), container, {}, {}, everyEntry, {}};
        if (options.decode) file.checks = testEntries(opened, selected, options.test, report);
        // What the table alone shows to be damaged (test finds it decoding).
        for (const std::size_t i : selected)
            if (!options.decode && entries[i].dataOutsideFile)
                report.failed(opened.input.path, entryLabel(i, entries[i].name) + ": data outside the file");
        if (!everyEntry) {
            file.selectedEntries.reserve(selected.size());
            for (const std::size_t i : selected) file.selectedEntries.push_back(container.entries()[i]);
        }
        hand(std::move(file));
    };
    walk.volumeIndex = [&](const Container& index) { hand(InspectedFile{index.path(), index, {}, {}, true, {}}); };
    walk.unreadable = [&](const std::string& file, const std::string& reason) {
        hand(InspectedFile{file, std::nullopt, reason, {}, true, {}});
        someUnreadable = true;
    };
    try {
        for (const std::string& file : options.files) {
            // Names are matched over FILE and, for a volume index, the files
            // it lists, as extract matches them.
            selection.emplace(options.names, options.exclusions);
            someUnreadable = false;
            walkPublicContainers(file, options.format, report, walk);
            // A container that could not be read has no entries to match.
            if (someUnreadable) continue;
            for (const std::string& name : selection->unmatched())
                report.failed(file, "no entry matches '" + name + "'");
        }
    } catch (const StopTesting& stop) {
        return stopProblem(stop.kind, {});
    } catch (const std::bad_alloc&) {
        return Problem{ProblemKind::OutOfMemory, {}, "out of memory", 0, {}};
    }
    outcome.status = report.status();
    return outcome;
}

}  // namespace restool
