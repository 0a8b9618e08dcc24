#include "container_walk.h"

#include <filesystem>

#include "names.h"

namespace {

void visitOne(const std::string& path, std::optional<ContainerFormat> format, RunStatus& status,
              const ContainerVisitor& visitor) {
    std::string error;
    std::optional<OpenedContainer> opened = openContainer(path, format, error);
    if (!opened) {
        reportProblem(path, error);
        status.raise(ExitStatus::Unusable);
        if (visitor.unreadable) visitor.unreadable(path, error);
        return;
    }
    visitor.visit(*opened);
    if (opened->container.format != ContainerFormat::VolumeIndex) return;

    const std::filesystem::path directory =
        path == "-" ? std::filesystem::path() : std::filesystem::path(path).parent_path();
    for (const ContainerEntry& listed : opened->container.entries) {
        if (!isPlainFileName(listed.name)) {
            const std::string reason = "lists '" + listed.name + "', which is not a plain file name";
            reportProblem(path, reason);
            status.raise(ExitStatus::Unusable);
            if (visitor.unreadable) visitor.unreadable(path, reason);
            continue;
        }
        visitOne((directory / listed.name).string(), ContainerFormat::Resource, status, visitor);
    }
}

}  // namespace

void walkContainers(const std::vector<std::string>& files, std::optional<ContainerFormat> format,
                    RunStatus& status, const ContainerVisitor& visitor) {
    for (const std::string& file : files) visitOne(file, format, status, visitor);
}
