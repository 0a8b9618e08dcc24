// In-memory decoder speed, per coder and kind of data: the fast and the
// plain decoder of each format, and for LZSS the ring-window yardstick.
//   decoder_bench CORPUS_DIR [Google Benchmark flags]
// CORPUS_DIR holds one file per kind (bench/make_corpus.sh makes it). Every
// file is cut into 4 MiB pieces, each packed by the greedy packers of
// greedy_packers.h and checked to decode back before anything is timed. Figures are MB/s
// (10^6 bytes a second) of decoded output; a summary table with the ratios
// follows Google Benchmark's own output.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corpus_files.h"
#include "fast_lzss_decoder.h"
#include "fast_reverse_unpacker.h"
#include "greedy_packers.h"
#include "lzss_decoder.h"
#include "reverse_unpacker.h"
#include "ring_window_lzss.h"

namespace {

// Keeps piece lengths well within the 32-bit sizes the decoders take. runPacked sizes its shared
// output buffer by this value, so no piece may be longer.
constexpr std::size_t kPieceSize = std::size_t{4} << 20;

struct Piece {
    std::vector<std::uint8_t> original;
    std::vector<std::uint8_t> lzss;    // archive LZSS block
    std::vector<std::uint8_t> packed;  // resource file packed block
};

struct Kind {
    std::string name;
    std::vector<Piece> pieces;
    std::size_t bytes = 0;
};

using LzssDecoder = LzssResult (*)(const std::uint8_t*, std::uint32_t);
using PackedDecoder = bool (*)(ReverseUnpacker&, const std::uint8_t*, std::uint32_t, std::uint8_t*, std::uint32_t);

// Passes only when the decoder reports a complete block and the length matches; that test comes
// before memcmp, so the comparison stays within both buffers.
bool lzssDecodesBack(LzssDecoder decode, const Piece& piece) {
    const LzssResult result = decode(piece.lzss.data(), static_cast<std::uint32_t>(piece.lzss.size()));
    return result.status == LzssStatus::Complete && result.length == piece.original.size() &&
           std::memcmp(result.bytes.get(), piece.original.data(), result.length) == 0;
}

// This decoder is told the output length instead of reporting one, so the buffer is made exactly
// as long as the original and then compared whole.
bool packedDecodesBack(PackedDecoder decode, const Piece& piece) {
    std::vector<std::uint8_t> out(piece.original.size());
    ReverseUnpacker state;
    return decode(state, piece.packed.data(), static_cast<std::uint32_t>(piece.packed.size()), out.data(),
                  static_cast<std::uint32_t>(out.size())) &&
           out == piece.original;
}

// Turns each regular file directly in the directory into a kind named after the file and packs its
// pieces in both formats. Subdirectories are not entered. An unreadable file or a piece that fails
// its check ends the program, so the caller gets only verified pieces.
std::vector<Kind> loadCorpus(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    // directory_iterator gives no fixed order; sorting keeps the listing and the summary rows the
    // same from run to run.
    std::sort(files.begin(), files.end());
    std::vector<Kind> kinds;
    for (const auto& file : files) {
        const std::optional<std::vector<std::uint8_t>> read = readFile(file);
        if (!read) {
            std::fprintf(stderr, "decoder_bench: cannot read %s\n", file.c_str());
            std::exit(1);
        }
        const std::vector<std::uint8_t>& bytes = *read;
        Kind kind{file.filename().string(), {}, bytes.size()};
        std::size_t lzssBytes = 0, packedBytes = 0;
        // The last piece takes what is left: a 10 MiB file gives pieces of 4, 4 and 2 MiB,
        // starting at offsets 0, 4 and 8 MiB.
        for (std::size_t at = 0; at < bytes.size(); at += kPieceSize) {
            Piece piece;
            piece.original.assign(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + kPieceSize));
            piece.lzss = encodeLzssGreedy(piece.original.data(), piece.original.size());
            piece.packed = packReverseGreedy(piece.original.data(), piece.original.size());
            // Settled here because the timed loops do not look at what the decoders report: one
            // that stopped early would otherwise show up as a fast one.
            if (!lzssDecodesBack(decodeLzss, piece) || !lzssDecodesBack(decodeLzssFast, piece) ||
                !lzssDecodesBack(decodeLzssThroughRing, piece) || !packedDecodesBack(unpack, piece) ||
                !packedDecodesBack(unpackFast, piece)) {
                std::fprintf(stderr, "decoder_bench: %s: a piece does not decode back\n", kind.name.c_str());
                std::exit(1);
            }
            lzssBytes += piece.lzss.size();
            packedBytes += piece.packed.size();
            kind.pieces.push_back(std::move(piece));
        }
        std::printf("%-8s %10zu bytes, LZSS %10zu (%5.1f %%), packed %10zu (%5.1f %%)\n", kind.name.c_str(), kind.bytes,
                    lzssBytes, 100.0 * lzssBytes / kind.bytes, packedBytes, 100.0 * packedBytes / kind.bytes);
        kinds.push_back(std::move(kind));
    }
    return kinds;
}

// The pieces of one kind, or of every kind for "all".
struct Selection {
    // Borrowed from the vector that loadCorpus returned, which main keeps unchanged until the
    // benchmarks have run.
    std::vector<const Piece*> pieces;
    std::size_t bytes = 0;
};

