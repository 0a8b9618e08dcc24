// Building the new container of `create` and `replace` through the
// container writers, with a progress line while its entries are packed, and
// checking it by reading it back before anything is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container.h"
#include "new_entry.h"
#include "result.h"

// The whole new container, read back (readBackProblem) before it is given;
// otherwise the reason: the writers' message, which names the entry, or
// what reading it back found ("out of memory" when decoding an entry could
// not get the memory). The progress line names `output`. Throws
// std::bad_alloc when building runs out of memory.
Result<std::vector<std::uint8_t>> buildContainer(ContainerFormat format, const std::vector<NewEntry>& entries,
                                                 const ContainerWriteOptions& options, const std::string& output);
