#include "convert/ModeRefusal.h"

#include "platform/RunEnd.h"
#include "platform/terminal/TextGlyphs.h"

#include <cstdint>

namespace {

// The parameter as the screen shows it: whatever a terminal would act on
// becomes a visible glyph, so the line on standard error is one line too.
char Shown[1024];

std::string_view Visible(std::string_view parameter) {
    size_t at = 0;
    auto p = reinterpret_cast<const uint8_t*>(parameter.data());
    for (size_t i = 0; i < parameter.size();) {
        char32_t glyph;
        i += static_cast<size_t>(DecodeGlyph(p + i, parameter.size() - i, glyph));
        if (at + 4 > sizeof Shown) break;
        at += static_cast<size_t>(EncodeUtf8(glyph, Shown + at));
    }
    return {Shown, at};
}

}  // namespace

void RefuseMode(std::string_view parameter) {
    NoteFailure(Visible(parameter), "not a mode: U, D or M");
    FailRun("INVALID PARAMETER ", parameter);
}
