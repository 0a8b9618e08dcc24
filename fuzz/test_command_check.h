// restool's `test` run in-process on a resource file or an archive and held
// against what the reference gives each entry on its own (entry_outcomes.h):
// the one check of the targets that fuzz `test`.
#pragma once

#include <optional>
#include <string>

#include "container.h"
#include "entry_outcomes.h"

// What a target's findings say when an entry's result, or what test printed
// on standard error, is not the reference's.
struct TestCheckWords {
    const char* results;
    const char* messages;
};

// `test --json` of the container at `path` (read as `format`, on `jobs`
// threads, with --allow-shared as asked and `exclusion` as --exclude):
// one JSON document; status 1 exactly when an entry shown failed, in the
// document as well; every entry not left out shown, in table order, with
// its name, declared size and result; the count of failures; and every
// line on standard error.
void requireTestAsExpected(const std::string& path, ContainerFormat format, unsigned jobs, bool allowShared,
                           const std::optional<std::string>& exclusion, const ExpectedContainer& expected,
                           const TestCheckWords& words);
