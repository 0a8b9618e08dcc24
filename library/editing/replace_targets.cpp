#include "replace_targets.h"

#include <algorithm>

#include "entry_decoding.h"
#include "names.h"
#include "opened_container.h"
#include "platform/path_text.h"
#include "rebuild_run.h"
#include "volume_set_replace.h"

std::optional<std::size_t> Target::entryNamed(const std::string& name) const {
    const std::string folded = foldNameCase(name);
    for (std::size_t i = 0; i < blueprint.entries.size(); ++i)
        if (foldNameCase(blueprint.entries[i].name) == folded) return i;
    return std::nullopt;
}

namespace {

// True when the entry `entry` holds exactly the bytes of `data`: a kept
// block that decodes to them, or fresh data equal to them.
bool holdsTheBytes(const NewEntry& entry, ByteView data) {
    if (!entry.kept) return std::ranges::equal(entry.bytes, data);
    if (entry.bytes.size() > 0xFFFFFFFF || data.size() != entry.kept->size) return false;
    ContainerEntry stored;
    stored.size = entry.kept->size;
    stored.storedSize = static_cast<std::uint32_t>(entry.bytes.size());
    stored.method = entry.kept->method;
    const DecodedEntry decoded = decodeEntry(entry.bytes, stored);
    return decoded.result == EntryResult::Ok && std::ranges::equal(decoded.bytes, data);
}

// Replaces `name` in every entry target that holds it; false when one
// could not be read. `holders` counts them.
bool replaceEverywhere(Targets& targets, const std::string& name, const std::string& path, std::size_t& holders,
                       Reporter& report) {
    holders = 0;
    for (std::size_t i = 0; i < targets.all.size(); ++i) {
        if (!targets.holdsEntries(i)) continue;
        const std::optional<std::size_t> at = targets.all[i].entryNamed(name);
        if (!at) continue;
        ++holders;
        if (!replaceEntry(targets.all[i], *at, path, report)) return false;
    }
    return true;
}

bool addTo(Target& into, const std::string& path, Reporter& report) {
    if (!addFile(into.blueprint, path, report)) return false;
    into.added.push_back(into.blueprint.entries.back().name);
    into.touched = true;
    return true;
}

// Removes every entry of `name` in any letter case from the targets that
// hold it: a name the index lists from the index (each listing of it), any
// other from every resource file. False, reported, when none holds it.
bool removeEverywhere(Targets& targets, const std::string& name, Reporter& report) {
    std::vector<std::size_t> holders;
    if (targets.index && targets.all[*targets.index].entryNamed(name)) {
        holders.push_back(*targets.index);
    } else {
        for (std::size_t i = 0; i < targets.all.size(); ++i)
            if (targets.holdsEntries(i) && targets.all[i].entryNamed(name)) holders.push_back(i);
    }
    if (holders.empty()) {
        report.failed(targets.container,  // as an unknown NAME everywhere: 1
                      "no entry '" + name + "' to remove" + (looksLikePair(name) ? kPairsTakeNoOption : ""));
        return false;
    }
    for (const std::size_t i : holders) {
        Target& target = targets.all[i];
        for (std::optional<std::size_t> at; (at = target.entryNamed(name));) {
            target.removed.push_back(target.blueprint.entries[*at].name);
            target.blueprint.entries.erase(target.blueprint.entries.begin() + static_cast<std::ptrdiff_t>(*at));
        }
        target.touched = true;
    }
    return true;
}

}  // namespace

bool replaceEntry(Target& target, std::size_t at, const std::string& path, Reporter& report,
                  platform::Opening opening) {
    NewEntry& entry = target.blueprint.entries[at];
    Result<InputFile> input = readWholeFile(path, kLargestEntryData, opening);
    if (!input) {
        report.unusable(path, input.reason());
        return false;
    }
    if (holdsTheBytes(entry, ByteView(input->bytes))) return true;
    Result<NewEntry> fresh = entryFromFile(entry.name, path, opening);
    if (!fresh) {
        report.unusable(path, fresh.reason());
        return false;
    }
    fresh->keptRecord = std::move(entry.keptRecord);
    entry = std::move(*fresh);
    target.replaced.insert(entry.name);
    target.touched = true;
    return true;
}

bool applyChanges(Targets& targets, const restool::ReplaceOptions& options, Reporter& report,
                  std::vector<std::string>& unused) {
    if (!options.fromDirectory.empty() && !replaceFromDirectory(targets, options.fromDirectory, report, unused))
        return false;
    for (const std::string& replacement : options.replacements) {
        const std::size_t equals = replacement.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == replacement.size()) {
            report.unusable(replacement, "not of the form NAME=FILE");
            return false;
        }
        const std::string name = replacement.substr(0, equals);
        std::size_t holders = 0;
        if (!replaceEverywhere(targets, name, replacement.substr(equals + 1), holders, report)) return false;
        if (holders == 0) {
            report.failed(targets.container, "no entry '" + name + "' to replace");  // as an unknown NAME everywhere: 1
            return false;
        }
    }
    for (const std::string& path : options.updates) {
        std::size_t holders = 0;
        if (!replaceEverywhere(targets, platform::fileNameInPath(path), path, holders, report)) return false;
        if (holders != 0) continue;
        if (targets.index && targets.addTarget == *targets.index) {
            report.unusable(targets.container, "no entry '" + platform::fileNameInPath(path) +
                                                   "' in the resource files it lists; --into FILE names the one "
                                                   "to add it to");
            return false;
        }
        if (!addTo(targets.all[targets.addTarget], path, report)) return false;
    }
    for (const std::string& name : options.removals)
        if (!removeEverywhere(targets, name, report)) return false;
    for (std::size_t k = 0; k < options.additions.size(); ++k) {
        const std::string& path = options.additions[k];
        if (looksLikePair(path)) {
            report.unusable(path, std::string("--add takes a FILE") + kPairsTakeNoOption);
            return false;
        }
        const bool listed = k < targets.listedAdditions.size() && targets.listedAdditions[k];
        if (!addTo(targets.all[listed ? targets.index.value_or(0) : targets.addTarget], path, report)) return false;
    }
    return true;
}
