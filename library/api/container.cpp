/*
 * Puts the public Container over the library's own readers and decoders. open() and fromBytes()
 * read a file into an OpenedFile, and containerOf() turns that into a State with public tables
 * built once. Listing calls answer from those tables, while read(), readInto() and check() go back
 * to the internal entry at the same index and decode it on demand. That works only because both
 * tables keep the same order. Failures come back as a Problem or a condition, and memory running
 * out in these calls is caught and told the same way.
 */
#include "restool/container.h"

#include <new>

#include "container_state.h"
#include "entry_decoding.h"
#include "entry_names.h"
#include "format_detection.h"
#include "format_table.h"
#include "names.h"

namespace restool {

// Inverse of internalFormat(); a format added to one enumeration needs a case in both switches, or
// it falls through to Resource.
Format publicFormat(ContainerFormat format) {
    switch (format) {
    case ContainerFormat::Resource: return Format::Resource;
    case ContainerFormat::Archive: return Format::Archive;
    case ContainerFormat::VolumeIndex: return Format::VolumeIndex;
    }
    return Format::Resource;
}

ContainerFormat internalFormat(Format format) {
    switch (format) {
    case Format::Resource: return ContainerFormat::Resource;
    case Format::Archive: return ContainerFormat::Archive;
    case Format::VolumeIndex: return ContainerFormat::VolumeIndex;
    }
    return ContainerFormat::Resource;
}

namespace {

Method publicMethod(EntryMethod method) {
    switch (method) {
    case EntryMethod::Stored: return Method::Stored;
    case EntryMethod::Packed: return Method::Packed;
    case EntryMethod::Lzss: return Method::Lzss;
    }
    return Method::Stored;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// The last return serves values outside the enumerators and counts them as damage.
ProblemKind publicKind(ReadProblem::Kind kind) {
    switch (kind) {
    case ReadProblem::Kind::Damaged: return ProblemKind::Damaged;
    case ReadProblem::Kind::NotFound: return ProblemKind::NotFound;
    case ReadProblem::Kind::System: return ProblemKind::System;
    case ReadProblem::Kind::OutOfMemory: return ProblemKind::OutOfMemory;
    }
    return ProblemKind::Damaged;
}

Problem problemOf(const std::string& file, const ReadProblem& problem) {
    return Problem{publicKind(problem.kind), file, problem.text, problem.systemError, problem.call};
}

// The system's error number and call stay empty here, since a bare text does not carry them
// separately.
Problem problemOf(const std::string& file, const std::string& reason) {
    Problem problem{ProblemKind::Damaged, file, reason, 0, {}};
    // The order matters: the two "cannot open" texts for an absent file also start with "cannot ",
    // so they must be tested before it. "cannot open: Permission denied" becomes System, and a
    // text that matches nothing stays Damaged. "out of memory" has to match in full, not just as a
    // prefix.
    if (reason == "out of memory")
        problem.kind = ProblemKind::OutOfMemory;
    else if (startsWith(reason, "cannot open: No such file") ||
             startsWith(reason, "cannot open: The system cannot find"))
        problem.kind = ProblemKind::NotFound;
    else if (startsWith(reason, "cannot "))
        problem.kind = ProblemKind::System;
    return problem;
}

std::vector<Format> knownFormats() {
    std::vector<Format> formats;
    for (const FormatTraits& row : allFormats()) formats.push_back(publicFormat(row.format));
    return formats;
}

const char* formatKey(Format format) { return ::formatKey(internalFormat(format)); }
const char* formatDescription(Format format) { return ::formatDescription(internalFormat(format)); }
std::optional<Format> formatFromKey(std::string_view key) {
    // The leading :: reaches the library's own function; without it the name would find this one.
    const std::optional<ContainerFormat> format = ::formatFromKey(std::string(key));
    if (!format) return std::nullopt;
    return publicFormat(*format);
}
const char* methodName(Method method) {
    switch (method) {
    case Method::Stored: return ::methodName(EntryMethod::Stored);
    case Method::Packed: return ::methodName(EntryMethod::Packed);
    case Method::Lzss: return ::methodName(EntryMethod::Lzss);
    }
    return "";
}
// Conditions go to the entry result functions as they are, with no switch in between as Format and
// Method have.
const char* conditionText(EntryCondition condition) { return entryResultText(condition); }
const char* conditionKey(EntryCondition condition) { return entryResultKey(condition); }

void endProcessOnUnreadableInput() { installUnreadableInputStop(); }

// For a resource file or archive `entries` is filled and `listed` stays empty; for a volume index
// it is the other way round, with `facts` set as well.
Container containerOf(OpenedFile opened) {
    auto state = std::make_shared<Container::State>();
    if (const auto* container = std::get_if<OpenedContainer>(&opened)) {
        state->entries.reserve(container->container.entries.size());
        for (const ContainerEntry& entry : container->container.entries)
            state->entries.push_back(Entry{entry.name, entry.size, entry.storedSize, publicMethod(entry.method),
                                           entry.offset, entry.dataOutsideFile});
    } else {
        const VolumeIndex& index = std::get<OpenedVolumeIndex>(opened).index;
        state->facts = VolumeIndexFacts{index.packed, index.storedSize, index.size, index.entrySize};
        for (const ::ListedFile& file : index.files) state->listed.push_back(ListedFile{file.name, file.offset});
    }
    // Moved only now, because `container` and `index` above point into `opened`. From here the
    // state owns the input bytes and the internal tables.
    state->opened = std::move(opened);
    return Container(std::move(state));
}

// The lambda's return type is spelled out because a deduced one would copy the string and leave
// the caller a reference to a dead temporary.
const std::string& Container::State::path() const {
    return std::visit([](const auto& file) -> const std::string& { return file.input.path; }, opened);
}

// A view, not a copy: it is valid only while the state lives.
ByteView Container::State::fileBytes() const {
    return std::visit([](const auto& file) { return ByteView(file.input.bytes); }, opened);
}

Result<Container> Container::open(const std::string& path, std::optional<Format> format) {
    // A plain Events ignores messages and lets progress go on, so the result is all the caller
    // hears.
    Events silent;
    return open(path, format, silent);
}

Result<Container> Container::open(const std::string& path, std::optional<Format> format, Events& events) {
    try {
        std::optional<ContainerFormat> wanted;
        if (format) wanted = internalFormat(*format);
        ::Result<OpenedFile, ReadProblem> opened = openContainerFile(path, wanted, events);
        // A ReadProblem brings its own kind, system error and call, so nothing has to be guessed
        // from the text as in the other problemOf().
        if (!opened) return problemOf(path, opened.reason());
        return containerOf(std::move(*opened));
    } catch (const std::bad_alloc&) {
        return Problem{ProblemKind::OutOfMemory, path, "out of memory", 0, {}};
    }
}

Result<Container> Container::fromBytes(std::vector<std::uint8_t> bytes, std::optional<Format> format,
                                       std::string name) {
    try {
        std::optional<ContainerFormat> wanted;
        if (format) wanted = internalFormat(*format);
        InputFile input{name, InputBytes(bytes.begin(), bytes.end())};
        // Swapping with an empty vector gives the caller's buffer back at once, where clear()
        // would keep its capacity. Only the copy in `input` is held while the container is read.
        std::vector<std::uint8_t>().swap(bytes);
        ::Result<AnyContainer> read = readContainerFile(fileNameOf(name), ByteView(input.bytes), wanted, {});
        if (!read) return Problem{ProblemKind::Damaged, name, read.reason(), 0, {}};
        // ::Container is the library's internal type; plain Container would mean this class.
        // `input` is moved only after the reading above has finished with its bytes.
        if (::Container* container = std::get_if<::Container>(&*read))
            return containerOf(OpenedContainer{std::move(input), std::move(*container)});
        return containerOf(OpenedVolumeIndex{std::move(input), std::move(std::get<VolumeIndex>(*read))});
    } catch (const std::bad_alloc&) {
        return Problem{ProblemKind::OutOfMemory, name, "out of memory", 0, {}};
    }
}

Format Container::format() const {
    // container() is null exactly when a volume index is open.
    if (const OpenedContainer* container = state_->container()) return publicFormat(container->container.format);
    return Format::VolumeIndex;
}
const std::string& Container::path() const { return state_->path(); }
std::uint64_t Container::fileSize() const { return state_->fileBytes().size(); }
const std::vector<Entry>& Container::entries() const { return state_->entries; }
const std::vector<ListedFile>& Container::listedFiles() const { return state_->listed; }
const VolumeIndexFacts& Container::volumeIndex() const { return state_->facts; }
// The span points into the state's bytes and must not outlive them.
std::span<const std::uint8_t> Container::bytes() const {
    const ByteView bytes = state_->fileBytes();
    return {bytes.data(), bytes.size()};
}

// Two full passes, so an exact match anywhere beats a case-folded one earlier: with "README" at 0
// and "readme" at 1, "readme" gives 1. Within a pass the lowest index wins among duplicates.
std::optional<std::size_t> Container::find(std::string_view name) const {
    const std::vector<Entry>& all = state_->entries;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].name == name) return i;
    const std::string folded = foldNameCase(std::string(name));
    for (std::size_t i = 0; i < all.size(); ++i)
        if (foldNameCase(all[i].name) == folded) return i;
    return std::nullopt;
}

Result<std::vector<std::uint8_t>> Container::read(std::size_t index) const {
    const OpenedContainer* container = state_->container();
    // A volume index has no entries to decode, so every index is Invalid for it.
    if (container == nullptr || index >= container->container.entries.size())
        return Problem{ProblemKind::Invalid, path(), "no entry " + std::to_string(index), 0, {}};
    const ContainerEntry& entry = container->container.entries[index];
    try {
        DecodedEntry decoded = decodeEntry(state_->fileBytes(), entry);
        // Told apart from damage, so that a lack of memory does not make the entry look broken.
        if (decoded.result == EntryResult::OutOfMemory)
            return Problem{ProblemKind::OutOfMemory, path(), entryLabel(index, entry.name) + ": out of memory", 0, {}};
        if (decoded.result != EntryResult::Ok)
            return Problem{ProblemKind::Damaged,
                           path(),
                           entryLabel(index, entry.name) + ": " + entryResultText(decoded.result),
                           0,
                           {}};
        // Copied so the result belongs to the caller; the copy sits inside the try because it may
        // run out of memory as well.
        return std::vector<std::uint8_t>(decoded.bytes.begin(), decoded.bytes.end());
    } catch (const std::bad_alloc&) {
        return Problem{ProblemKind::OutOfMemory, path(), "out of memory", 0, {}};
    }
}

Result<std::size_t> Container::readInto(std::size_t index, std::span<std::uint8_t> into) const {
    const OpenedContainer* container = state_->container();
    if (container == nullptr || index >= container->container.entries.size())
        return Problem{ProblemKind::Invalid, path(), "no entry " + std::to_string(index), 0, {}};
    const ContainerEntry& entry = container->container.entries[index];
    // An entry whose declared size the stored bytes cannot give is Damaged
    // whatever the room, so that a caller may ask with no room before it
    // allocates the declared size.
    const EntryResult plausible = declaredSizeVerdict(state_->fileBytes(), entry);
    if (plausible != EntryResult::Ok)
        return Problem{
            ProblemKind::Damaged, path(), entryLabel(index, entry.name) + ": " + entryResultText(plausible), 0, {}};
    // More room than needed is accepted. An entry of 100 bytes with 64 given fails with "64 bytes
    // of room for 100", before anything is decoded.
    if (into.size() < entry.size)
        return Problem{ProblemKind::Invalid,
                       path(),
                       entryLabel(index, entry.name) + ": " + std::to_string(into.size()) + " bytes of room for " +
                           std::to_string(entry.size),
                       0,
                       {}};
    // Nothing is allocated for the bytes: the decoders write into `into`.
    try {
        std::size_t written = 0;
        const EntryResult result = decodeEntryInto(state_->fileBytes(), entry, into.data(), into.size(), written);
        if (result != EntryResult::Ok)
            return Problem{
                ProblemKind::Damaged, path(), entryLabel(index, entry.name) + ": " + entryResultText(result), 0, {}};
        // The count the decoder reported, which the caller needs because `into` may be larger than
        // the entry.
        return written;
    } catch (const std::bad_alloc&) {
        return Problem{ProblemKind::OutOfMemory, path(), "out of memory", 0, {}};
    }
}

// Decodes the whole entry and drops the bytes, so it costs as much as decoding for read().
EntryCondition Container::check(std::size_t index) const {
    const OpenedContainer* container = state_->container();
    // There is no Problem to return here, so a bad index or a volume index is answered with
    // DataOutsideFile.
    if (container == nullptr || index >= container->container.entries.size()) return EntryCondition::DataOutsideFile;
    try {
        return decodeEntry(state_->fileBytes(), container->container.entries[index]).result;
    } catch (const std::bad_alloc&) {
        return EntryCondition::OutOfMemory;
    }
}

}  // namespace restool
