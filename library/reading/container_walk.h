// Visiting the containers named on the command line: each file in turn and,
// after a volume index, every resource file it lists, looked up in the
// index's own directory, in any letter case (findListedFile). A listed name is always a file there, "-" too
// ("./-"), and a file listed again (the same name in any letter case) is
// visited once, with a note for each later listing. A container whose
// handling runs out of memory is reported as "FILE: out of memory" (status
// 2) and the walk goes on with the next.
#pragma once

#include "platform/directory_listing.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "opened_container.h"
#include "reporter.h"

struct ContainerVisitor {
    // Each file opened, before the walk goes on: a resource file or an
    // archive, or a volume index before the files it lists. The visitor may
    // move what it keeps out of `opened` (the names an index lists are taken
    // before it is handed over).
    std::function<void(OpenedFile& opened)> opened;
    // A container that could not be read at all; already reported, and the
    // status raised to 2.
    std::function<void(const std::string& file, const std::string& reason)> unreadable;
};

// The one walk of list, test, extract and diff: `file` and, after a volume
// index, every resource file it lists. What cannot be read is reported
// through `report` ("FILE: REASON", with the format hint after one of no
// known format, or "FILE: out of memory") and handed to `unreadable`; the
// walk goes on with the next. A note given while a container is opened (an
// unfinished write of its set dealt with) goes to `report`'s Events.
void walkContainers(const std::string& file, std::optional<ContainerFormat> format, Reporter& report,
                    const ContainerVisitor& visitor);

// The line that follows the message for a file of no format restool knows.
extern const std::string kFormatHint;

// The file a volume index at `indexPath` means by `listed`: the one of that
// name in the index's directory or, when there is none, the one file whose
// name differs only in letter case (as the games' file systems find it);
// no note is given for it, the path read names it. When several differ
// only in letter case, `ambiguity` is the message that names them all.
struct ListedFileLookup {
    std::string path;       // listedFilePath() of the name found
    std::string ambiguity;  // empty: `path` is the one to read
    bool listed = false;    // `path` is a regular file of the listing: opened as one (RegularFileOnly)
};
// `beside`: filesBesideIndex(indexPath), read once for every name it lists.
ListedFileLookup findListedFile(const std::string& indexPath, const std::string& listed,
                                const platform::DirectoryListing& beside);

// The names a volume index lists, one after another, as the walk takes
// them: each a file to read, one listed again, or a name that cannot be
// read (not a plain file name; only files in other letter cases, several).
// The index's directory is listed once, when the resolver is made.
class ListingResolver {
public:
    struct Resolved {
        enum class Kind { Read, Again, NotPlain, Ambiguous };
        Kind kind = Kind::Read;
        std::string path;  // Read: what to read; otherwise listedFilePath() of the name
        platform::Opening opening = platform::Opening::AsNamed;
        std::string reason;  // but Read: the message about the index
    };

    explicit ListingResolver(const std::string& indexPath);
    Resolved resolve(const std::string& listed);

private:
    std::string indexPath_;
    platform::DirectoryListing beside_;
    std::set<std::string> seen_;  // names resolved, letter case folded
};

// What lies in the directory of the volume index at `indexPath`.
platform::DirectoryListing filesBesideIndex(const std::string& indexPath);

// The path of a resource file that the volume index at `indexPath` lists
// as `listed`: in the index's directory, "." for an index in the current
// one or read from standard input.
std::string listedFilePath(const std::string& indexPath, const std::string& listed);