// One iteration decodes every piece of the selection. The decoder hands back its output buffer in
// the result, so providing and releasing that buffer is part of the time measured, unlike in
// runPacked.
void runLzss(benchmark::State& state, LzssDecoder decode, const Selection& selection) {
    for (auto _ : state) {
        for (const Piece* piece : selection.pieces) {
            LzssResult result = decode(piece->lzss.data(), static_cast<std::uint32_t>(piece->lzss.size()));
            // Makes the result count as used and its memory as read, so the compiler cannot drop
            // the decoding as dead work.
            benchmark::DoNotOptimize(result.bytes.get());
            benchmark::ClobberMemory();
        }
    }
    // Counts decoded bytes: 3 iterations over a 10 MiB selection report 30 MiB, however small the
    // blocks were. Google Benchmark turns this into the bytes_per_second counter that
    // SummaryReporter looks up.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * selection.bytes));
}

void runPacked(benchmark::State& state, PackedDecoder decode, const Selection& selection) {
    // Allocated once, outside the timed loop, and reused by every piece; only the first
    // original.size() bytes belong to the piece being decoded.
    std::vector<std::uint8_t> out(kPieceSize);
    for (auto _ : state) {
        for (const Piece* piece : selection.pieces) {
            ReverseUnpacker unpacker;
            const bool ok = decode(unpacker, piece->packed.data(), static_cast<std::uint32_t>(piece->packed.size()),
                                   out.data(), static_cast<std::uint32_t>(piece->original.size()));
            benchmark::DoNotOptimize(ok);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * selection.bytes));
}

// Collects each benchmark's rate by name for the summary table.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> megabytesPerSecond;

    SummaryReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end()) continue;
            // With --benchmark_repetitions the median stands for the run.
            if (run.run_type == Run::RT_Iteration) {
                // try_emplace keeps the first repetition's rate, so later ones do not replace it;
                // a median is assigned over it below.
                megabytesPerSecond.try_emplace(run.run_name.str(), rate->second.value / 1e6);
            } else if (run.aggregate_name == "median") {
                megabytesPerSecond[run.run_name.str()] = rate->second.value / 1e6;
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has taken the flags it knows out of argv, so just the directory should be left;
    // an unknown flag leaves argc above 2 and ends in the usage text.
    if (argc != 2) {
        std::fprintf(stderr, "usage: decoder_bench CORPUS_DIR [benchmark flags]\n");
        return 2;
    }
    const std::vector<Kind> kinds = loadCorpus(argv[1]);
    std::map<std::string, Selection> selections;
    std::vector<std::string> names;
    for (const Kind& kind : kinds) {
        names.push_back(kind.name);
        // Each piece is listed twice, under its own kind and under "all", so the "all" rate is
        // weighted by size and is not an average of the kinds' rates.
        for (const std::string& name : {kind.name, std::string("all")}) {
            Selection& selection = selections[name];
            for (const Piece& piece : kind.pieces) selection.pieces.push_back(&piece);
            selection.bytes += kind.bytes;
        }
    }
    names.push_back("all");

    // The labels become part of the benchmark names and must match the ones the summary asks for
    // below, or its columns show 0.
    const std::pair<const char*, LzssDecoder> lzss[] = {
        {"fast", decodeLzssFast}, {"plain", decodeLzss}, {"ring", decodeLzssThroughRing}};
    const std::pair<const char*, PackedDecoder> packed[] = {{"fast", unpackFast}, {"plain", unpack}};
    for (const std::string& name : names) {
        const Selection& selection = selections[name];
        for (const auto& [decoder, decode] : lzss) {
            benchmark::RegisterBenchmark(("lzss/" + std::string(decoder) + "/" + name).c_str(), runLzss, decode,
                                         selection)
                ->Unit(benchmark::kMillisecond);
        }
        for (const auto& [decoder, decode] : packed) {
            benchmark::RegisterBenchmark(("backward/" + std::string(decoder) + "/" + name).c_str(), runPacked, decode,
                                         selection)
                ->Unit(benchmark::kMillisecond);
        }
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The lookup gives 0 for a benchmark that did not run, for instance one left out by
    // --benchmark_filter.
    auto rate = [&](const std::string& coder, const char* decoder, const std::string& name) {
        return reporter.megabytesPerSecond[coder + "/" + decoder + "/" + name];
    };
    // A missing divisor gives 0.00x instead of a division by zero; 1200 against 400 MB/s prints as
    // 3.00x.
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf(
        "\nMB/s of output     LZSS: fast    plain     ring  fast/ring fast/plain"
        "   backward: fast    plain fast/plain\n");
    for (const std::string& name : names) {
        const double lf = rate("lzss", "fast", name), lp = rate("lzss", "plain", name), lr = rate("lzss", "ring", name);
        const double bf = rate("backward", "fast", name), bp = rate("backward", "plain", name);
        std::printf("%-16s %12.0f %8.0f %8.0f %9.2fx %9.2fx %16.0f %8.0f %9.2fx\n", name.c_str(), lf, lp, lr,
                    ratio(lf, lr), ratio(lf, lp), bf, bp, ratio(bf, bp));
    }
    return 0;
}
