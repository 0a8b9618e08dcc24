// Reading a container given on the command line whole into memory: a file,
// a pipe, or standard input for "-". Nothing later depends on seeking.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container.h"

struct InputFile {
    std::string path;  // as given ("-" for standard input)
    std::vector<std::uint8_t> bytes;
};

// The whole file, or none with `error` set to the reason.
std::optional<InputFile> readInputFile(const std::string& path, std::string& error);

// A container read from an input file: its bytes and what the reader found.
struct OpenedContainer {
    InputFile input;
    Container container;
};

// Reads `path` whole and as `format` (detected from its content when none).
// On failure none, with `error` set to the reason.
std::optional<OpenedContainer> openContainer(const std::string& path,
                                             std::optional<ContainerFormat> format,
                                             std::string& error);
