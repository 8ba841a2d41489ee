// The options, as GNU's getopt_long takes them: anywhere before "--",
// before, between or after the parameters, each given long or short, the
// short ones also run together ("-i8"). They are moved to the front of
// argv, in their order, with the "--" that ended them, so the parameters
// follow in theirs and are counted after them. "-" alone is a parameter
// (standard input or output); a file named "-x" is named after "--" or as
// "./-x". --utf8 (-8), --full, --lang=LANG, -i (--in-place), -h (--help),
// --version. Plain logic on argc and argv.
#pragma once

#include <string_view>

struct CommandOptions {
    bool Utf8 = false;     // --utf8 or -8: the text is read as UTF-8
    bool Full = false;     // --full: Unicode's full case mappings, lengths changing (and Utf8)
    // --lang=tr or --lang=az: 'T', the Turkic rules (and Full, as each of
    // them changes a letter's length); '?' for another language, refused.
    char Language = 0;
    bool LanguageGiven = false;
    std::string_view LanguageName;  // --lang's value as given
    bool InPlace = false;  // -i or --in-place: the many-files form
    bool Ended = false;    // "--" ended them: nothing after it is an option
    bool Help = false;     // --help or -h
    bool Version = false;  // --version
    int Taken = 0;         // argv entries they take at its front, from argv[1] on, the "--" too
    // The first word that is no option of ours ("--zz", or "-z" for the
    // letter z among short ones), or an option that wants a value and has
    // none: the run refuses it and does nothing else.
    std::string_view Unknown;
    char UnknownLetter = '\0';  // the short option's letter, when it was one
    bool WantsValue = false;    // the option was known, its value missing
};

// argv's words are reordered in place; nothing else changes in them.
CommandOptions ReadCommandOptions(int argc, const char** argv);
