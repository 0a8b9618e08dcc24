// `replace` through a volume index: the resource files it lists read as
// targets, and `--from-dir DIR` matched to them in either layout `extract`
// writes: one folder per listed file (DIR/ONE.RES/..., the folder found in
// any letter case), whose files replace entries of that file only; or
// files directly in DIR, each matched to the one listed file that holds an
// entry of its name. A name several listed files hold is refused there,
// unless a folder of the file says which.
#pragma once

#include <string>
#include <vector>

#include "replace_targets.h"
#include "reporter.h"

// Every resource file the index (targets.all.front(), at `indexPath`)
// lists, once, found beside it in any letter case and read whole, appended
// to the targets; false, reported, when one cannot be.
bool addListedFiles(Targets& targets, const std::string& indexPath, Reporter& report);

// Every file of `directory` (and, through an index, of its folders of
// listed files) that matches an entry in any letter case replaces it,
// unless it holds the entry's bytes already; files and folders that match
// nothing are noted and added to `unused`. False, reported, when the
// folder cannot be read, two files match one entry, or a file matches
// entries of several listed files.
bool replaceFromDirectory(Targets& targets, const std::string& directory, Reporter& report,
                          std::vector<std::string>& unused);
