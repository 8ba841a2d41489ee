// Bytes per second of each transform on one full chunk of mixed-case text:
// the byte-at-a-time reference, every path this processor runs, and the
// public entry points with their dispatch. The chunk is converted in place
// over and over, as the run reuses its one buffer; the vector paths take
// the same time whatever the bytes, the reference only gains from meeting
// text it has converted before.
#include "MixedText.h"
#include "convert/CaseTransformsPaths.h"
#include "convert/ReferenceTransforms.h"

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

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
