// The whole public API of the library: containers and their entries, the
// problems its calls give, and the events of long calls.
#pragma once

#include "restool/container.h"
#include "restool/events.h"
#include "restool/export.h"
#include "restool/extraction.h"
#include "restool/patching.h"
#include "restool/problem.h"
