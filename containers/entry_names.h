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
WriteError entryError(WriteProblem problem, std::size_t entry, const std::string& name, const std::string& why);

// Puts back into the table record at `raw`, which a writer has just filled
// for `entry`, the bytes of entry.keptRecord that no reader looks at: the
// name field's bytes after the NUL that ends the name (when the kept record
// holds this very name), and the record's bytes from `unreadFrom` up to
// `recordSize` (as far as the kept record reaches).
void keepUnreadBytes(const NewEntry& entry, std::uint8_t* raw, std::size_t nameField, std::size_t unreadFrom,
                     std::size_t recordSize);

// The first problem with the names of `entries`: more than 65535 of them,
// one that is not a plain file name or longer than `maxLength` characters,
// or one that equals an earlier one when letters a-z and A-Z are taken as
// the same.
std::optional<WriteError> checkEntryNames(const std::vector<NewEntry>& entries, std::size_t maxLength);
