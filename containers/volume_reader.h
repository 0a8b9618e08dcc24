// Reads a volume index held whole in memory: the header, the index itself
// (unpacked in place when it is packed, as the games do) and its names.
#pragma once

#include "container.h"
#include "result.h"

// Fails when the header's sizes do not fit the file or each other, the
// packed index does not unpack, or the plain index does not hold the
// entries it counts.
Result<VolumeIndex> readVolumeIndex(ByteView file);
