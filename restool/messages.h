// Messages on standard error, each naming the file it is about, and the exit
// status that a run collects on its way. Every command tells of a problem
// through its Reporter, which prints the message and raises the status in
// one call.
#pragma once

#include <string>

// 0 all went well; 1 some entries failed (bad checksum, data missing, could
// not write); 2 a wrong command line or a container that could not be read.
enum class ExitStatus { Success = 0, EntriesFailed = 1, Unusable = 2 };

// A message is "restool: FILE: REASON\n" (any progress line cleared first,
// FILE and REASON escaped for display, display_text.h); the status is the
// highest that any problem of the run raised.
class Reporter {
public:
    // Tells of something the run works around; the status stays.
    void note(const std::string& file, const std::string& reason);
    // An entry, a file written or the output failed: status 1.
    void failed(const std::string& file, const std::string& reason);
    // A container or a request that cannot be used at all: status 2.
    void unusable(const std::string& file, const std::string& reason);
    // "restool: FILE: out of memory" without allocating: status 2.
    void outOfMemory(const std::string& file);
    // "restool: out of memory", left out when the message just before it
    // said the same about a file; status 2.
    void outOfMemory();
    // "restool: WHAT" for a failure that nothing else caught, which
    // concerns no one file: status 2.
    void uncaught(const std::string& what);
    // A line of the run's own (what create and replace wrote), escaped
    // already: printed as it is, allocating nothing; the status stays.
    void told(const std::string& shownLine);
    // A line of advice after a message, printed as it is (it holds nothing
    // from the command line or a file); the status stays.
    void hint(const std::string& line);
    // The option parser's own lines, escaped already: printed as they are;
    // status 2.
    void commandLineError(const std::string& shownLines);
    // Standard output could not be written (standard_output.h): said once a
    // run, by whoever finds it first; status 1.
    void standardOutputFailed();

    // Raises the status without a message: for what was said elsewhere.
    void raise(ExitStatus status) {
        if (static_cast<int>(status) > static_cast<int>(status_)) status_ = status;
    }
    int status() const { return static_cast<int>(status_); }

private:
    ExitStatus status_ = ExitStatus::Success;
};
