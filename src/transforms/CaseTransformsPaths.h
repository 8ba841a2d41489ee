// The instruction-set variants of the case transforms, reachable one by one
// so that tests, fuzzers and benchmarks can hold each against the others.
#pragma once

#include "transforms/CaseTransforms.h"

#include <cstdint>

enum class TransformPath : uint8_t { Portable, Sse2, Avx2, Neon };
constexpr TransformPath AllTransformPaths[] = {TransformPath::Portable, TransformPath::Sse2,
                                               TransformPath::Avx2, TransformPath::Neon};

struct TransformSet {
    void (*Upcase)(ConvBuffer&);
    void (*Downcase)(ConvBuffer&);
    uint8_t (*Mixedcase)(ConvBuffer&);
    bool (*UpcaseChanges)(const ConvBuffer&);
    bool (*DowncaseChanges)(const ConvBuffer&);
    bool (*MixedcaseChanges)(const ConvBuffer&);
};

// nullptr when this build or this processor lacks the path.
const TransformSet* TransformsFor(TransformPath path);
// The path that UpcaseChunk and the others take on this processor.
TransformPath ChosenTransformPath();
const char* TransformPathName(TransformPath path);

extern const TransformSet PortableTransforms;
#if defined(__x86_64__)
extern const TransformSet Sse2Transforms;
extern const TransformSet Avx2Transforms;
#endif
#if defined(__aarch64__)
extern const TransformSet NeonTransforms;
#endif
