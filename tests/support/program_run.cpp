#include "program_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The launcher and the Windows build, from the environment; empty when the
// programs run as themselves.
struct Launcher {
    std::string program;
    fs::path windowsBuild;
};

const Launcher& launcher() {
    static const Launcher configured = [] {
        const char* program = std::getenv("PROGRAM_LAUNCHER");
        const char* windowsBuild = std::getenv("WINDOWS_BUILD_DIR");
        if (program == nullptr || *program == '\0') return Launcher{};
        if (windowsBuild == nullptr || *windowsBuild == '\0') {
            throw std::runtime_error("PROGRAM_LAUNCHER is set but WINDOWS_BUILD_DIR is not");
        }
        return Launcher{program, windowsBuild};
    }();
    return configured;
}

// The .exe that stands for `program` under the launcher, or an empty path
// for a program from outside this build.
fs::path windowsProgramFor(const std::string& program) {
    const std::string buildPrefix = std::string(TEST_BUILD_DIR) + "/";
    if (program.compare(0, buildPrefix.size(), buildPrefix) != 0) return {};
    fs::path exe = launcher().windowsBuild / (program.substr(buildPrefix.size()) + ".exe");
    if (!fs::is_regular_file(exe)) throw std::runtime_error("no Windows build of " + program + ": " + exe.string());
    return exe;
}

// The command line that runs `program`: itself, or launcher and .exe.
std::vector<std::string> launchCommand(const std::string& program) {
    if (!programsRunUnderLauncher()) return {program};
    const fs::path exe = windowsProgramFor(program);
    if (exe.empty()) return {program};
    return {launcher().program, exe.string()};
}

// Text a Windows program printed, with the '\' of each separator of a
// path as '/' (RunOptions::separatorsAsPrinted).
std::string slashSeparators(const std::string& printed) {
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    std::string text;
    for (std::size_t i = 0; i < printed.size(); ++i) {
        if (printed[i] != '\\') {
            text += printed[i];
        } else if (i + 1 < printed.size() && printed[i + 1] == '\\') {
            text += "\\\\";
            ++i;
        } else if (i + 3 < printed.size() && printed[i + 1] == 'x' && hex(printed[i + 2]) && hex(printed[i + 3])) {
            text += printed.substr(i, 4);
            i += 3;
        } else {
            text += '/';
        }
    }
    return text;
}

}  // namespace

bool programsRunUnderLauncher() { return !launcher().program.empty(); }

std::string programNameSeenBy(const std::string& program) {
    const std::vector<std::string> command = launchCommand(program);
    if (command.size() == 1) return program;
    // wine shows the Unix root as drive Z: and separates with backslashes.
    std::string name = "Z:" + command[1];
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::string programForShell(const std::string& program) {
    const std::vector<std::string> command = launchCommand(program);
    if (command.size() == 1) return program;
    // One script per program for the whole test process, removed at its end.
    static const ScratchDir scripts;
    const fs::path script = scripts / fs::path(command[1]).filename().string();
    if (!fs::exists(script)) {
        writeFile(script, bytesOf("#!/bin/sh\nexec '" + command[0] + "' '" + command[1] + "' \"$@\"\n"));
        fs::permissions(script, fs::perms::owner_all);
    }
    return script.string();
}

std::string systemErrorText(SystemError error) {
    if (!programsRunUnderLauncher()) return "No such file or directory";
    switch (error) {
    case SystemError::FileNotFound: return "File not found";
    case SystemError::PathNotFound: return "Path not found";
    }
    throw std::logic_error("unknown system error");
}

void PrintTo(const TreeNode& node, std::ostream* out) {
    switch (node.kind) {
    case TreeNode::Kind::File: *out << testing::PrintToString(node.content); break;
    case TreeNode::Kind::Directory: *out << "<dir>"; break;
    case TreeNode::Kind::Link: *out << "-> " << node.content; break;
    case TreeNode::Kind::Other: *out << "<other>"; break;
    }
}

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const fs::path& workingDirectory, const RunOptions& options) {
    // The captured streams live outside the working directory, so that they
    // never show up among the files a program wrote.
    ScratchDir capture;
    const fs::path outPath = capture / "stdout";
    const fs::path errPath = capture / "stderr";

    std::vector<std::string> argvStrings = launchCommand(program);
    if (programsRunUnderLauncher()) {
        // A case that preloads an ELF library, or hands a program of this
        // build to another program (a shell), would not test the Windows
        // program: it fails here until it is listed among the Windows skips.
        for (const auto& variable : options.environment) {
            if (variable.first == "LD_PRELOAD") throw std::runtime_error("LD_PRELOAD under the launcher");
        }
        const std::string buildPrefix = std::string(TEST_BUILD_DIR) + "/";
        for (const std::string& argument : arguments) {
            if (argument.compare(0, buildPrefix.size(), buildPrefix) == 0) {
                throw std::runtime_error("a program of this build as an argument under the launcher: " + argument);
            }
        }
    }
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argvStrings) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int inputPipe[2] = {-1, -1};
    if (options.standardInput && pipe(inputPipe) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (options.standardInput) close(inputPipe[1]);
        const int in = options.standardInput ? inputPipe[0] : open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(workingDirectory.c_str()) != 0) {
            _exit(127);
        }
        if (options.addressSpaceLimit != 0) {
            const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
        }
        if (options.stackLimit != 0) {
            const rlimit limit{options.stackLimit, options.stackLimit};
            if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(127);
        }
        for (const auto& [name, value] : options.environment) {
            if (setenv(name.c_str(), value.c_str(), 1) != 0) _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (options.standardInput) {
        // The program may stop reading early; a write that finds the pipe
        // closed must not end the test.
        close(inputPipe[0]);
        const Bytes& input = *options.standardInput;
        const auto oldHandler = signal(SIGPIPE, SIG_IGN);
        std::size_t sent = 0;
        while (sent < input.size()) {
            const ssize_t n = write(inputPipe[1], input.data() + sent, input.size() - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        close(inputPipe[1]);
        signal(SIGPIPE, oldHandler);
    }
    int waitStatus = 0;
    if (waitpid(child, &waitStatus, 0) != child) throw std::runtime_error("waitpid failed");

    ProgramResult result;
    result.out = text(readFile(outPath));
    result.err = text(readFile(errPath));
    // Only restool shows paths so; the extractors print theirs as they
    // build them.
    const bool showsSeparators = fs::path(program).filename() == "restool";
    if (argvStrings.size() > arguments.size() + 1 && showsSeparators && !options.separatorsAsPrinted) {
        // Entries' bytes on standard output stay as they are.
        const bool bytesOut = std::find(arguments.begin(), arguments.end(), "--stdout") != arguments.end() ||
                              std::find(arguments.begin(), arguments.end(), "cat") != arguments.end();
        if (!bytesOut) result.out = slashSeparators(result.out);
        result.err = slashSeparators(result.err);
    }
    result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    result.signal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
    return result;
}

bool builtWithAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

std::map<std::string, unsigned> readCallCounts(const std::filesystem::path& path) {
    std::map<std::string, unsigned> counts;
    std::istringstream in(text(readFile(path)));
    std::string kind;
    unsigned count = 0;
    while (in >> kind >> count) counts[kind] = count;
    return counts;
}
