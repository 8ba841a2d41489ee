// A name made safe for a line on a terminal, in the form the shell reads
// back: as it is when it needs no quoting ("notes.txt", "café"), in single
// quotes where the shell would act on a byte ('a b', "it's"), and with
// every byte that is no printable character (control bytes, DEL, C1
// controls, invalid UTF-8) written as an escape inside $'...'
// ('a'$'\n''b', ''$'\033'']2;x'$'\a'). So one name stays on one line and
// nothing in it can act on the terminal.
#pragma once

#include <cstddef>
#include <string_view>

// The most bytes QuoteName can make of a name of length bytes.
constexpr size_t QuotedNameMax(size_t length) { return 5 * length + 4; }

// Writes name's quoted form into out (room for QuotedNameMax(name.size())
// bytes); returns its length.
size_t QuoteName(std::string_view name, char* out);
