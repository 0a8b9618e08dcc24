/*
 * Reads the current handlers of five signals on construction and reinstates them on each putBack
 * and on destruction; on Windows both do nothing.
 */
#include "signal_dispositions.h"

namespace restool_python {

#ifndef _WIN32

SignalDispositions::SignalDispositions() {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ}) {
        Kept kept{signalNumber, {}};
        // A signal whose handler could not be read is left out, so putBack does not install an
        // empty one.
        if (sigaction(signalNumber, nullptr, &kept.action) == 0) kept_.push_back(kept);
    }
}

void SignalDispositions::putBack() const {
    for (const Kept& kept : kept_) sigaction(kept.signalNumber, &kept.action, nullptr);
}

#else

SignalDispositions::SignalDispositions() = default;
void SignalDispositions::putBack() const {}

#endif

SignalDispositions::~SignalDispositions() { putBack(); }

}  // namespace restool_python
