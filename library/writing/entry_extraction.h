// The extraction itself (restool/extraction.h): the containers walked, the
// selected entries of each decoded on the workers and put in place, or
// handed to a sink, one after another in entry order.
//
// Files are put in place in entry order, whatever the number of threads,
// and so the files and the status are the same for every number of jobs,
// under limits too: a file whose temporary could not be had for want of
// descriptors or room while others were written ahead is written again
// alone, with nothing written ahead from then on (the temporaries of later
// entries removed, their entries decoded again at their turn); a disk that
// is full then, or a folder that takes no new file, stops the run there
// with one message.
#pragma once

#include <string>

#include "restool/events.h"
#include "restool/extraction.h"

// Thrown out of runExtraction when a progress callback asks it to stop;
// the temporary files of what was written ahead are gone by then.
struct ExtractionCancelled {};

// The whole run; `sink`: the entries' bytes go to it instead of files.
// Throws ExtractionCancelled, and std::bad_alloc for memory that ran out
// outside any one container.
restool::ExtractionOutcome runExtraction(const std::string& path, const restool::ExtractionOptions& options,
                                         const restool::ByteSink* sink, restool::Events& events);
