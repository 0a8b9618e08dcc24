/*
 * Puts a list of finished files on disk in stages, so that whatever can be refused is refused
 * before the first write. The targets are checked, their directories opened, and the old contents
 * read into memory; then the files are written in list order. The vectors of directories and old
 * contents run parallel to the planned list and share its index, which is how takeBack is given
 * the right ones when a later write fails.
 */
#include "output_files.h"

#include <system_error>

#include "opened_container.h"
#include "platform/path_text.h"
#include "safe_file_writer.h"

namespace {

// Looks at the name itself and does not follow a link, so a symbolic link whose target is gone
// still counts as existing.
bool existsAt(const std::filesystem::path& target) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(target, error));
}

// What stood at a target before the run wrote it: nothing, or its bytes.
struct Previous {
    bool existed = false;
    std::vector<std::uint8_t> bytes;
};

// Undoes one finished write. A failure here is reported and not passed on, so the caller's loop
// still goes on to the remaining files.
void takeBack(const PlannedFile& file, const OutputDirectory& directory, const Previous& previous, Reporter& report) {
    if (!previous.existed) {
        if (const std::string error = removeWrittenFile(directory, file.target.filename()); !error.empty())
            report.failed(file.report.path, "written, and cannot be removed again: " + error);
        return;
    }
    WriteOptions options;
    // The run's new content stands at the target by now, so the restore must be allowed to replace
    // it.
    options.overwrite = true;
    options.durable = true;
    options.keepAttributes = true;
    const WriteOutcome outcome = writeFileSafely(directory, file.target.filename(), previous.bytes, options);
    if (!outcome.written)
        report.failed(file.report.path, "written, and its old content cannot be put back: " + outcome.reason);
}

}  // namespace

std::vector<WrittenFile> writePlannedFiles(std::vector<PlannedFile>& planned, bool tellEach, Reporter& report) {
    for (const PlannedFile& file : planned) {
        if (!file.overwrite && existsAt(file.target)) {
            report.failed(file.report.path, "exists (--force overwrites it); nothing written");
            return {};
        }
        if (const std::string refusal = replacementRefusal(file.target); file.overwrite && !refusal.empty()) {
            report.unusable(file.report.path, refusal + "; nothing written");
            return {};
        }
    }
    // Each target's directory opened once; every file is written relative
    // to it, and the temporary files a stopped run left there are removed.
    std::vector<OutputDirectory> directories(planned.size());
    for (std::size_t i = 0; i < planned.size(); ++i) {
        // A bare file name such as out.bin has an empty parent path, which stands for the current
        // directory.
        const std::filesystem::path parent =
            planned[i].target.parent_path().empty() ? "." : planned[i].target.parent_path();
        // For targets a/x, a/y and b/z, the second takes a copy of the first one's directory and
        // only a and b are opened.
        for (std::size_t j = 0; j < i && !directories[i].opened(); ++j)
            if (directories[j].path() == parent) directories[i] = directories[j];
        // A reused directory had its stale temporary files removed when it was first opened.
        if (directories[i].opened()) continue;
        std::string reason;
        directories[i] = openOutputDirectory(parent, true, reason);
        if (!directories[i].opened()) {
            report.failed(planned[i].report.path, reason + "; nothing written");
            return {};
        }
        for (const std::filesystem::path& stale : removeStaleTemporaryFiles(directories[i]))
            report.note(platform::textOfPath(stale), kStaleTemporaryRemoved);
    }
    // What each target held, to take a run that stops half-way back; a
    // single file needs none, its write is all or nothing by itself.
    std::vector<Previous> previous(planned.size());
    // All old contents are read before any write, and are held in memory together until the run
    // ends. One that cannot be read stops the run while every target is still as it was.
    if (planned.size() > 1) {
        for (std::size_t i = 0; i < planned.size(); ++i) {
            if (!existsAt(planned[i].target)) continue;
            Result<InputFile> old = readWholeFile(platform::textOfPath(planned[i].target));
            if (!old) {
                report.unusable(planned[i].report.path, old.reason() + "; nothing written");
                return {};
            }
            previous[i].existed = true;
            previous[i].bytes.assign(old->bytes.begin(), old->bytes.end());
        }
    }
    std::vector<std::string> lines;
    for (PlannedFile& file : planned) {
        // The size has to be set before writtenLine is given the report.
        file.report.bytes = file.bytes.size();
        if (tellEach) lines.push_back(writtenLine(file.report));
    }
    std::vector<WrittenFile> written;
    // Room for every report is taken now, so that adding one after its file is in place does not
    // have to grow the vector.
    written.reserve(planned.size());
    installTemporaryFileCleanup();
    for (std::size_t i = 0; i < planned.size(); ++i) {
        PlannedFile& file = planned[i];
        WriteOptions options;
        options.overwrite = file.overwrite;
        options.readBack = true;
        options.durable = true;
        options.keepAttributes = true;
        const WriteOutcome outcome = writeFileSafely(directories[i], file.target.filename(), file.bytes, options);
        // Only a file that did not take its name undoes the run. One that is in place but not
        // counted as written is reported as failed further down, stays, and is still in the
        // returned list.
        if (!outcome.inPlace) {
            report.failed(file.report.path, outcome.reason + "; nothing written");
            // Goes backwards from the file before the failed one: a failure at index 2 takes back
            // 1, then 0, and one at index 0 takes back nothing.
            for (std::size_t back = i; back-- > 0;) takeBack(planned[back], directories[back], previous[back], report);
            return {};
        }
        if (outcome.replacedLinks > 1) {
            // The count includes the name just replaced: 3 links leave 2 others.
            const std::uintmax_t others = outcome.replacedLinks - 1;
            report.note(file.report.path, others == 1 ? "has 1 other name (a hard link), which keeps the old content"
                                                      : "has " + std::to_string(others) +
                                                            " other names (hard links), which keep the old content");
        }
        if (!outcome.warning.empty()) report.note(file.report.path, outcome.warning);
        if (!outcome.written) report.failed(file.report.path, outcome.reason);
        written.push_back(std::move(file.report));
    }
    // Reached only when no write was undone, so a run that was taken back tells no line.
    for (const std::string& line : lines) report.told(line);
    return written;
}
