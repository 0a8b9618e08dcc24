// Checks shared by the container writers: the list of entries as a whole
// and the name of each one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "new_entry.h"
#include "write_result.h"

inline constexpr std::size_t kMaxEntries = 65535;  // the count is 16 bits

// How every message names an entry: "entry N 'NAME'", N counted from 1 as
// the table lists them (`index` is from 0).
std::string entryLabel(std::size_t index, const std::string& name);

// The error for `entry` (from 0) named `name`, with its message.
WriteError entryError(WriteProblem problem, std::size_t entry, const std::string& name,
                      const std::string& why);

// The first problem with the names of `entries`: more than 65535 of them,
// one that is not a plain file name or longer than `maxLength` characters,
// or one that equals an earlier one when letters a-z and A-Z are taken as
// the same.
std::optional<WriteError> checkEntryNames(const std::vector<NewEntry>& entries, std::size_t maxLength);
