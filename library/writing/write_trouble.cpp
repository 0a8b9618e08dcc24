#include "write_trouble.h"

#include "platform/system_error.h"

namespace {

using platform::WriteStep;

// A step that takes descriptors or room: creating the temporary file,
// writing it, or giving it its name (a directory entry takes room too).
bool creatingOrWriting(const WriteOutcome& outcome) {
    return outcome.step == WriteStep::CreateTemporary || outcome.step == WriteStep::Write ||
           outcome.step == WriteStep::MoveUnlessTaken || outcome.step == WriteStep::MoveOverExisting;
}

}  // namespace

bool wantOfResources(const WriteOutcome& outcome) {
    return creatingOrWriting(outcome) &&
           (platform::isOutOfDescriptors(outcome.error) || platform::isDiskFull(outcome.error));
}

bool diskFull(const WriteOutcome& outcome) { return creatingOrWriting(outcome) && platform::isDiskFull(outcome.error); }

bool folderRefuses(const WriteOutcome& outcome) {
    return outcome.step == WriteStep::CreateTemporary && platform::isRefused(outcome.error);
}
