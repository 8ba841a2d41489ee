// The program's parameters, as the shell passed them.
#pragma once

#include "platform/ShortString.h"

// argv's words as the host's own: on Windows, the UTF-8 ones in place of
// the ANSI code page's. First, before anything reads or reorders them.
void CommandLineTakeHostWords(int argc, char** argv);
// The parameters are those after the first skip (the options taken).
void CommandLineStart(int argc, char** argv, int skip = 0);
int ArgCount();
// Parameter n (1-based) into text; a missing parameter is empty.
template <int Max>
void ArgText(int n, ShortString<Max>& text);
std::string_view ArgView(int n);

template <int Max>
void ArgText(int n, ShortString<Max>& text) { Assign(text, ArgView(n)); }
