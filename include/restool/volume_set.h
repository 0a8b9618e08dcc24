// A volume set: a volume index and the resource files it lists, each found
// in the index's own directory as the games find it: the file of exactly
// the listed name or, when there is none, the one file whose name differs
// only in letter case. A file listed again (the same name in any letter
// case) is read once.
//
//   restool::Result<restool::VolumeSet> set = restool::VolumeSet::open("vol.cnf", events);
//   if (!set) return fail(set.problem());
//   for (const restool::SetFile& file : set->files())
//       if (file.container) list(*file.container);
//       else if (file.problem) warn(file.problem->text());
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "restool/container.h"
#include "restool/events.h"
#include "restool/export.h"
#include "restool/problem.h"

namespace restool {

// One name the index lists, in index order.
struct SetFile {
    std::string listedName;  // as the index lists it
    // Where it was looked for: the file found, in the index's directory
    // ("./NAME" for an index in the current one).
    std::string path;
    // Read as a resource file; none when it could not be had (`problem`)
    // or it is listed again (`repeated`).
    std::optional<Container> container;
    // Why not: Damaged (the name is not a plain file name, or the file is
    // not a resource file), NotFound (no such file; or only files whose
    // names differ in letter case, more than one: the message names them
    // all), System, OutOfMemory. The problem's file is the index when the
    // listing itself is at fault, `path` otherwise.
    std::optional<Problem> problem;
    // Listed before under this name in some letter case: not read again
    // (the note "lists 'NAME' again; it is read once" was given).
    bool repeated = false;
};

class RESTOOL_API VolumeSet {
public:
    // The volume index at `indexPath` (its format given or detected: it must
    // be a volume index) and every file it lists. What restool notes about
    // the listing (a file listed again) goes to `events`, in index order;
    // what keeps one file from being read is that file's `problem`, and
    // nothing is said of it. Problems: those of Container::open for the
    // index, and Invalid when it is no volume index.
    static Result<VolumeSet> open(const std::string& indexPath, Events& events);

    const Container& index() const { return index_; }
    const std::vector<SetFile>& files() const { return files_; }

private:
    VolumeSet(Container index, std::vector<SetFile> files) : index_(std::move(index)), files_(std::move(files)) {}

    Container index_;
    std::vector<SetFile> files_;
};

}  // namespace restool
