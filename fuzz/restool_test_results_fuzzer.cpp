// restool's `test` on containers whose damaged entries stand among good
// ones: the result of every entry, in the JSON document and in the messages
// on standard error, must be the one a reference gives that entry on its
// own (entry_outcomes.h: the layout read directly, the plain decoders, the
// coders' bounds as documented), on one thread and on several. Entries of a
// megabyte and more (kind 6) close a batch of work each, so that on several
// threads the entries are decoded in batches side by side: a result handed
// to the wrong entry, or an entry left undecoded at a batch's edge, shows.
//
// With --exclude, the entries left out are neither shown nor decoded, and
// the others keep their numbers in the whole table: the results are handed
// over through the selection as well.
//
// Input: a settings byte (bit 0: an archive, else a resource file; bits
// 1-2: 2, 3, 4 or 8 threads; bit 3: --allow-shared; bit 4: --exclude
// 'E*D.BIN', D the digit of bits 5-7), then the entries as
// damaged_containers.h reads them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "damaged_containers.h"
#include "entry_outcomes.h"
#include "fuzz_support.h"
#include "test_command_check.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxEntries = 48;

ScratchDir& scratch() {
    static ScratchDir area(kFuzzScratchPrefix);
    return area;
}

// What test's findings say here.
const TestCheckWords kTestWords{"each entry's result is the one it has on its own",
                                "test tells each failed or sharing entry on standard error, in entry order"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputCursor input(data, size);
    const std::uint8_t settings = input.byte();
    const ContainerFormat format = (settings & 1) ? ContainerFormat::Archive : ContainerFormat::Resource;
    const unsigned threads[] = {2, 3, 4, 8};
    const unsigned jobs = threads[(settings >> 1) & 3];
    const bool allowShared = settings & 8;
    const char digit = static_cast<char>('0' + (settings >> 5));
    const std::optional<std::string> exclusion =
        (settings & 16) ? std::optional<std::string>(std::string("E*") + digit + ".BIN") : std::nullopt;
    const DamagedContainer container = damagedContainer(input, format, kMaxEntries, false);
    std::optional<ExpectedContainer> expected = expectedEntries(format, container.file, allowShared);
    require(expected.has_value(), "a forged container's table fits");
    // The names are E1.BIN, E2.BIN, ...: the pattern leaves out those
    // whose number ends in the digit.
    if (exclusion)
        for (ExpectedEntry& entry : expected->entries)
            entry.shown = !entry.table.name.ends_with(std::string(1, digit) + ".BIN");

    ScratchDir& area = scratch();
    area.clear();
    const fs::path path = area / "c.bin";
    writeFile(path, container.file);
    for (const unsigned j : {1u, jobs})
        requireTestAsExpected(path.string(), format, j, allowShared, exclusion, *expected, kTestWords);
    return 0;
}
