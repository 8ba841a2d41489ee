// The byte-at-a-time transforms, written the way the rules read: the yardstick
// that the vectorized transforms are held against.
#pragma once

#include "transforms/CaseTransforms.h"

#include <cstdint>

inline void ReferenceUpcase(ConvBuffer& b) {
    uint8_t* p = UpDownView(b);
    for (int i = 0; i < b.Length; ++i) {
        uint8_t c = p[i];
        if (c >= 'a' && c <= 'z') p[i] = static_cast<uint8_t>(c - 32);
    }
}

inline void ReferenceDowncase(ConvBuffer& b) {
    uint8_t* p = UpDownView(b);
    for (int i = 0; i < b.Length; ++i) {
        uint8_t c = p[i];
        if (c >= 'A' && c <= 'Z') p[i] = static_cast<uint8_t>(c + 32);
    }
}

inline bool ReferenceIsWordChar(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\'';
}

// One state s, nonzero before a byte that starts a word.
inline uint8_t ReferenceMixedcase(ConvBuffer& b) {
    uint8_t s = b.StartFlag;
    uint8_t* p = b.Data;
    for (int i = 0; i < b.Length; ++i) {
        uint8_t c = p[i];
        if (s) {
            s = 0;
            if (c >= 'a' && c <= 'z') {
                p[i] = static_cast<uint8_t>(c - 32);
                continue;
            }
        } else if (c >= 'A' && c <= 'Z') {
            p[i] = static_cast<uint8_t>(c + 32);
            continue;
        }
        s = ReferenceIsWordChar(c) ? 0 : 1;
    }
    return b.Length == 0 ? b.StartFlag : s;
}
