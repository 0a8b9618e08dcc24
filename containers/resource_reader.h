// Reads the table of a resource file held whole in memory.
#pragma once

#include "container.h"
#include "result.h"

// Fails when the header is missing, entrySize is not 30, or the table does
// not fit the file. Entries whose data lie outside the file are kept, and
// marked (dataOutsideFile): the decoder reports them.
Result<Container> readResourceFile(ByteView file);
