#include "container_walk.h"

#include <filesystem>
#include <new>
#include <set>

#include "names.h"
#include "safe_file_writer.h"

namespace {

void unusable(const std::string& path, const std::string& reason, RunStatus& status, const ContainerVisitor& visitor) {
    reportProblem(path, reason);
    status.raise(ExitStatus::Unusable);
    if (visitor.unreadable) visitor.unreadable(path, reason);
}

void visitOne(const std::string& path, std::optional<ContainerFormat> format, RunStatus& status,
              const ContainerVisitor& visitor);

// Every resource file the volume index `opened` lists, each once.
void visitListed(const OpenedContainer& opened, RunStatus& status, const ContainerVisitor& visitor) {
    const std::string& path = opened.input.path;
    std::set<std::string> seen;  // names visited, letter case folded
    for (const ContainerEntry& listed : opened.container.entries) {
        if (!isPlainFileName(listed.name)) {
            unusable(path, "lists '" + listed.name + "', which is not a plain file name", status, visitor);
            continue;
        }
        if (!seen.insert(foldNameCase(listed.name)).second) {
            reportProblem(path, "lists '" + listed.name + "' again; it is read once");
            continue;
        }
        visitOne(listedFilePath(path, listed.name), ContainerFormat::Resource, status, visitor);
    }
}

void visitOne(const std::string& path, std::optional<ContainerFormat> format, RunStatus& status,
              const ContainerVisitor& visitor) {
    std::optional<OpenedContainer> opened;
    try {
        std::string error;
        opened = openContainer(path, format, error);
        if (!opened) {
            unusable(path, error, status, visitor);
            return;
        }
        visitor.visit(*opened);
    } catch (const std::bad_alloc&) {
        removeTemporaryFileNow();  // of a write the failure cut short
        opened.reset();            // its memory back
        reportOutOfMemory(path);
        status.raise(ExitStatus::Unusable);
        if (visitor.unreadable) visitor.unreadable(path, "out of memory");
        return;
    }
    if (opened->container.format == ContainerFormat::VolumeIndex) visitListed(*opened, status, visitor);
}

}  // namespace

std::string listedFilePath(const std::string& indexPath, const std::string& listed) {
    std::filesystem::path directory =
        indexPath == "-" ? std::filesystem::path() : std::filesystem::path(indexPath).parent_path();
    if (directory.empty()) directory = ".";
    return (directory / listed).string();
}

void walkContainers(const std::vector<std::string>& files, std::optional<ContainerFormat> format,
                    RunStatus& status, const ContainerVisitor& visitor) {
    for (const std::string& file : files) visitOne(file, format, status, visitor);
}
