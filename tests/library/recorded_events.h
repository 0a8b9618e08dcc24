// An Events that keeps what a call tells, one line each, for comparing:
// "note FILE: REASON", "failed ...", "unusable ...", "told LINE"; and the
// progress steps, of which it can refuse the n-th to cancel the call.
#pragma once

#include <string>
#include <vector>

#include "restool/events.h"

struct RecordedEvents : restool::Events {
    std::vector<std::string> lines;
    std::vector<restool::ProgressStep> steps;  // `what` not kept past the call
    int cancelAtStep = 0;                      // 1, 2, ...: that step returns false; 0: none

    void message(restool::Severity severity, std::string_view file, std::string_view reason) override {
        const char* weight = severity == restool::Severity::Note     ? "note "
                             : severity == restool::Severity::Failed ? "failed "
                                                                     : "unusable ";
        lines.push_back(weight + (file.empty() ? std::string() : std::string(file) + ": ") + std::string(reason));
    }
    void told(std::string_view line) override { lines.push_back("told " + std::string(line)); }
    bool progress(const restool::ProgressStep& step) override {
        steps.push_back(step);
        return cancelAtStep == 0 || static_cast<int>(steps.size()) != cancelAtStep;
    }
};
