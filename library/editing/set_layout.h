// Where `extract` puts the entries of a volume set: each listed resource
// file's in a folder of the name the index lists, inside DIR
// (DIR/ONE.RES/...), the layout that `create --from-dir` and `replace
// --from-dir` take, so that two listed files that hold an entry of one
// name never meet in one folder. With --flat every entry goes to DIR
// itself, and a name that two listed files hold (in any letter case, as a
// file system may fold it) refuses the run before anything is written.
#pragma once

#include <map>
#include <string>

#include "name_matching.h"
#include "opened_container.h"
#include "reporter.h"

class SetLayout {
public:
    SetLayout(std::string directory, bool flat) : directory_(std::move(directory)), flat_(flat) {}

    // Before the files the index lists are extracted: which folder each
    // takes, checked (a folder that would be the listed file itself, as
    // for an index in DIR, is refused; with --flat, names that two
    // listed files hold among the entries `selection` selects). False,
    // reported, when the set cannot be extracted so: nothing is to be
    // written then.
    bool prepare(const OpenedVolumeIndex& index, NameSelection selection, Reporter& report);

    // The folder the entries of the container read from `path` go to.
    std::string directoryFor(const std::string& path) const;

private:
    std::string directory_;
    bool flat_;
    std::map<std::string, std::string> folders_;  // path of a listed file: its folder
};
