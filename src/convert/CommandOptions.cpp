#include "convert/CommandOptions.h"

#include <string_view>

CommandOptions ReadCommandOptions(int argc, const char* const* argv) {
    CommandOptions options;
    int at = 1;
    for (; at < argc && argv[at] != nullptr; ++at) {
        std::string_view word = argv[at];
        if (word == "--utf8" || word == "-8") {
            options.Utf8 = true;
        } else if (word == "--full") {
            options.Full = options.Utf8 = true;
        } else if (word.substr(0, 7) == "--lang=") {
            options.Language = word == "--lang=tr" || word == "--lang=az" ? 'T' : '?';
            options.LanguageWord = argv[at];
            options.Full = options.Utf8 = true;
        } else if (word == "-i" || word == "--in-place") {
            options.InPlace = true;
        } else if (word == "--") {
            options.Ended = true;
            ++at;
            break;
        } else {
            break;
        }
    }
    options.Taken = at - 1;
    // Only alone after the options: "--help FILE" keeps the meaning it
    // always had (a mode refused, or mixcase's target), as does a file
    // after -i.
    if (!options.Ended && !options.InPlace && at == argc - 1 && argv[at] != nullptr) {
        std::string_view word = argv[at];
        options.Help = word == "--help" || word == "-h";
        options.Version = word == "--version";
    }
    return options;
}
