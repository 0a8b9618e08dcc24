// What becomes of each entry of a container being extracted, settled in
// entry order before any entry is decoded: whether it is selected, and
// whether a name, an earlier entry of the same name or data shared past the
// decoding bound keeps it from being written.
#pragma once

#include <string>
#include <vector>

#include "container.h"
#include "data_sharing.h"
#include "name_matching.h"

enum class Plan {
    NotSelected,
    Extract,
    NotPlainName,      // reported, not written
    SecondOfItsName,   // an earlier entry has the same name: reported, skipped
    SharedNotDecoded,  // shares data past the bound: reported, not decoded
};

// The plan of every entry of `container`. `toFiles`: the entries become
// files, so that their names must be plain names this system can hold,
// and two that it takes for one name are one too many.
std::vector<Plan> planEntries(const Container& container, NameSelection& selection, const DataSharing& sharing,
                              bool toFiles, bool allowShared);

// Why entry `i`, planned as `plan` (neither NotSelected nor Extract), is not
// written: the reason as told after its label.
std::string reasonNotWritten(Plan plan, const Container& container, const DataSharing& sharing, std::size_t i);
