// What decoding an entry found: the one list of outcomes that the library's
// calls, its containers' reading and restool's messages share.
#pragma once

namespace restool {

enum class EntryCondition {
    Ok,
    DataOutsideFile,    // the stored data does not lie wholly inside the file
    SizesInconsistent,  // a packed entry declares fewer bytes than it stores
    SizeImpossible,     // more bytes declared than the stored data could give
    ChecksumError,      // the packed block fails to unpack (checksum or bounds)
    DataEndsEarly,      // the LZSS block ends before its declared length
    OutOfMemory,
};

}  // namespace restool
