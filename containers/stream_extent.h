// How far into a stream (a pipe, a device, standard input) the container it
// holds reaches, so that a stream is read no further than that.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "container.h"

// How many bytes of a stream (a pipe, a device, standard input) named
// `fileName` the container in it needs, given its first `soFar.size()`
// bytes: enough to tell its format (16), then as far as the header and
// table of each format it may still be say that its entries' data reaches
// (only that format's with `format`, or with the name vol.cnf). A format's
// table counts while its names look like names (no byte below 0x20 before
// the end of a name), so that an endless stream of zeros or noise is read
// no further than a few bytes. Past what this says, nothing is needed to
// list, test or extract what the stream holds.
std::uint64_t bytesWantedFromStream(const std::string& fileName, ByteView soFar,
                                    std::optional<ContainerFormat> format = std::nullopt);
