// A whole volume set from one folder (`create vol.cnf --from-dir DIR`):
// each folder in DIR becomes a resource file of that name, holding the
// files in that folder, and the index lists them. Every name and size is
// checked, and every file built and read back in memory, before anything
// is written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "container_building.h"
#include "output_files.h"
#include "reporter.h"

struct VolumeSetRequest {
    std::string index;      // the index to write; the resource files go beside it
    std::string directory;  // DIR
    // Mirrored: the listed order and entry size of an index, and for each
    // resource file the layout of the one of its name (any letter case)
    // beside that index.
    std::optional<LayoutModel> like;
    std::string likePath;
    std::optional<std::uint16_t> entrySize;  // before the one of --like; default 8
    bool storeOnly = false;
    bool force = false;
    unsigned jobs = 1;  // threads that pack a resource file's entries
};

// The files to write, resource files first and the index last; none, with
// the problem reported, when the set cannot be made. Files directly in DIR
// belong to no resource file: each is noted and added to `unused`.
std::optional<std::vector<PlannedFile>> planVolumeSet(const VolumeSetRequest& request, Reporter& report,
                                                      std::vector<std::string>& unused);
