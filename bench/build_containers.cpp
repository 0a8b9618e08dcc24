// Builds the large containers for whole-run timings of the programs from
// the benchmark corpus (bench/make_corpus.sh), with the library's writers:
//   build_containers CORPUS_DIR OUTDIR [MiB]   (default 128)
// OUTDIR/bench.res: a resource file of 4 MiB entries, packed;
// OUTDIR/bench.arc: an archive of the same entries, LZSS-compressed.
// Each kind's file is cut into 4 MiB entries, taken from the kinds in turn
// (a kind's file starts over when it runs out) until the entries hold MiB
// mebibytes.
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "container_writer.h"
#include "corpus_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kEntrySize = std::size_t{4} << 20;
bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: build_containers CORPUS_DIR OUTDIR [MiB]\n");
        return 2;
    }
    const std::string corpus = argv[1], out = argv[2];
    const std::size_t total = (argc == 4 ? std::stoul(argv[3]) : 128) << 20;

    std::vector<Bytes> kinds;
    for (const char* kind : kCorpusKinds) {
        std::optional<Bytes> bytes = readFile(corpus + "/" + kind);
        if (!bytes || bytes->empty()) {
            std::fprintf(stderr, "build_containers: cannot read %s/%s\n", corpus.c_str(), kind);
            return 1;
        }
        kinds.push_back(std::move(*bytes));
    }

    std::vector<NewEntry> entries;
    std::vector<std::size_t> next(kinds.size(), 0);
    for (std::size_t made = 0, i = 0; made < total; ++i) {
        const std::size_t k = i % kinds.size();
        Bytes entry;
        while (entry.size() < std::min(kEntrySize, total - made)) {
            const Bytes& source = kinds[k];
            const std::size_t take =
                std::min(source.size() - next[k], std::min(kEntrySize, total - made) - entry.size());
            entry.insert(entry.end(), source.begin() + next[k], source.begin() + next[k] + take);
            next[k] = (next[k] + take) % source.size();
        }
        made += entry.size();
        char name[16];
        std::snprintf(name, sizeof name, "%.4s%04zu.BIN", kCorpusKinds[k], i);
        entries.push_back(entryFromData(name, std::move(entry)));
    }

    const WriteResult resourceFile = writeContainer(ContainerFormat::Resource, entries);
    const WriteResult archive = writeContainer(ContainerFormat::Archive, entries);
    for (const WriteResult* result : {&resourceFile, &archive}) {
        if (!result->ok()) {
            std::fprintf(stderr, "build_containers: %s\n", result->reason().message.c_str());
            return 1;
        }
    }
    if (!writeFile(out + "/bench.res", *resourceFile) || !writeFile(out + "/bench.arc", *archive)) {
        std::fprintf(stderr, "build_containers: cannot write into %s\n", out.c_str());
        return 1;
    }
    std::printf("%s/bench.res: %zu entries, %zu bytes\n%s/bench.arc: %zu entries, %zu bytes\n", out.c_str(),
                entries.size(), resourceFile->size(), out.c_str(), entries.size(), archive->size());
    return 0;
}
