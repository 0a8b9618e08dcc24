/*
 * Predicts, without running the real programs, what they print, write and return for a given
 * input. expectVolumeIndex recovers the plain index, takes the names from referenceVolumeNames and
 * hands each file that is present to expectResourceFile, which appends to the same printed text
 * and file map. expectArchive works alone in two passes, first the whole directory and then the
 * extraction. The order of the steps is part of the prediction: text and files produced before a
 * stop stay in the result.
 */
#include "legacy_outcomes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lzss_decoder.h"
#include "reverse_unpacker.h"

namespace {

// A stream read past the end of the file gives all bits set for the
// missing byte, before it is shifted into place.
std::uint32_t byteAt(FileBytes file, std::uint64_t at) { return at < file.size() ? file[at] : 0xFFFFFFFFu; }

// A missing low byte turns the whole number into 0xFFFF, whatever the high byte was: a lone 0x12
// gives 0x1200 | 0xFFFFFFFF, cut to 16 bits.
std::uint16_t streamU16BE(FileBytes file, std::uint64_t at) {
    return static_cast<std::uint16_t>((byteAt(file, at) << 8) | byteAt(file, at + 1));
}

// The last byte is the one shifted by 0, so a number cut short anywhere comes out as 0xFFFFFFFF.
std::uint32_t streamU32BE(FileBytes file, std::uint64_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= byteAt(file, at + i) << (24 - 8 * i);
    return value;
}

// Here the bytes that are present survive at the low end: 34 12 followed by the end of the file
// gives 0xFFFF1234.
std::uint32_t streamU32LE(FileBytes file, std::uint64_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= byteAt(file, at + i) << (8 * i);
    return value;
}

// A field without a NUL is taken at its full width, so the text never runs into the next field.
std::string fieldName(const std::uint8_t* p, std::size_t width) {
    std::size_t length = 0;
    while (length < width && p[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(p), length);
}

std::uint32_t u32be(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::string formatted(const char* format, const std::string& text, std::uint32_t a = 0, std::uint32_t b = 0) {
    char line[1200];
    // snprintf cuts the line at 1199 characters. The format must take the text first and then at
    // most two unsigned numbers.
    std::snprintf(line, sizeof line, format, text.c_str(), a, b);
    return line;
}

}  // namespace

ResourceStop expectResourceFile(FileBytes file, const std::string& outputDirectory, std::string& printed,
                                ExpectedFiles& files) {
    const std::uint16_t count = streamU16BE(file, 0);
    // A file shorter than four bytes reads 0xFFFF here and stops as EntrySize, before the count
    // matters.
    if (streamU16BE(file, 2) != 30) return {ResourceStop::EntrySize};
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = 4 + std::uint64_t{i} * 30;
        // Checked entry by entry, so the entries before the cut have already been printed and
        // written. In a 40-byte file entry 1 ends at 34 and is handled; entry 2 would end at 64,
        // and the stop reports 2.
        if (at + 30 > file.size()) return {ResourceStop::TruncatedTable, i + 1};
        const std::uint8_t* raw = file.data() + at;
        const std::string name = fieldName(raw, 14);
        const std::uint32_t offset = u32be(raw + 14);
        const std::uint32_t packedSize = u32be(raw + 18);
        const std::uint32_t unpackedSize = u32be(raw + 22);
        const std::string path = outputDirectory + "/" + name;
        if (!plainName(name)) {
            printed += "ERROR: unable to open '" + path + "' for writing\n";
            continue;
        }
        printed += "unpacking '" + path + "' ... ";
        files[name].clear();
        // This stop leaves an empty file under the name and a progress line without its verdict or
        // newline.
        if (unpackedSize < packedSize) return {ResourceStop::SizeOrder};

        // The block as a read from `offset` gives it: zeros past the end.
        Bytes block(packedSize, 0);
        // How much of the block the file really holds: with 100 bytes in the file, offset 90 and
        // packedSize 20 it is 10.
        const std::uint64_t present =
            offset >= file.size() ? 0 : std::min<std::uint64_t>(packedSize, file.size() - offset);
        std::copy(file.begin() + offset, file.begin() + offset + present, block.begin());
        const bool readShort = present != packedSize;
        bool unpacked = true;
        Bytes data = block;
        // Equal sizes mean a stored block, which is written as read. Otherwise the output starts
        // as zeros, so whatever the unpacker does not reach has a known value.
        if (packedSize != unpackedSize) {
            data.assign(unpackedSize, 0);
            ReverseUnpacker state{};
            unpacked = unpack(state, block.data(), packedSize, data.data(), unpackedSize);
        }
        files[name] = std::string(data.begin(), data.end());
        // A short read outranks a checksum error, and neither ends the run: the loop goes on with
        // the next entry.
        const char* verdict = readShort ? "READ ERROR" : unpacked ? "ok" : "CRC ERROR";
        printed += formatted("%s, packedSize %u unpackedSize %u\n", verdict, packedSize, unpackedSize);
    }
    return {};
}

// The map must contain vol.cnf, or at() throws. Status 2 stands for a malformed index or resource
// file, 1 for an index that fails to unpack.
VolumeRun expectVolumeIndex(const std::map<std::string, std::string>& present, const std::string& outputDirectory) {
    VolumeRun run;
    const std::string& indexText = present.at("vol.cnf");
    const FileBytes index(reinterpret_cast<const std::uint8_t*>(indexText.data()), indexText.size());
    const bool header = index.size() >= 7 && std::memcmp(index.data(), "ABASECP", 7) == 0;
    // Without the header the whole file is the index and both sizes are equal, which skips the
    // size check and the unpacking below.
    const std::uint32_t unpackedSize = header ? streamU32BE(index, 8) : static_cast<std::uint32_t>(index.size());
    const std::uint32_t packedSize = header ? streamU32BE(index, 12) : unpackedSize;
    const std::size_t dataStart = header ? 16 : 0;
    if (unpackedSize < packedSize) {
        run.status = 2;
        return run;
    }
    // The stored data at the start of an unpackedSize buffer, the rest zero.
    Bytes plain(unpackedSize, 0);
    if (dataStart < index.size()) {
        const std::size_t got = std::min<std::size_t>(packedSize, index.size() - dataStart);
        std::copy(index.begin() + dataStart, index.begin() + dataStart + got, plain.begin());
    }
    if (packedSize != unpackedSize) {
        ReverseUnpacker state{};
        // Unpacks in place, the packed bytes at the start of the buffer they expand into. The
        // message has no newline.
        if (!unpack(state, plain.data(), packedSize, plain.data(), unpackedSize)) {
            run.printed = "Error while unpacking 'vol.cnf' data";
            run.status = 1;
            return run;
        }
    }
    const std::optional<ReferenceVolume> listed = referenceVolumeNames(plain);
    if (!listed) {
        // The heading is composed only after this check, so a bad list prints nothing.
        run.status = 2;
        return run;
    }
    char heading[160];
    std::snprintf(heading, sizeof heading, "--- Unpacking all %d resource files from 'vol.cnf' (entrySize = %d):\n",
                  static_cast<int>(listed->names.size()), static_cast<int>(listed->entrySize));
    run.printed = heading;
    for (const std::string& name : listed->names) {
        const auto file = present.find(name);
        // A name that is refused or absent costs one line and the run continues; only a stop
        // inside a resource file ends it.
        if (!plainName(name) || file == present.end()) {
            run.printed += "ERROR: Unable to open resource file " + name + "\n";
            continue;
        }
        run.printed += "--- Unpacking resource file " + name + ":\n";
        const FileBytes bytes(reinterpret_cast<const std::uint8_t*>(file->second.data()), file->second.size());
        if (expectResourceFile(bytes, outputDirectory, run.printed, run.files).kind != ResourceStop::None) {
            run.status = 2;
            return run;
        }
    }
    return run;
}

ArchiveRun expectArchive(FileBytes file) {
    ArchiveRun run;
    // Missing bytes count as ones here too: an empty file claims 65535 records, and a single byte
    // 05 claims 0xFF05.
    const std::uint32_t count = (byteAt(file, 0) | (byteAt(file, 1) << 8)) & 0xFFFF;
    struct Record {
        std::string name;
        std::uint32_t size, offset;
        bool compressed;
    };
    std::vector<Record> records;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = 2 + std::uint64_t{i} * 22;
        // The name is read whole or the directory fails; the numbers after
        // it follow the end-of-file rule.
        if (at + 13 > file.size()) {
            // The records read so far are still counted, but the return after the loop keeps them
            // from being extracted.
            run.directoryRead = false;
            run.failure = ArchiveRun::UnexpectedEof;
            break;
        }
        // A missing flag byte reads as 0xFF, so a record cut off there counts as compressed.
        records.push_back(Record{fieldName(file.data() + at, 13), streamU32LE(file, at + 13),
                                 streamU32LE(file, at + 17), (byteAt(file, at + 21) & 0xFF) != 0});
    }
    run.records = records.size();
    if (!run.directoryRead) return run;

