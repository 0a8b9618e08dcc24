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
EntryCondition publicCondition(EntryResult result);

// A reason the library's own parts give as text, with the kind it means.
Problem problemOf(const std::string& file, const std::string& reason);

}  // namespace restool
