// Bytes per second of each transform on one full chunk of mixed-case text:
// the byte-at-a-time reference, every path this processor runs, and the
// public entry points with their dispatch. The chunk is converted in place
// over and over, as the run reuses its one buffer; the vector paths take
// the same time whatever the bytes, the reference only gains from meeting
// text it has converted before.
#include "EuropeanText.h"
#include "MixedText.h"
#include "transforms/CaseTransformsPaths.h"
#include "transforms/ReferenceTransforms.h"
#include "transforms/Utf8Transforms.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

ConvBuffer Buffer;

void Fill() {
    TextRandom rng;
    FillMixedText(rng, UpDownView(Buffer), ChunkSize);
    Buffer.Length = ChunkSize;
}

template <typename Transform>
void Measure(benchmark::State& state, Transform transform) {
    Fill();
    for (auto _ : state) {
        Buffer.StartFlag = 1;
        benchmark::DoNotOptimize(transform(Buffer));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ChunkSize);
}

// --utf8 on a chunk of ASCII prose and on one of European prose, each path
// over and over in place like the others: the text is converted already
// after the first round, which costs the vector path and the walk what the
// first did.
void MeasureUtf8(benchmark::State& state, Utf8Path path, char mode, bool european) {
    uint8_t* place = mode == 'M' ? MixedView(Buffer) : UpDownView(Buffer);
    TextRandom rng;
    int wordsOnLine = 0;
    if (european) {
        FillEuropeanText(rng, wordsOnLine, place, ChunkSize);
    } else {
        for (int i = 0; i < ChunkSize; ++i) place[i] = static_cast<uint8_t>("The quick brown fox, it's 42nd.\n"[i % 32]);
    }
    for (auto _ : state) {
        Buffer.Length = ChunkSize;
        uint8_t wordStart = 1;
        Utf8Carry carry{};
        benchmark::DoNotOptimize(Utf8CaseChunkOn(path, Buffer, mode, wordStart, carry, false));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ChunkSize);
}

template <typename Transform>
void Register(const std::string& name, Transform transform) {
    benchmark::RegisterBenchmark(name.c_str(), [transform](benchmark::State& s) { Measure(s, transform); });
}

}  // namespace

int main(int argc, char** argv) {
    Register("Upcase/reference", [](ConvBuffer& b) { return ReferenceUpcase(b), 0; });
    Register("Downcase/reference", [](ConvBuffer& b) { return ReferenceDowncase(b), 0; });
    Register("Mixedcase/reference", [](ConvBuffer& b) { return ReferenceMixedcase(b); });
    for (TransformPath path : AllTransformPaths) {
        const TransformSet* set = TransformsFor(path);
        if (!set) continue;
        std::string name = TransformPathName(path);
        Register("Upcase/" + name, [set](ConvBuffer& b) { return set->Upcase(b), 0; });
        Register("Downcase/" + name, [set](ConvBuffer& b) { return set->Downcase(b), 0; });
        Register("Mixedcase/" + name, [set](ConvBuffer& b) { return set->Mixedcase(b); });
    }
    std::string chosen = std::string("dispatch:") + TransformPathName(ChosenTransformPath());
    Register("Upcase/" + chosen, [](ConvBuffer& b) { return UpcaseChunk(b), 0; });
    Register("Downcase/" + chosen, [](ConvBuffer& b) { return DowncaseChunk(b), 0; });
    Register("Mixedcase/" + chosen, [](ConvBuffer& b) { return MixedcaseChunk(b); });

    for (Utf8Path path : AllUtf8Paths) {
        if (!Utf8PathRuns(path)) continue;
        std::string name = Utf8PathName(path);
        for (char mode : {'U', 'D', 'M'}) {
            for (bool european : {false, true}) {
                std::string what = std::string(mode == 'U' ? "Utf8Upcase" : mode == 'D' ? "Utf8Downcase" : "Utf8Mixedcase") +
                                   (european ? "/european/" : "/ascii/") + name;
                benchmark::RegisterBenchmark(what.c_str(), [=](benchmark::State& s) { MeasureUtf8(s, path, mode, european); });
            }
        }
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
