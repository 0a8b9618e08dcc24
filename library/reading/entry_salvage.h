// What of a damaged entry can still be written (extract --keep-damaged):
// the bytes the legacy programs write for it, so that a file salvaged by
// restool is the file unpackres or unarchive gives.
//
//   - a packed entry whose block fails (a bad checksum, a token out of
//     bounds): its declared size, with what the decoder produced and zeros
//     elsewhere;
//   - an entry of a resource file whose data runs past the end of the file:
//     the stored bytes there, zeros for the missing ones, and for a packed
//     one what that block decodes to, as above (only while the stored size
//     is no larger than the file, so that a small file cannot make restool
//     write gigabytes of zeros);
//   - an archive's LZSS block that ends early: the bytes decoded before the
//     end.
// Nothing is salvaged of any other damage (sizes that contradict each other
// or that the stored bytes cannot give, an archive entry outside the file,
// memory that ran out).
#pragma once

#include "byte_buffer.h"
#include "container.h"
#include "entry_decoding.h"

// The salvaged bytes (result Ok, in `buffer` or viewed in `file`), or the
// entry's damage again when nothing can be salvaged.
DecodedEntry salvageEntry(ByteView file, ContainerFormat format, const ContainerEntry& entry, EntryResult damage);
