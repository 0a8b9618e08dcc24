// restool create and replace packing on several threads: with -j 4 (and the
// default, one per core) the container written, what the run prints and its
// status are those of -j 1. The largest entry comes first, so that the
// threads finish out of entry order, and each case packs more than 64 KiB
// in all, below which one thread packs everything.
#include <gtest/gtest.h>

#include "support/packer_inputs.h"
#include "support/restool_test_support.h"

namespace {

TEST(RestoolPackingJobs, SameContainerOnAnyNumberOfThreads) {
    const Files inputs{{"BIG.TXT", text(packerInput("text", 48000, 3))},
                       {"MOTIF.BIN", text(packerInput("pattern", 20000, 4))},
                       {"RUNS.BIN", text(packerInput("runs", 12000, 5))},
                       {"NOISE.BIN", text(packerInput("random", 3000, 6))},
                       {"base.res", text(workedResourceFile())}};
    struct Case {
        const char* what;
        std::vector<std::string> arguments;  // -j is added after the command
    };
    const Case cases[] = {
        {"create an archive", {"create", "new.arc", "BIG.TXT", "MOTIF.BIN", "RUNS.BIN", "NOISE.BIN"}},
        {"create a resource file", {"create", "new.res", "BIG.TXT", "MOTIF.BIN", "RUNS.BIN", "NOISE.BIN"}},
        {"replace and add", {"replace", "base.res", "XYZ.TXT=BIG.TXT", "--add", "MOTIF.BIN", "--add", "RUNS.BIN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, ProgramResult>> runs;
        std::vector<Files> trees;
        for (const std::vector<std::string>& jobs : {std::vector<std::string>{"-j", "1"}, {"-j", "4"}, {}}) {
            ScratchDir dir;
            writeTree(dir.path(), inputs);
            std::vector<std::string> arguments{c.arguments.front()};
            arguments.insert(arguments.end(), jobs.begin(), jobs.end());
            arguments.insert(arguments.end(), c.arguments.begin() + 1, c.arguments.end());
            runs.emplace_back(jobs.empty() ? "default" : jobs.back(), runRestool(dir.path(), arguments));
            trees.push_back(snapshot(dir.path()));
        }
        const ProgramResult& serial = runs.front().second;
        EXPECT_EQ(serial.status, 0) << serial.err;
        EXPECT_NE(trees.front(), inputs);  // a container was written
        for (std::size_t i = 1; i < runs.size(); ++i) {
            SCOPED_TRACE("jobs " + runs[i].first);
            EXPECT_EQ(runs[i].second.out, serial.out);
            EXPECT_EQ(runs[i].second.err, serial.err);
            EXPECT_EQ(runs[i].second.status, serial.status);
            EXPECT_TRUE(trees[i] == trees.front());  // no dump of the containers on a failure
        }
    }
}

}  // namespace
