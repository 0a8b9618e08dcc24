// Large blocks kept for reuse, as the library's own decoding threads keep
// them (and restool does from its start): with glibc, blocks up to 32 MiB
// from the heap rather than a mapping of their own, and the heap given
// back only past 256 MiB free at its top. Reading entry after entry then
// reuses the memory of the last one's bytes instead of faulting fresh
// pages in for each: without it, entry.read() of a 128 MiB container takes
// two to four times what the decoding alone does.
#pragma once

namespace restool_python {

// Done once per process, at the first read.
void keepFreedMemoryForReuse();

}  // namespace restool_python
