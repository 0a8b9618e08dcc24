// Packs each kind of the corpus (bench/make_corpus.sh) with both coders,
// the optimal packers of the product beside the greedy yardstick, and
// prints for each: input bytes, output bytes, ratio, MB/s; then a table of
// the optimal packers' gain over greedy, per kind and overall.
//   packer_benchmark CORPUS_DIR [Google Benchmark flags]
// Every block is checked once with the real decoder before it is timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corpus_files.h"
#include "greedy_packers.h"
#include "lzss_decoder.h"
#include "lzss_encoder.h"
#include "reverse_packer.h"
#include "reverse_unpacker.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Packer = std::function<Bytes(const Bytes&)>;

// Pairs the two packers of one block format with the check that a block gives its input back. The
// registered benchmarks hold references to these, so kCoders must outlive the run.
struct Coder {
    const char* name;
    Packer optimal;
    Packer greedy;
    std::function<bool(const Bytes& block, const Bytes& data)> decodesTo;
};

bool unpacksTo(const Bytes& block, const Bytes& data) {
    Bytes out(data.size());
    ReverseUnpacker state;
    return unpack(state, block.data(), static_cast<std::uint32_t>(block.size()), out.data(),
                  static_cast<std::uint32_t>(out.size())) &&
           out == data;
}

bool lzssDecodesTo(const Bytes& block, const Bytes& data) {
    const LzssResult result = decodeLzss(block.data(), static_cast<std::uint32_t>(block.size()));
    // An empty input is settled by status and length alone, so memcmp is not called on the buffer
    // of an empty result.
    return result.status == LzssStatus::Complete && result.length == data.size() &&
           (data.empty() || std::memcmp(result.bytes.get(), data.data(), data.size()) == 0);
}

const std::vector<Coder> kCoders = {
    {"backward", [](const Bytes& d) { return packReverse(d.data(), d.size()).block; },
     [](const Bytes& d) { return packReverseGreedy(d.data(), d.size()); }, unpacksTo},
    {"lzss", [](const Bytes& d) { return encodeLzss(d.data(), d.size()).block; },
     [](const Bytes& d) { return encodeLzssGreedy(d.data(), d.size()); }, lzssDecodesTo},
};

std::map<std::string, Bytes> gCorpus;
// packOnce writes this map and the next, and printGains reads them under the same key, for example
// lzss/greedy/text; a key without a result reads as 0.
std::map<std::string, std::size_t> gOutput;  // "coder/packer/kind" -> output bytes
std::map<std::string, double> gSeconds;      // "coder/packer/kind" -> seconds a pass

// Packs once untimed to check the block, then times the packing alone and stores size and seconds
// for printGains.
void packOnce(benchmark::State& state, const Coder& coder, bool optimal, const std::string& kind) {
    const Bytes& data = gCorpus[kind];
    const Packer& packer = optimal ? coder.optimal : coder.greedy;
    Bytes block = packer(data);
    if (!coder.decodesTo(block, data)) {
        // Returning before the loop leaves no size behind, so printGains drops this kind for this
        // coder, from the overall row too.
        state.SkipWithError("the block does not decode to its input");
        return;
    }
    // A clock of its own, because printGains needs the plain seconds of a pass, which it adds up
    // across kinds.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        block = packer(data);
        benchmark::DoNotOptimize(block.data());
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const std::string key = std::string(coder.name) + (optimal ? "/optimal/" : "/greedy/") + kind;
    gOutput[key] = block.size();
    // Divided by the iteration count, so the figure is for one pass; when the benchmark is
    // repeated, the last repetition's values stand.
    gSeconds[key] = elapsed.count() / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["input"] = static_cast<double>(data.size());
    state.counters["output"] = static_cast<double>(block.size());
    state.counters["ratio"] = static_cast<double>(block.size()) / static_cast<double>(data.size());
}

// Per coder and kind, and overall (all bytes over all the time): sizes of
// both packers, the optimal packer's gain, and both speeds in MiB/s.
void printGains() {
    std::printf("\n%-9s %-12s %10s %10s %10s %8s %12s %11s\n", "coder", "kind", "input", "optimal", "greedy", "smaller",
                "optimal MiB/s", "greedy MiB/s");
    for (const Coder& coder : kCoders) {
        std::size_t in = 0, optimal = 0, greedy = 0;
        double optimalSeconds = 0, greedySeconds = 0;
        // The gain is the share of greedy's output saved: 900,000 bytes against 1,000,000 prints
        // 10.00%, and a larger optimal block prints a negative figure. 8 MiB packed in 0.5 seconds
        // prints 16.0.
        const auto row = [&](const char* kind, std::size_t i, std::size_t o, std::size_t g, double os, double gs) {
            const double mib = static_cast<double>(i) / (1 << 20);
            std::printf("%-9s %-12s %10zu %10zu %10zu %7.2f%% %13.1f %12.1f\n", coder.name, kind, i, o, g,
                        100.0 * (1.0 - static_cast<double>(o) / static_cast<double>(g)), mib / os, mib / gs);
        };
        for (const char* kind : kCorpusKinds) {
            const std::string optimalKey = std::string(coder.name) + "/optimal/" + kind;
            const std::string greedyKey = std::string(coder.name) + "/greedy/" + kind;
            const std::size_t o = gOutput[optimalKey], g = gOutput[greedyKey];
            // A filtered-out benchmark or a failed check leaves 0 here. The kind is skipped unless
            // both packers have a result, so the overall sums compare the same inputs.
            if (o == 0 || g == 0) continue;
            row(kind, gCorpus[kind].size(), o, g, gSeconds[optimalKey], gSeconds[greedyKey]);
            in += gCorpus[kind].size();
            optimal += o;
            greedy += g;
            optimalSeconds += gSeconds[optimalKey];
            greedySeconds += gSeconds[greedyKey];
        }
        // Sums before dividing: 10 MiB in 1 second and 10 MiB in 4 seconds make 4.0 MiB/s, not the
        // mean of 6.25. With no rows there is nothing to divide.
        if (greedy != 0) row("overall", in, optimal, greedy, optimalSeconds, greedySeconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: packer_benchmark CORPUS_DIR [Google Benchmark flags]\n");
        return 2;
    }
    for (const char* kind : kCorpusKinds) {
        const std::string path = std::string(argv[1]) + "/" + kind;
        std::optional<Bytes> bytes = readFile(path);
        // The names are fixed, so a missing kind ends the program before anything is packed.
        if (!bytes) {
            std::fprintf(stderr, "packer_benchmark: cannot read %s (run bench/make_corpus.sh first)\n", path.c_str());
            return 2;
        }
        gCorpus[kind] = std::move(*bytes);
    }
    for (const Coder& coder : kCoders) {
        for (const bool optimal : {true, false}) {
            for (const char* kind : kCorpusKinds) {
                const std::string name = std::string(coder.name) + (optimal ? "/optimal/" : "/greedy/") + kind;
                benchmark::RegisterBenchmark(
                    name.c_str(),
                    [&coder, optimal, kind](benchmark::State& state) { packOnce(state, coder, optimal, kind); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printGains();
    return 0;
}
