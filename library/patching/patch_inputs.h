// The files a patch is made from or applied to: one container, or a volume
// index standing for its whole set (the index first, then every file it
// lists, found beside it in any letter case), each held whole with what
// its reader found and its entries' table records.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "container.h"
#include "entry_decoding.h"
#include "result.h"

struct LoadedFile {
    std::string path;  // as opened
    std::string name;  // as the patch names it: the index's file name, or the name the index lists
    std::vector<std::uint8_t> bytes;
    std::optional<AnyContainer> read;                // none: not readable as a container
    std::vector<std::vector<std::uint8_t>> records;  // each entry's table record (a volume index: its plain entry)

    const Container* container() const { return read ? std::get_if<Container>(&*read) : nullptr; }
    const VolumeIndex* index() const { return read ? std::get_if<VolumeIndex>(&*read) : nullptr; }
    std::size_t entryCount() const;
};

struct LoadedFiles {
    bool volumeSet = false;
    std::vector<LoadedFile> files;
};

// The file at `path` as a container; `name` for the patch.
LoadedFile loadedFromBytes(std::string path, std::string name, std::vector<std::uint8_t> bytes);

// The container at `path`, or its whole set when it is a volume index. The
// reason names the file it is about ("FILE: REASON"); `missing` is set when
// a file is not there.
Result<LoadedFiles> loadFiles(const std::string& path, bool& missing);
