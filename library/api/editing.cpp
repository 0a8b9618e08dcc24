#include "restool/editing.h"

#include <cstring>
#include <exception>
#include <new>

#include "container_state.h"
#include "create_run.h"
#include "platform/system_error.h"
#include "replace_run.h"
#include "safe_file_writer.h"

namespace restool {

namespace {

// The caller's Events, with the first message that failed the run kept:
// the problem that stopped it, when nothing was written.
class StopRecorder : public Events {
public:
    explicit StopRecorder(Events& caller) : caller_(caller) {}

    void message(Severity severity, std::string_view file, std::string_view reason) override {
        caller_.message(severity, file, reason);
        if (severity == Severity::Note || failed_) return;
        failed_ = true;
        if (reason == "out of memory") {
            outOfMemory_ = true;  // nothing is allocated on this path
            return;
        }
        try {
            file_ = file;
            reason_ = reason;
        } catch (const std::bad_alloc&) {
            outOfMemory_ = true;
        }
    }
    void told(std::string_view line) override { caller_.told(line); }
    bool progress(const ProgressStep& step) override { return caller_.progress(step); }

    bool failed() const { return failed_; }
    bool outOfMemory() const { return outOfMemory_; }
    const std::string& file() const { return file_; }
    const std::string& reason() const { return reason_; }

private:
    Events& caller_;
    bool failed_ = false;
    bool outOfMemory_ = false;
    std::string file_;
    std::string reason_;
};

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The number of the system's failure whose own words `words` are (the
// words the library put in the message), or 0 when they are none of the
// system's. The numbers a file call fails with lie well below 4096, on
// POSIX (errno) and on Windows (its error codes) alike.
int systemErrorOf(const std::string& words) {
    for (int code = 1; code < 4096; ++code)
        if (words == platform::describe(platform::SystemError{code})) return code;
    return 0;
}

// "cannot open: No such file or directory; nothing written": the call
// ("open") and the system's number of its failure.
void describeSystemFailure(Problem& problem) {
    const std::string& reason = problem.message;
    const std::size_t colon = reason.find(": ");
    if (colon == std::string::npos) return;
    problem.call = reason.substr(std::strlen("cannot "), colon - std::strlen("cannot "));
    const std::size_t end = reason.find(';', colon);
    problem.systemError = systemErrorOf(reason.substr(colon + 2, end == std::string::npos ? end : end - colon - 2));
}

Problem stopOf(const StopRecorder& recorder, bool unreadable) {
    if (recorder.outOfMemory()) return Problem{ProblemKind::OutOfMemory, {}, "out of memory", 0, {}};
    Problem problem{
        unreadable ? ProblemKind::Damaged : ProblemKind::Invalid, recorder.file(), recorder.reason(), 0, {}};
    const std::string& reason = problem.message;
    if (startsWith(reason, "out of memory"))
        problem.kind = ProblemKind::OutOfMemory;
    else if (startsWith(reason, "cancelled"))
        problem.kind = ProblemKind::Cancelled;
    else if (startsWith(reason, "exists (--force overwrites it)"))
        problem.kind = ProblemKind::Exists;
    else if (startsWith(reason, "no entry '"))
        problem.kind = ProblemKind::NotFound;
    else if (startsWith(reason, "cannot ")) {
        problem.kind = ProblemKind::System;
        describeSystemFailure(problem);
        // As Container::open tells a file that is not there, in the
        // system's words on POSIX and on Windows.
        if (startsWith(reason, "cannot open: No such file") ||
            startsWith(reason, "cannot open: The system cannot find"))
            problem.kind = ProblemKind::NotFound;
    }
    return problem;
}

// Runs `edit` (createContainer or replaceEntries) over the caller's Events:
// memory that runs out anywhere on the way (reading, copying, packing,
// checking) leaves the outputs as they were and is told about `about`.
template <typename Options, typename Edit>
Result<EditOutcome> run(const Options& options, const std::string& about, Events& events, Edit edit) {
    StopRecorder recorder(events);
    Reporter report(recorder);
    RunRecord record;
    try {
        edit(options, report, record);
    } catch (const std::bad_alloc&) {
        try {
            report.unusable(about, "out of memory; nothing written");
        } catch (const std::bad_alloc&) {
            report.outOfMemory(about);  // allocates nothing
        }
    } catch (const std::exception& error) {
        removeTemporaryFileNow();
        try {
            report.uncaught(error.what());
        } catch (const std::bad_alloc&) {
            report.outOfMemory();
        }
    }
    // Once files are in place nothing here allocates: the records are moved.
    try {
        EditOutcome outcome;
        outcome.status = report.status();
        outcome.written = std::move(record.written);
        outcome.unmatched = std::move(record.unused);
        if (outcome.written.empty() && recorder.failed()) outcome.problem = stopOf(recorder, record.unreadable);
        return outcome;  // moved
    } catch (const std::bad_alloc&) {
        return Problem{ProblemKind::OutOfMemory, {}, "out of memory", 0, {}};
    }
}

}  // namespace

Result<EditOutcome> create(const CreateOptions& options, Events& events) {
    return run(options, options.output, events, createContainer);
}

Result<EditOutcome> replace(const ReplaceOptions& options, Events& events) {
    return run(options, options.output.empty() ? options.container : options.output, events, replaceEntries);
}

}  // namespace restool
