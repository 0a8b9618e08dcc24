// Extracting a container's entries: each selected entry written as a file
// of its name into a directory, or the entries' bytes handed to a sink one
// after another. Through a volume index, the entries of every resource file
// it lists: each file's in a folder of the name the index lists
// (DIR/ONE.RES/...), or all in DIR itself (`flat`).
//
//   restool::Events quiet;
//   restool::ExtractionOptions options;
//   options.directory = "out";
//   options.names = {"*.TXT"};
//   restool::Result<restool::ExtractionOutcome> done = restool::extract("game.res", options, quiet);
//   if (done) for (const restool::ExtractedFile& file : done->written) std::puts(file.path.c_str());
//
// What is written is written safely: no link is followed, a name the
// system cannot hold (or that is not a plain file name) is refused, each
// file is written under a temporary name and moved into place whole (and
// removed should the process be ended by a signal), a file that is there
// is replaced only with `force`, and an entry that shares its stored data
// past the decoding bound is not decoded unless `allowShared`. Entries are
// decoded on `jobs` threads and put in place in entry order, so that the
// files, messages and outcome are the same for every number of jobs.
//
// Messages go to `events` as they arise (restool prints them as
// "restool: FILE: REASON"); progress is handed on as the entries of each
// container are done, and a progress callback that returns false stops the
// call: the files already in place stay, no half-written one is left, and
// the call gives the Cancelled problem. The call installs the handlers that
// remove temporary files when the process is ended by a signal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "restool/container.h"
#include "restool/events.h"
#include "restool/export.h"
#include "restool/problem.h"

namespace restool {

// A file put in place: entry `name` of `container` (the path as read), as
// `path`, `size` bytes; `condition` is not Ok for a damaged entry written
// as far as it decodes (`keepDamaged`).
struct ExtractedFile {
    std::string container;
    std::string name;
    std::string path;
    std::uint64_t size = 0;
    EntryCondition condition = EntryCondition::Ok;
};

// An entry selected and not written, and why (the reason as restool's JSON
// gives it: "checksum error, not extracted", "a second entry of this name,
// skipped", ...).
struct EntryNotExtracted {
    std::string container;
    std::string name;
    std::string reason;
};

struct ExtractionOptions {
    // Exact names or patterns, matched without regard to letter case (none:
    // every entry), less those any of `exclusions` matches.
    std::vector<std::string> names;
    std::vector<std::string> exclusions;
    std::optional<Format> format;  // none: detected from the content
    std::string directory = ".";   // made when its first file is written
    bool force = false;            // replace files that are there
    bool keepDamaged = false;      // write what decodes of a damaged entry
    unsigned jobs = 1;             // threads that decode the entries
    bool allowShared = false;      // decode entries that share data past the bound
    bool flat = false;             // a volume set's entries all in `directory`
    // Called on the calling thread as each file is put in place, before the
    // next entry's turn (restool prints its line then); may be empty.
    std::function<void(const ExtractedFile&)> written;
};

struct ExtractionOutcome {
    std::vector<ExtractedFile> written;         // in the order they were put in place
    std::vector<EntryNotExtracted> notWritten;  // in the order they were met
    std::vector<std::string> unmatched;         // names and patterns that matched no entry
    int status = 0;  // as restool gives it: 0 all written, 1 some entries not, 2 an input unusable
};

// Takes one entry's bytes: done, or the problem why they could not be
// taken. A problem's message, when not empty, is told as a Failed message
// about its file (restool: "standard output: cannot write: REASON"); either
// way no more entries are handed over and the status is at least 1.
using ByteSink = std::function<Result<void>(std::span<const std::uint8_t> bytes)>;

// The entries of the container (or volume set) at `path` written into
// `options.directory`. Problems: Cancelled (the progress callback said
// so), OutOfMemory (memory ran out outside any one container: restool
// prints "out of memory"), System (anything else that stopped the run,
// such as an exception from a callback, its text as the message).
// Everything else, a container that cannot be read too, is told through
// `events` and counted in the outcome's status; a container whose handling
// runs out of memory is told as "FILE: out of memory" (status 2) and the
// volume set goes on with the next.
RESTOOL_API Result<ExtractionOutcome> extract(const std::string& path, const ExtractionOptions& options,
                                              Events& events);

// The same entries' bytes handed to `sink`, one entry after another
// (`directory`, `force` and `flat` play no part; no file is written and
// names need not be plain file names); `written` is not called. The
// outcome's `written` stays empty.
RESTOOL_API Result<ExtractionOutcome> extractTo(const std::string& path, const ByteSink& sink,
                                                const ExtractionOptions& options, Events& events);

}  // namespace restool