    for (const Record& record : records) {
        run.printed += "Extracting \"" + record.name + "\"\n";
        if (!plainName(record.name)) {
            run.failure = ArchiveRun::CannotCreateFile;
            return run;
        }
        std::string& output = run.files[record.name];
        output.clear();
        // The sum is taken in 64 bits so that it cannot wrap. An empty record may point past the
        // end, and a failing one has already left its empty file.
        if (std::uint64_t{record.offset} + record.size > file.size()) {
            if (record.size != 0) {
                run.failure = ArchiveRun::UnexpectedEof;
                return run;
            }
        }
        // Clamped so that an empty record with a far offset still gives a pointer within the file
        // or just at its end.
        const std::uint8_t* block = file.data() + std::min<std::uint64_t>(record.offset, file.size());
        if (!record.compressed) {
            output.assign(reinterpret_cast<const char*>(block), record.size);
            continue;
        }
        const LzssResult decoded = decodeLzss(record.size == 0 ? file.data() : block, record.size);
        // Stored before the status is looked at, because the bytes decoded ahead of a failure
        // remain in the output file.
        if (decoded.length != 0) output.assign(reinterpret_cast<const char*>(decoded.bytes.get()), decoded.length);
        if (decoded.status != LzssStatus::Complete) {
            run.failure = ArchiveRun::UnexpectedEof;
            return run;
        }
    }
    return run;
}
