// Plain C++ transforms for processors without a vector path. Each byte's
// result depends only on itself and, for Mixedcase, on the byte before it,
// so the loops carry no branches the compiler cannot turn into selects.
#include "convert/CaseTransformsPaths.h"

namespace {

void PortableUpcase(ConvBuffer& b) {
    uint8_t* p = UpDownBytes(b);
    for (size_t i = 0, n = b.Length; i < n; ++i) {
        uint8_t c = p[i];
        p[i] = static_cast<uint8_t>(c ^ (static_cast<uint8_t>(c - 'a') < 26 ? 0x20 : 0));
    }
}

void PortableDowncase(ConvBuffer& b) {
    uint8_t* p = UpDownBytes(b);
    for (size_t i = 0, n = b.Length; i < n; ++i) {
        uint8_t c = p[i];
        p[i] = static_cast<uint8_t>(c ^ (static_cast<uint8_t>(c - 'A') < 26 ? 0x20 : 0));
    }
}

// A letter after a separator is made upper case, a letter after a word byte
// lower case; case changes keep a letter a letter, so the word-ness of the
// byte before is the same whether it was converted yet or not.
uint8_t PortableMixedcase(ConvBuffer& b) {
    const size_t n = b.Length;
    if (n == 0) return b.StartFlag;
    uint8_t* p = MixedBytes(b);
    bool afterWord = b.StartFlag == 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = p[i];
        bool letter = static_cast<uint8_t>((c | 0x20) - 'a') < 26;
        uint8_t lowerBit = afterWord ? 0x20 : 0;
        p[i] = letter ? static_cast<uint8_t>((c & ~0x20) | lowerBit) : c;
        afterWord = letter || c == '\'';
    }
    return afterWord ? 0 : 1;
}

}  // namespace

const TransformSet PortableTransforms = {PortableUpcase, PortableDowncase, PortableMixedcase};
