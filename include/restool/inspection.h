// Looking at containers as `restool list` and `restool test` do: each file
// in turn and, after a volume index, every resource file it lists; the
// entries a Selection takes; for test, every one of them decoded in memory
// on a pool of worker threads, the results taken in entry order.
//
//   restool::InspectionOptions options;
//   options.files = {"vol.cnf"};
//   options.decode = true;  // test
//   options.jobs = 4;
//   restool::Result<restool::InspectionOutcome> run = restool::inspect(options, events,
//       [](const restool::InspectedFile& file) { show(file); });
//   return run ? run->status : 2;
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "restool/container.h"
#include "restool/events.h"
#include "restool/export.h"
#include "restool/problem.h"
#include "restool/selection.h"

namespace restool {

// What testing one entry found: its decoding's condition, or that it was
// not decoded because it shares its stored data with an entry before it
// while the declared sizes together pass what the file could give without
// sharing (a few megabytes declaring terabytes), and sharing was not
// allowed.
struct EntryCheck {
    EntryCondition condition = EntryCondition::Ok;
    bool sharedNotDecoded = false;

    bool failed() const { return sharedNotDecoded || condition != EntryCondition::Ok; }
};
// "shared, not decoded", or conditionText().
RESTOOL_API const char* checkText(const EntryCheck& check);
// "shared_not_decoded", or conditionKey().
RESTOOL_API const char* checkKey(const EntryCheck& check);

struct TestOptions {
    unsigned jobs = 1;         // worker threads (-j); 0 is taken as 1
    bool allowShared = false;  // decode entries that share data past the bound as well
};

struct TestOutcome {
    std::vector<EntryCheck> checks;  // one for each entry tested, in the order tested
    int status = 0;                  // 0 every one ok, 1 one failed (or was not decoded)
};

// Decodes the entries `selected` (indexes into container.entries(), in
// order; none: every entry) and gives a check for each, in that order.
// Through `events`, in entry order: "ENTRY: shares its stored data with
// EARLIER" (a note), "ENTRY: CONDITION" for each that fails, and
// ", not decoded (--allow-shared decodes it)" after the sharing of one left
// undecoded (both Failed); and the progress ("testing FILE"), which can
// cancel. Problems: Cancelled; OutOfMemory; Damaged when the file was
// shortened (by another program) while it was read, so that what was
// decoded may not have been its data ("an input file was shortened while
// it was read, or a read of it failed", about no file); Invalid for a
// volume index or an index past the entries.
RESTOOL_API Result<TestOutcome> testContainer(const Container& container, const std::vector<std::size_t>* selected,
                                              const TestOptions& options, Events& events);

// The message of the Damaged problem above.
RESTOOL_API const char* inputShortenedMessage();

struct InspectionOptions {
    std::vector<std::string> files;
    std::optional<Format> format;         // none: each file's detected
    std::vector<std::string> names;       // exact names or patterns; none: every entry
    std::vector<std::string> exclusions;  // patterns of entries left out
    bool decode = false;                  // test: every entry shown is decoded
    TestOptions test;
};

// One container visited, in the order visited.
struct InspectedFile {
    std::string path;                    // as read
    std::optional<Container> container;  // none: it could not be read
    std::string error;                   // why not: the reason restool prints after "FILE: "
    // The entries shown, when not every one is (names or exclusions were
    // given): those selected, in table order.
    std::vector<Entry> selectedEntries;
    bool everyEntry = true;
    // With decode, one for each entry shown (none for a volume index:
    // reading its records was its test).
    std::vector<EntryCheck> checks;

    const std::vector<Entry>& entries() const {
        return everyEntry && container ? container->entries() : selectedEntries;
    }
};

struct InspectionOutcome {
    // The files visited, when no `each` was given to inspect.
    std::vector<InspectedFile> files;
    int status = 0;  // 0 all well, 1 an entry failed, 2 a container could not be read
};

// Visits options.files as list (decode false) and test (true) do, handing
// each container visited to `each` as soon as it is done (or keeping it in
// the outcome when `each` is empty). Through `events`, in the order restool
// prints them: a container that cannot be read ("FILE: REASON", Unusable,
// with the told line "Try --format res, arc or vol to read it as one of
// them." after one of no known format); what a volume index's listing
// holds (a file listed again: a note; a name that is not a plain file name
// or found only in several letter cases: Unusable); "FILE: out of memory";
// for list, "ENTRY: data outside the file" of each entry shown whose table
// says so (Failed); for test, what testContainer says; and after each FILE
// named, "no entry matches 'NAME'" for each name that matched nothing in
// it and the files it lists (Failed). Problems: those testContainer gives
// but OutOfMemory, which is a message about its file.
RESTOOL_API Result<InspectionOutcome> inspect(const InspectionOptions& options, Events& events,
                                              const std::function<void(const InspectedFile&)>& each = {});

}  // namespace restool
