// Reads the directory of an archive held whole in memory.
#pragma once

#include "container.h"
#include "result.h"

// Fails when the count is missing or the directory does not fit the file.
// Entries whose data lie outside the file are kept, and marked
// (dataOutsideFile): the decoder reports them. An LZSS entry's size is the N at the start of its block, 0 when the
// block does not hold it; those four bytes come through `scattered` when it
// is given.
Result<Container> readArchive(ByteView file, const ScatteredRead& scattered = {});
