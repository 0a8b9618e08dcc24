#include "input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "format_detection.h"

std::optional<InputFile> readInputFile(const std::string& path, std::string& error) {
    const bool standardInput = path == "-";
    std::FILE* stream = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return std::nullopt;
    }
    InputFile input{path, {}};
    std::uint8_t chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
        input.bytes.insert(input.bytes.end(), chunk, chunk + got);
    const bool readFailed = std::ferror(stream) != 0;
    const int readErrno = errno;
    if (!standardInput) std::fclose(stream);
    if (readFailed) {
        error = std::string("cannot read: ") + std::strerror(readErrno);
        return std::nullopt;
    }
    return input;
}

std::optional<OpenedContainer> openContainer(const std::string& path,
                                             std::optional<ContainerFormat> format,
                                             std::string& error) {
    std::optional<InputFile> input = readInputFile(path, error);
    if (!input) return std::nullopt;
    const ByteView bytes(input->bytes);
    if (!format) format = detectFormat(path, bytes);
    if (!format) {
        error = "not a resource file, archive or volume index";
        return std::nullopt;
    }
    ContainerRead read = readContainer(*format, bytes);
    if (!read.container) {
        error = std::string("damaged ") + formatDescription(*format) + ": " + read.error;
        return std::nullopt;
    }
    return OpenedContainer{std::move(*input), std::move(*read.container)};
}
