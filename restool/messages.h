// Messages on standard error, each naming the file it is about, and the exit
// status that a run collects on its way.
#pragma once

#include <string>

// 0 all went well; 1 some entries failed (bad checksum, data missing, could
// not write); 2 a wrong command line or a container that could not be read.
enum class ExitStatus { Success = 0, EntriesFailed = 1, Unusable = 2 };

class RunStatus {
public:
    void raise(ExitStatus status) {
        if (static_cast<int>(status) > static_cast<int>(status_)) status_ = status;
    }
    int code() const { return static_cast<int>(status_); }

private:
    ExitStatus status_ = ExitStatus::Success;
};

// "restool: FILE: REASON\n" on standard error (clearing a progress line
// first), with FILE and REASON escaped for display (display_text.h).
void reportProblem(const std::string& file, const std::string& reason);

// "restool: TEXT\n", for what concerns no one file.
void reportGeneralProblem(const std::string& text);

// "restool: out of memory\n", or "restool: FILE: out of memory\n";
// neither allocates. The first is left out when the message just before
// it said the same about a file.
void reportOutOfMemory();
void reportOutOfMemory(const std::string& file);
