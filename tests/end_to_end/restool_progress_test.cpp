// restool's progress line on a real terminal (a pseudo-terminal the test
// holds): it is cleared before any other line is printed, on standard
// output or standard error, and --no-progress turns it off.
//
// The line shows only after a second of work. The test makes sure the work
// lasts that long without timing anything: the program writes more than a
// terminal holds, so it waits, blocked, until the test starts reading, a
// second and a half after the start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/restool_test_support.h"

namespace fs = std::filesystem;

namespace {

struct TerminalRun {
    std::string screen;  // everything written to the terminal, in order
    int status = -1;
};

// Runs restool in `dir` with standard output and standard error on one
// pseudo-terminal of `columns` columns, raw (a newline stays a newline),
// and reads it only after 1.2 seconds.
TerminalRun runOnTerminal(const fs::path& dir, const std::vector<std::string>& arguments, unsigned short columns) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
    const std::string slavePath = ptsname(master);
    const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) throw std::runtime_error("cannot open " + slavePath);
    termios mode{};
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    const winsize size{24, columns, 0, 0};
    ioctl(slave, TIOCSWINSZ, &size);

    std::vector<std::string> argvStrings{RESTOOL_PATH};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argvStrings) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        close(master);
        close(slave);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(slave);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    TerminalRun run;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(master, chunk, sizeof chunk);
        if (got <= 0) break;  // EIO once the program has closed its side
        run.screen.append(chunk, static_cast<std::size_t>(got));
    }
    close(master);
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    return run;
}

struct Screen {
    std::string rest;  // the screen without the progress lines and their clearing
    std::size_t progressLines = 0;
    std::string wrong;  // the first progress line that is not as it should be, if any
};

// Takes every progress line out of `screen`, together with what clears
// it: a carriage return, as many spaces as the line has characters, a
// carriage return. Lines for people never hold a carriage return (it is
// shown escaped), so one ends the text of a progress line, which starts
// where the last line or clearing ended. Each must be `line` (digits
// standing for "#"), cut to `columns` - 1 characters.
Screen withoutProgress(const std::string& screen, const std::string& line, std::size_t columns) {
    const auto fits = [&](const std::string& shown) {
        if (shown.size() >= columns) return false;
        std::size_t at = 0;
        for (const char c : line) {
            if (at == shown.size()) return shown.size() == columns - 1;
            if (c == '#') {
                if (!std::isdigit(static_cast<unsigned char>(shown[at]))) return false;
                while (at < shown.size() && std::isdigit(static_cast<unsigned char>(shown[at]))) ++at;
            } else if (shown[at++] != c) {
                return false;
            }
        }
        return at == shown.size();
    };
    Screen result;
    std::size_t lineStart = 0;  // where the text since the last newline or clearing starts
    std::size_t kept = 0;       // the screen up to here is in `rest`
    for (std::size_t at = 0; at < screen.size(); ++at) {
        if (screen[at] == '\n') lineStart = at + 1;
        if (screen[at] != '\r') continue;
        const std::string shown = screen.substr(lineStart, at - lineStart);
        std::string clearing(shown.size() + 2, ' ');
        clearing.front() = clearing.back() = '\r';
        if (screen.compare(at, clearing.size(), clearing) != 0 || !fits(shown)) {
            if (result.wrong.empty()) result.wrong = screen.substr(lineStart, at + 40 - lineStart);
            continue;
        }
        ++result.progressLines;
        result.rest += screen.substr(kept, lineStart - kept);
        at += clearing.size() - 1;
        kept = lineStart = at + 1;
    }
    result.rest += screen.substr(kept);
    return result;
}

// E0000, E0001, ... (built up in place: g++ 12 warns wrongly on the
// concatenation of temporaries here).
std::string entryName(unsigned number) {
    std::string name("E");
    const std::string digits = std::to_string(number);
    name.append(4 - digits.size(), '0');
    name += digits;
    return name;
}

TEST(RestoolProgress, TheLineIsClearedBeforeAnyOtherLine) {
    SKIP_ON_WINDOWS(
        "a pseudo-terminal: the case starts the program itself on a Unix terminal, which a Windows console is not");
    const int probe = posix_openpt(O_RDWR | O_NOCTTY);
    if (probe < 0) GTEST_SKIP() << "no pseudo-terminal here";
    close(probe);
    // 4000 entries: extract writes a line of over 200 bytes for each into
    // a long directory name, test reports each one as damaged.
    const unsigned count = 4000;
    std::vector<FixtureEntry> good;
    std::vector<FixtureEntry> damaged;
    for (unsigned i = 0; i < count; ++i) {
        good.push_back(plainEntry(entryName(i), bytesOf("x")));
        damaged.push_back({entryName(i), bytesOf("x"), std::nullopt, std::nullopt, 0xFFFFFF00u});
    }
    const std::string directory(200, 'd');
    std::string lines;
    std::string reports;
    for (unsigned i = 0; i < count; ++i) {
        lines += directory;
        lines += '/';
        lines += entryName(i);
        lines += ": 1 bytes\n";
        reports += "restool: in\\x1b[2J.res: entry " + std::to_string(i + 1) + " '";
        reports += entryName(i);
        reports += "': data outside the file\n";
    }
    const struct {
        const char* what;
        Bytes container;
        std::vector<std::string> arguments;
        unsigned short columns;
        std::string progress;  // the progress line, "#" for a number
        std::string rest;      // the screen without the progress lines
        bool shown;
        int status;
    } cases[] = {
        {"extract, lines on standard output",
         resourceFile(good),
         {"extract", "-j", "1", "-d", directory, "in.res"},
         200,
         "restool: extracting in.res: #/4000 entries",
         lines,
         true,
         0},
        {"test, messages on standard error; the container's name escaped",
         resourceFile(damaged),
         {"test", "-q", "-j", "1", "in\x1b[2J.res"},
         200,
         "restool: testing in\\x1b[2J.res: #/4000 entries",
         reports,
         true,
         1},
        {"a narrow terminal: the line is cut to fit",
         resourceFile(good),
         {"extract", "-j", "1", "-d", directory, "in.res"},
         20,
         "restool: extracting in.res: #/4000 entries",
         lines,
         true,
         0},
        {"--no-progress",
         resourceFile(good),
         {"extract", "--no-progress", "-j", "1", "-d", directory, "in.res"},
         200,
         "",
         lines,
         false,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / c.arguments.back(), c.container);
        const TerminalRun run = runOnTerminal(dir.path(), c.arguments, c.columns);
        EXPECT_EQ(run.status, c.status);
        const Screen screen = withoutProgress(run.screen, c.progress, c.columns);
        EXPECT_EQ(screen.wrong, "");
        EXPECT_EQ(screen.progressLines > 0, c.shown);
        EXPECT_TRUE(screen.rest == c.rest) << "the screen is not the lines alone: "
                                           << screen.rest.substr(0, std::min<std::size_t>(screen.rest.size(), 600));
    }
}

}  // namespace
