// The handlers of the signals the library takes over while it writes files
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ: it removes its temporary
// files, then ends the process as the signal would). In Python, SIGINT is
// the interpreter's own (KeyboardInterrupt): they are put back as each
// callback of the call runs and once it returns, so that Ctrl-C cancels
// the call at its next progress step and reaches the script as
// KeyboardInterrupt.
#pragma once

#include <csignal>
#include <vector>

namespace restool_python {

class SignalDispositions {
public:
    SignalDispositions();   // the handlers as they are now
    ~SignalDispositions();  // put back
    SignalDispositions(const SignalDispositions&) = delete;
    SignalDispositions& operator=(const SignalDispositions&) = delete;

    void putBack() const;

private:
#ifndef _WIN32
    struct Kept {
        int signalNumber;
        struct sigaction action;
    };
    std::vector<Kept> kept_;
#endif
};

}  // namespace restool_python
