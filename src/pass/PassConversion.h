// How a pass converts its text beside its mode: one value that the run
// decides once and hands to every pass.
#pragma once

struct PassConversion {
    char (*AskMode)();  // when set, gives the mode once the output exists
    bool Utf8;          // the text is UTF-8: every letter whose case keeps its length changes
    bool Full;          // with Utf8: every letter changes by its full case mappings, lengths too
    bool Turkic;        // with Full: by the Turkish and Azeri rules
};
