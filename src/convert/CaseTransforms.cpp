/*
 * Changes the case of ASCII letters in place, one byte at a time, and leaves other bytes alone;
 * the mixed-case form also takes a word-start state in StartFlag and returns the one for the next
 * chunk.
 */
#include "convert/CaseTransforms.h"

void UpcaseChunk(ConvBuffer& b) {
    uint8_t* p = UpDownView(b);
    for (int i = 0; i < b.Length; ++i) {
        uint8_t c = p[i];
        if (c >= 'a' && c <= 'z') p[i] = static_cast<uint8_t>(c - 32);
    }
}

void DowncaseChunk(ConvBuffer& b) {
    uint8_t* p = UpDownView(b);
    for (int i = 0; i < b.Length; ++i) {
        uint8_t c = p[i];
        if (c >= 'A' && c <= 'Z') p[i] = static_cast<uint8_t>(c + 32);
    }
}

static bool IsWordChar(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\'';
}

uint8_t MixedcaseChunk(ConvBuffer& b) {
    uint8_t s = b.StartFlag;
    uint8_t* p = MixedView(b);
    for (int i = 0; i < b.Length; ++i) {
        uint8_t c = p[i];
        if (s) {
            s = 0;
            if (c >= 'a' && c <= 'z') { p[i] = static_cast<uint8_t>(c - 32); continue; }
        } else if (c >= 'A' && c <= 'Z') {
            p[i] = static_cast<uint8_t>(c + 32);
            continue;
        }
        // Both continues skip this because s is already 0 after a letter; an apostrophe gives 0
        // too, so "DON'T" becomes "Don't".
        s = IsWordChar(c) ? 0 : 1;
    }
    return b.Length == 0 ? b.StartFlag : (s ? 1 : 0);
}
