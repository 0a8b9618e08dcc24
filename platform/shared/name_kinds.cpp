// The words for what stands at a name that is not to be replaced, alike on
// both sides.
#include "platform/atomic_file.h"

namespace platform {

const char* describeKind(NameKind kind) {
    switch (kind) {
    case NameKind::Nothing:
    case NameKind::RegularFile: return "";
    case NameKind::Directory: return "a directory";
    case NameKind::CharacterDevice: return "a character device";
    case NameKind::BlockDevice: return "a block device";
    case NameKind::Fifo: return "a FIFO (named pipe)";
    case NameKind::Socket: return "a socket";
    case NameKind::LinkToDirectory: return "a symbolic link to a directory";
    case NameKind::LinkToCharacterDevice: return "a symbolic link to a character device";
    case NameKind::LinkToBlockDevice: return "a symbolic link to a block device";
    case NameKind::LinkToFifo: return "a symbolic link to a FIFO (named pipe)";
    case NameKind::LinkToSocket: return "a symbolic link to a socket";
    case NameKind::Other: return "not a regular file";
    }
    return "not a regular file";
}

}  // namespace platform
