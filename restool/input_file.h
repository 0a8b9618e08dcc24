// Reading a container given on the command line whole into memory: a file,
// a pipe, or standard input for "-". Nothing later depends on seeking.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "container.h"

// The allocator of a buffer that reads fill: its bytes are not zeroed first
// (a large container would otherwise cost a pass over memory, and its page
// faults, before the reading starts). Only bytes that were read are ever
// kept in it.
template <typename T>
struct UnzeroedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnzeroedAllocator<U>;
    };
    UnzeroedAllocator() = default;
    template <typename U>
    UnzeroedAllocator(const UnzeroedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }
};

using InputBytes = std::vector<std::uint8_t, UnzeroedAllocator<std::uint8_t>>;

struct InputFile {
    std::string path;  // as given ("-" for standard input)
    InputBytes bytes;
};

// The whole file, or none with `error` set to the reason. A large regular
// file is read by up to `readers` threads, each a stretch of it.
std::optional<InputFile> readInputFile(const std::string& path, std::string& error, unsigned readers = 1);

// A container read from an input file: its bytes and what the reader found.
struct OpenedContainer {
    InputFile input;
    Container container;
};

// Reads `path` whole and as `format` (detected from its content when none).
// On failure none, with `error` set to the reason; `readers` as above.
std::optional<OpenedContainer> openContainer(const std::string& path,
                                             std::optional<ContainerFormat> format,
                                             std::string& error, unsigned readers = 1);
