// Container::readInto: the bytes read() gives, decoded into the caller's
// memory of exactly the declared size and not a byte past it, with the
// problems read() gives and Invalid for too little room.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "restool/restool.h"
#include "support/resource_fixtures.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;
using restool::Container;
using restool::ProblemKind;

namespace {

constexpr std::size_t kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA5;

// Words picked by a simple generator: literals and references of every
// length and distance, so the decoders' fast loops and their careful ends
// both run.
std::vector<std::uint8_t> wordy(std::size_t size, std::uint32_t seed) {
    static const char* const kWords[] = {"entry ", "packed ", "a ", "window ", "ring ", "\n", "ZZZZZZZZ", "0123"};
    std::vector<std::uint8_t> bytes;
    std::uint32_t state = seed;
    while (bytes.size() < size) {
        state = state * 1103515245 + 12345;
        const char* word = kWords[(state >> 16) % 8];
        if ((state >> 8) % 5 == 0) bytes.push_back(static_cast<std::uint8_t>(state >> 24));
        for (; *word != 0 && bytes.size() < size; ++word) bytes.push_back(static_cast<std::uint8_t>(*word));
    }
    return bytes;
}

// Every entry read into room of exactly its declared size, followed by
// guard bytes that must come back untouched, against read().
void expectReadIntoEqualsRead(const Container& container) {
    for (std::size_t i = 0; i < container.entries().size(); ++i) {
        const restool::Entry& entry = container.entries()[i];
        SCOPED_TRACE(entry.name);
        const restool::Result<std::vector<std::uint8_t>> read = container.read(i);
        ASSERT_TRUE(read.ok()) << read.problem().text();
        std::vector<std::uint8_t> room(static_cast<std::size_t>(entry.size) + kGuard, kGuardByte);
        const restool::Result<std::size_t> written =
            container.readInto(i, std::span<std::uint8_t>(room.data(), static_cast<std::size_t>(entry.size)));
        ASSERT_TRUE(written.ok()) << written.problem().text();
        ASSERT_EQ(*written, read->size());
        EXPECT_TRUE(std::equal(read->begin(), read->end(), room.begin()));
        EXPECT_EQ(std::vector<std::uint8_t>(room.end() - kGuard, room.end()),
                  std::vector<std::uint8_t>(kGuard, kGuardByte));
    }
}

TEST(LibraryReadInto, EveryEntryAsReadGivesItIntoExactRoom) {
    for (const char* name : {"sample.res", "sample.arc", "volume/ONE.RES", "volume/TWO.RES"}) {
        SCOPED_TRACE(name);
        const restool::Result<Container> opened = Container::open(std::string(SAMPLES_DIR) + "/" + name);
        ASSERT_TRUE(opened.ok());
        expectReadIntoEqualsRead(*opened);
    }
    // Packed and LZSS entries of sizes round the decoders' group and window
    // sizes, built by create.
    for (const char* output : {"built.res", "built.arc"}) {
        SCOPED_TRACE(output);
        ScratchDir dir;
        restool::CreateOptions options;
        options.output = (dir / output).string();
        std::uint32_t seed = 1;
        for (const std::size_t size : {1u, 17u, 4095u, 4097u, 9001u, 30011u}) {
            std::string name = std::to_string(size);
            name.insert(name.begin(), 'E');
            options.entries.push_back({name, wordy(size, seed++)});
        }
        restool::Events events;
        const restool::Result<restool::EditOutcome> done = restool::create(options, events);
        ASSERT_TRUE(done.ok());
        ASSERT_EQ(done->status, 0);
        const restool::Result<Container> opened = Container::open(options.output);
        ASSERT_TRUE(opened.ok());
        std::size_t coded = 0;
        for (const restool::Entry& entry : opened->entries()) coded += entry.method != restool::Method::Stored;
        EXPECT_GE(coded, 4u);
        expectReadIntoEqualsRead(*opened);
    }
}

TEST(LibraryReadInto, ProblemsAsReadGivesThemAndTooLittleRoom) {
    Bytes damaged = workedExamplePackedBlock();
    damaged.back() ^= 1;  // its checksum
    const Bytes badPacked =
        resourceFile({{"ABC.BIN", damaged, std::nullopt, 30, std::nullopt},
                      {"HUGE.BIN", workedExamplePackedBlock(), std::nullopt, 0x7FFFFFFF, std::nullopt}});
    const restool::Result<Container> bad = Container::fromBytes(badPacked, std::nullopt, "bad.res");
    const restool::Result<Container> good = Container::open(std::string(SAMPLES_DIR) + "/sample.arc");
    ASSERT_TRUE(bad.ok());
    ASSERT_TRUE(good.ok());
    const std::size_t lzss = 1;  // sample.arc's compressed entry
    ASSERT_EQ(good->entries()[lzss].method, restool::Method::Lzss);
    std::vector<std::uint8_t> room(1 << 16);
    const std::size_t lzssSize = static_cast<std::size_t>(good->entries()[lzss].size);
    struct Case {
        const char* what;
        const Container& container;
        std::size_t index;
        std::size_t room;
        ProblemKind kind;
        std::string text;
    };
    const std::vector<Case> cases{
        {"a checksum error", *bad, 0, room.size(), ProblemKind::Damaged, "bad.res: entry 1 'ABC.BIN': checksum error"},
        {"a size the stored data cannot give, with no room", *bad, 1, 0, ProblemKind::Damaged,
         "bad.res: entry 2 'HUGE.BIN': declared size too large for the stored data"},
        {"no such entry", *bad, 2, room.size(), ProblemKind::Invalid, "bad.res: no entry 2"},
        {"one byte short", *good, lzss, lzssSize - 1, ProblemKind::Invalid,
         good->path() + ": entry 2 'ROOMS.TXT': " + std::to_string(lzssSize - 1) + " bytes of room for " +
             std::to_string(lzssSize)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const restool::Result<std::size_t> written =
            c.container.readInto(c.index, std::span<std::uint8_t>(room.data(), c.room));
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.problem().kind, c.kind) << restool::problemKindName(written.problem().kind);
        EXPECT_EQ(written.problem().text(), c.text);
        if (c.kind == ProblemKind::Damaged) {
            const restool::Result<std::vector<std::uint8_t>> read = c.container.read(c.index);
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.problem().text(), c.text);
        }
    }
}

}  // namespace
