#include "messages.h"

#include <cstdio>

#include "progress.h"

void reportProblem(const std::string& file, const std::string& reason) {
    clearProgressLine();
    std::fprintf(stderr, "restool: %s: %s\n", file.c_str(), reason.c_str());
    std::fflush(stderr);
}
