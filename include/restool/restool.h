// The whole public API of the library: containers and their entries, volume
// sets, selections of entries, list and test, extraction, creating and
// replacing (editing), comparison, the problems its calls give, and the
// events of long calls. A program's own calls (its start, standard output,
// its last resort) are in restool/program.h, which this leaves out.
#pragma once

#include "restool/comparison.h"
#include "restool/container.h"
#include "restool/editing.h"
#include "restool/events.h"
#include "restool/export.h"
#include "restool/extraction.h"
#include "restool/inspection.h"
#include "restool/patching.h"
#include "restool/problem.h"
#include "restool/selection.h"
#include "restool/volume_set.h"
