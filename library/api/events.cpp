/*
 * Default handlers that ignore what they are told; progress() always returns true.
 */
#include "restool/events.h"

namespace restool {

Events::~Events() = default;

void Events::message(Severity, std::string_view, std::string_view) {}

void Events::told(std::string_view) {}

bool Events::progress(const ProgressStep&) { return true; }

}  // namespace restool
