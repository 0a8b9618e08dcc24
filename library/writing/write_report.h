// What `create` and `replace` give back once they have written: one record
// per file in place (restool::WrittenFile, editing.h), for the caller to
// tell. The records are the public ones, so that handing them over
// allocates nothing once the files are in place.
#pragma once

#include "restool/editing.h"

using WrittenFile = restool::WrittenFile;
