#include "extraction_plan.h"

#include <set>

#include "entry_names.h"
#include "names.h"
#include "platform/file_names.h"

std::vector<Plan> planEntries(const Container& container, NameSelection& selection, const DataSharing& sharing,
                              bool toFiles, bool allowShared) {
    const std::vector<ContainerEntry>& entries = container.entries;
    std::vector<Plan> plans(entries.size(), Plan::NotSelected);
    std::set<std::string> names;  // of the entries to be written as files
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!selection.selects(entries[i].name)) continue;
        if (toFiles && (!isPlainFileName(entries[i].name) || platform::nameThisSystemCannotHold(entries[i].name)))
            plans[i] = Plan::NotPlainName;
        else if (toFiles && !names.insert(platform::nameAsThisSystemCompares(entries[i].name)).second)
            plans[i] = Plan::SecondOfItsName;
        else if (sharing.beyondBound && !allowShared && sharing.sharesWith[i])
            plans[i] = Plan::SharedNotDecoded;
        else
            plans[i] = Plan::Extract;
    }
    return plans;
}

std::string reasonNotWritten(Plan plan, const Container& container, const DataSharing& sharing, std::size_t i) {
    switch (plan) {
    case Plan::NotPlainName: return "not a plain file name, not extracted";
    case Plan::SecondOfItsName: return "a second entry of this name, skipped";
    case Plan::SharedNotDecoded: {
        const std::size_t first = *sharing.sharesWith[i];
        return "shares its stored data with " + entryLabel(first, container.entries[first].name) +
               ", not decoded (--allow-shared decodes it)";
    }
    case Plan::NotSelected:
    case Plan::Extract: break;
    }
    return {};
}
