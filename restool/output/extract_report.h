// What extract tells of each entry: a line per file written for people
// ("out/A.TXT: 3 bytes", a salvaged one marked), printed as soon as its
// file is in place, or, with --json, one document of what was written and
// what not, printed once the run is over:
//   {"command": "extract", "written": [{"file", "container", "name", "size",
//    "result"}], "failed": [{"container", "name", "reason"}], "unmatched":
//    [{"name"}], "status"}
// with names and paths kept as every document keeps them (putText).
#pragma once

#include "restool/extraction.h"

// The line of a file put in place, on standard output.
void printExtractedFile(const restool::ExtractedFile& file);

// The --json document of a run whose outcome is `outcome`, on standard output.
void printExtractionDocument(const restool::ExtractionOutcome& outcome);
