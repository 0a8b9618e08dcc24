#include "container_building.h"

#include "container_writer.h"
#include "progress.h"

Result<std::vector<std::uint8_t>> buildContainer(ContainerFormat format, const std::vector<NewEntry>& entries,
                                                 const ContainerWriteOptions& options, const std::string& output) {
    WriteResult written = [&] {
        // Shown while the entries are packed; gone before they are read back.
        Progress progress("packing " + output, entries.size());
        ContainerWriteOptions withProgress = options;
        withProgress.entryDone = [&progress](std::size_t done) { progress.update(done); };
        return writeContainer(format, entries, withProgress);
    }();
    if (!written) return failure(written.reason().message);
    if (std::optional<std::string> problem = readBackProblem(format, *written, entries)) return failure(*problem);
    return std::move(*written);
}
