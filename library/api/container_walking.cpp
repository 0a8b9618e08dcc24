/*
 * Adapts the internal container walk to callbacks that take a public Container, which lives only
 * for the call.
 */
#include "container_walking.h"

#include "container_state.h"
#include "container_walk.h"

namespace restool {

void walkPublicContainers(const std::string& file, std::optional<Format> format, Reporter& report,
                          const ContainerWalk& walk) {
    std::optional<ContainerFormat> wanted;
    if (format) wanted = internalFormat(*format);
    ContainerVisitor visitor;
    visitor.opened = [&](OpenedFile& opened) {
        const Container container = containerOf(std::move(opened));
        // `container` and `unreadable` are passed on without a check, so callers must set them;
        // `volumeIndex` may be left empty.
        if (container.format() != Format::VolumeIndex)
            walk.container(container);
        else if (walk.volumeIndex)
            walk.volumeIndex(container);
    };
    visitor.unreadable = walk.unreadable;
    walkContainers(file, wanted, report, visitor);
}

}  // namespace restool
