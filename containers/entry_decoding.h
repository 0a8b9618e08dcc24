// Turns one entry of a container held in memory back into its bytes, with
// every check a hostile file calls for. Each call depends only on the
// container's bytes and the entry, so entries can be decoded in any order or
// side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "byte_buffer.h"
#include "container.h"
#include "restool/entry_condition.h"

// What decoding an entry found (restool/entry_condition.h).
using EntryResult = restool::EntryCondition;

// "ok", "data outside the file", ... for people.
const char* entryResultText(EntryResult result);
// "ok", "data_outside_file", ... for JSON.
const char* entryResultKey(EntryResult result);

// The decoder's output buffer is handed over as it is, never copied: a
// packed or LZSS entry's bytes lie in `buffer`, a stored entry's in the
// container's file itself, which must then outlive them.
struct DecodedEntry {
    EntryResult result = EntryResult::Ok;
    ByteView bytes;     // the entry's bytes; empty unless Ok
    ByteBuffer buffer;  // holds `bytes` when they were decoded; null otherwise

    // An entry that gives no bytes, for `why`.
    static DecodedEntry failed(EntryResult why) {
        DecodedEntry entry;
        entry.result = why;
        return entry;
    }
    // The first `length` bytes of `decoded`, which it holds.
    static DecodedEntry held(ByteBuffer decoded, std::size_t length) {
        DecodedEntry entry;
        entry.bytes = ByteView(decoded.get(), length);
        entry.buffer = std::move(decoded);
        return entry;
    }
};

// Decodes `entry` of the container whose whole file is `file`. Nothing is
// allocated for a size the stored bytes cannot produce, nor for a stored
// entry, whose bytes are viewed where they lie in `file`.
DecodedEntry decodeEntry(ByteView file, const ContainerEntry& entry);

// True when the entry's stored data lies wholly inside `file`.
bool storedDataInFile(ByteView file, const ContainerEntry& entry);

// Ok, or what makes the entry's declared size one its stored data cannot
// give (checked before anything is allocated for it); nothing is decoded.
EntryResult declaredSizeVerdict(ByteView file, const ContainerEntry& entry);

// Decodes `entry` straight into `into`, `capacity` bytes the caller holds
// (at least the entry's declared size), writing nothing past them; gives
// the bytes written in `written`. The same verdicts as decodeEntry; a
// stored entry is copied from `file`. Nothing is allocated.
EntryResult decodeEntryInto(ByteView file, const ContainerEntry& entry, std::uint8_t* into, std::size_t capacity,
                            std::size_t& written);
