// The options, given first, before caseconv's mode or mixcase's target, in
// any order: --utf8 (-8), --full, --lang=LANG, -i (--in-place), and -- to
// end them. Plain logic
// on argc and argv; the parameters are counted after them.
#pragma once

struct CommandOptions {
    bool Utf8 = false;     // --utf8 or -8: the text is read as UTF-8
    bool Full = false;     // --full: Unicode's full case mappings, lengths changing (and Utf8)
    // --lang=tr or --lang=az: 'T', the Turkic rules (and Full, as each of
    // them changes a letter's length); '?' for another language, refused.
    char Language = 0;
    const char* LanguageWord = nullptr;  // that option as given
    bool InPlace = false;  // -i or --in-place: the many-files form
    bool Ended = false;    // "--" ended them: nothing after it is an option
    bool Help = false;     // --help or -h as the one parameter after them (not with -i)
    bool Version = false;  // --version so
    int Taken = 0;         // how many argv entries they take, from argv[1] on
};

CommandOptions ReadCommandOptions(int argc, const char* const* argv);
