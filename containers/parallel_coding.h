// Coding the fresh entries of a new container on several threads at once.
// Each entry is coded on its own, into its own place, so the file that comes
// of it does not depend on how many threads there were or in which order
// they finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Calls code(i) once for every i below sizes.size() whose size (bytes of
// data to code) is not zero, on up to `threads` threads; and done(n) on the
// calling thread each time more entries are finished, with the number
// finished so far (entries of size zero count as finished when their turn
// comes), the last time with all of them. Entries are taken in index order,
// and one starts only while the sizes of those being coded, its own
// included, stay within `budget` bytes (an entry larger than that runs
// alone), which bounds the memory the coders hold at once. With one
// thread, or when no worker can be started, everything runs on the calling
// thread in index order. The first exception from `code` stops the taking
// of entries and is thrown from here once the others in progress are done;
// one from `done` stops the workers likewise.
void codeEntries(const std::vector<std::uint64_t>& sizes, unsigned threads, std::uint64_t budget,
                 const std::function<void(std::size_t)>& code, const std::function<void(std::size_t)>& done);
