// Bytes per second of each transform on one full chunk of mixed-case text:
// the byte-at-a-time reference, every path this processor runs, and the
// public entry points with their dispatch; and each path's question whether
// a transform would change a chunk, on one it would not. The chunk is converted in place
// over and over, as the run reuses its one buffer; the vector paths take
// the same time whatever the bytes, the reference only gains from meeting
// text it has converted before.
#include "EuropeanText.h"
#include "MixedText.h"
#include "transforms/CaseTransformsPaths.h"
#include "transforms/ReferenceTransforms.h"
#include "transforms/Utf8FullCase.h"
#include "transforms/Utf8FullFind.h"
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

void FillUtf8(uint8_t* place, bool european) {
    TextRandom rng;
    int wordsOnLine = 0;
    if (european) {
        FillEuropeanText(rng, wordsOnLine, place, ChunkSize);
    } else {
        for (int i = 0; i < ChunkSize; ++i) place[i] = static_cast<uint8_t>("The quick brown fox, it's 42nd.\n"[i % 32]);
    }
}

// --utf8 on a chunk of ASCII prose and on one of European prose, each path
// over and over in place like the others: the text is converted already
// after the first round, which costs the vector path and the walk what the
// first did.
void MeasureUtf8(benchmark::State& state, Utf8Path path, char mode, bool european) {
    FillUtf8(mode == 'M' ? MixedView(Buffer) : UpDownView(Buffer), european);
    for (auto _ : state) {
        Buffer.Length = ChunkSize;
        uint8_t wordStart = 1;
        Utf8Carry carry{};
        benchmark::DoNotOptimize(Utf8CaseChunkOn(path, Buffer, mode, wordStart, carry, false));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ChunkSize);
}

// --full on the same chunks, the way the pass takes a chunk that holds a
// letter whose full case is its own (the European text holds ß, ΐ): the
// length-keeping way on the chosen path, the text as read kept beside it
// and the full cases put in. The bytes counted are those read.
uint8_t FullRead[Utf8HeldMax + ChunkSize];
uint8_t FullOut[Utf8FullRoom(ChunkSize)];

void MeasureFull(benchmark::State& state, char mode, bool european) {
    FillUtf8(mode == 'M' ? MixedView(Buffer) : UpDownView(Buffer), european);
    for (auto _ : state) {
        Buffer.Length = ChunkSize;
        uint8_t wordStart = 1;
        Utf8Carry carry{};
        benchmark::DoNotOptimize(Utf8FullCaseOver(Buffer, mode, false, wordStart, carry, false, FullRead, FullOut));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ChunkSize);
}

// --full as the pass takes every chunk once its output is open: converted
// in the chunk's own buffer, the text moved only from the first letter
// whose full case is of another length on.
void MeasureFullInPlace(benchmark::State& state, char mode) {
    FillUtf8(mode == 'M' ? MixedView(Buffer) : UpDownView(Buffer), true);
    for (auto _ : state) {
        Buffer.Length = ChunkSize;
        Utf8Carry carry{};
        uint8_t wordStart = 1;
        Utf8FullInPlace done{};
        benchmark::DoNotOptimize(Utf8FullCaseInPlace(Buffer, mode, false, wordStart, carry, false, FullOut, done));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ChunkSize);
}

// The look for the letters whose full case is their own alone, over the
// European chunk, by each path.
void MeasureFind(benchmark::State& state, TransformPath path) {
    FillUtf8(FullRead, true);
    int found[256] = {};
    for (auto _ : state) {
        for (int at = 0, count = 256; count == 256; at = found[255] + 1) {
            count = FullCasesInOn(path, FullRead, at, ChunkSize, found, 256);
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ChunkSize);
}

template <typename Transform>
void Register(const std::string& name, Transform transform) {
    benchmark::RegisterBenchmark(name.c_str(), [transform](benchmark::State& s) { Measure(s, transform); });
}

// The question before a transform, on a chunk already in its case: the
// whole chunk read, as for a file that converts to itself.
template <typename Transform>
void MeasureChanges(benchmark::State& state, Transform transform, bool (*changes)(const ConvBuffer&)) {
    Fill();
    Buffer.StartFlag = 1;
    transform(Buffer);
    for (auto _ : state) {
        benchmark::DoNotOptimize(changes(Buffer));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ChunkSize);
}

template <typename Transform>
void RegisterChanges(const std::string& name, Transform transform, bool (*changes)(const ConvBuffer&)) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [transform, changes](benchmark::State& s) { MeasureChanges(s, transform, changes); });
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
        RegisterChanges("UpcaseChanges/" + name, set->Upcase, set->UpcaseChanges);
        RegisterChanges("DowncaseChanges/" + name, set->Downcase, set->DowncaseChanges);
        RegisterChanges("MixedcaseChanges/" + name, set->Mixedcase, set->MixedcaseChanges);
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

    for (char mode : {'U', 'M'}) {
        for (bool european : {false, true}) {
            std::string what = std::string(mode == 'U' ? "Utf8FullUpcase" : "Utf8FullMixedcase") +
                               (european ? "/european/" : "/ascii/") + "dispatch";
            benchmark::RegisterBenchmark(what.c_str(), [=](benchmark::State& s) { MeasureFull(s, mode, european); });
        }
    }
    for (char mode : {'U', 'D', 'M'}) {
        std::string what = std::string(mode == 'U' ? "Utf8FullUpcase" : mode == 'D' ? "Utf8FullDowncase" : "Utf8FullMixedcase") +
                           "/european/in-place";
        benchmark::RegisterBenchmark(what.c_str(), [=](benchmark::State& s) { MeasureFullInPlace(s, mode); });
    }
    for (TransformPath path : AllTransformPaths) {
        if (FullCasesInOn(path, FullRead, 0, 0, nullptr, 0) < 0) continue;
        std::string what = std::string("Utf8FullFind/european/") + TransformPathName(path);
        benchmark::RegisterBenchmark(what.c_str(), [=](benchmark::State& s) { MeasureFind(s, path); });
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
