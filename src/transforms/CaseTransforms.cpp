// The case transforms: each call goes to the widest path this processor
// runs, chosen once on the first call.
#include "transforms/CaseTransforms.h"

#include "transforms/CaseTransformsPaths.h"

namespace {

#if defined(__x86_64__)
// Also answers false where the system does not save the wide registers.
bool HasAvx2() {
    // Fills in the processor data that the next line reads; a call from a static constructor could
    // otherwise come before the runtime has done so.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

const TransformSet& Chosen() {
    // Dereferenced without a null test, so ChosenTransformPath may name only paths that
    // TransformsFor has on the same build and processor; change the two together.
    static const TransformSet& Set = *TransformsFor(ChosenTransformPath());
    return Set;
}

}  // namespace

const TransformSet* TransformsFor(TransformPath path) {
    switch (path) {
        case TransformPath::Portable:
            return &PortableTransforms;
        case TransformPath::Sse2:
#if defined(__x86_64__)
            return &Sse2Transforms;
#else
            return nullptr;
#endif
        case TransformPath::Avx2:
#if defined(__x86_64__)
            // The one path tested at run time: its instructions would fault on a processor without
            // AVX2.
            return HasAvx2() ? &Avx2Transforms : nullptr;
#else
            return nullptr;
#endif
        case TransformPath::Neon:
#if defined(__aarch64__)
            return &NeonTransforms;
#else
            return nullptr;
#endif
    }
    // Reached only by a value outside the enumerators.
    return nullptr;
}

TransformPath ChosenTransformPath() {
#if defined(__x86_64__)
    return HasAvx2() ? TransformPath::Avx2 : TransformPath::Sse2;
#elif defined(__aarch64__)
    // Every AArch64 application processor has NEON, so nothing is tested.
    return TransformPath::Neon;
#else
    return TransformPath::Portable;
#endif
}

const char* TransformPathName(TransformPath path) {
    switch (path) {
        case TransformPath::Portable: return "portable";
        case TransformPath::Sse2: return "sse2";
        case TransformPath::Avx2: return "avx2";
        case TransformPath::Neon: return "neon";
    }
    return "?";
}

void UpcaseChunk(ConvBuffer& b) { Chosen().Upcase(b); }
void DowncaseChunk(ConvBuffer& b) { Chosen().Downcase(b); }
// The result belongs in StartFlag for the next chunk: "AB" returns 0, so a following "CD" becomes
// "cd", not "Cd".
uint8_t MixedcaseChunk(ConvBuffer& b) { return Chosen().Mixedcase(b); }
bool UpcaseChanges(const ConvBuffer& b) { return Chosen().UpcaseChanges(b); }
bool DowncaseChanges(const ConvBuffer& b) { return Chosen().DowncaseChanges(b); }
bool MixedcaseChanges(const ConvBuffer& b) { return Chosen().MixedcaseChanges(b); }
