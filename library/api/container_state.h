// What a restool::Container holds: the file opened as the library's own
// parts read it, and the public view of its tables made once.
#pragma once

#include <string>
#include <vector>

#include "entry_decoding.h"
#include "opened_container.h"
#include "restool/container.h"

struct RESTOOL_LOCAL restool::Container::State {
    OpenedFile opened;
    std::vector<Entry> entries;
    std::vector<ListedFile> listed;
    VolumeIndexFacts facts;

    const std::string& path() const;
    ByteView fileBytes() const;
    // The container's own view, for a resource file or an archive; null for a volume index.
    const OpenedContainer* container() const { return std::get_if<OpenedContainer>(&opened); }
    const OpenedVolumeIndex* volumeIndex() const { return std::get_if<OpenedVolumeIndex>(&opened); }
};

namespace restool {

// The public Container over a file the library's own parts opened.
Container containerOf(OpenedFile opened);

// The public names of the library's own kinds.
Format publicFormat(ContainerFormat format);
ContainerFormat internalFormat(Format format);

// The problem of a file that could not be read, with the kind the reading
// layer gave.
Problem problemOf(const std::string& file, const ReadProblem& problem);

// A reason of a part that gives its kind by no other means than its text
// (transitional: such parts are to give a ReadProblem or a Problem).
Problem problemOf(const std::string& file, const std::string& reason);

}  // namespace restool
