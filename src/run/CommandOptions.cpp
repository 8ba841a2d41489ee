#include "run/CommandOptions.h"

namespace {

// One row per option. A switch sets its flag; an option with a value
// (Value set) takes "--name=VALUE", "--name VALUE", "-xVALUE" or "-x VALUE".
struct OptionRow {
    char Letter;  // '\0': long form only
    std::string_view Name;
    bool CommandOptions::* Flag;
    std::string_view CommandOptions::* Value;
};

constexpr OptionRow Options[] = {
    {'8', "utf8", &CommandOptions::Utf8, nullptr},
    {'\0', "full", &CommandOptions::Full, nullptr},
    {'\0', "lang", &CommandOptions::LanguageGiven, &CommandOptions::LanguageName},
    {'i', "in-place", &CommandOptions::InPlace, nullptr},
    {'h', "help", &CommandOptions::Help, nullptr},
    {'\0', "version", &CommandOptions::Version, nullptr},
};

const OptionRow* RowLettered(char letter) {
    for (const OptionRow& row : Options)
        if (row.Letter != '\0' && row.Letter == letter) return &row;
    return nullptr;
}

const OptionRow* RowNamed(std::string_view name) {
    for (const OptionRow& row : Options)
        if (row.Name == name) return &row;
    return nullptr;
}

void Set(CommandOptions& options, const OptionRow& row, std::string_view value) {
    if (row.Flag != nullptr) options.*row.Flag = true;
    if (row.Value != nullptr) options.*row.Value = value;
}

// word's options into options; how many words it took (a value may be the
// next one), or 0 when it is refused.
int TakeOption(CommandOptions& options, std::string_view word, const char* next) {
    if (word.substr(0, 2) == "--") {
        std::string_view name = word.substr(2);
        std::string_view::size_type equals = name.find('=');
        const OptionRow* row = RowNamed(name.substr(0, equals));
        if (row == nullptr || (equals != std::string_view::npos && row->Value == nullptr)) {
            options.Unknown = word;
            return 0;
        }
        if (row->Value == nullptr) {
            Set(options, *row, {});
            return 1;
        }
        if (equals != std::string_view::npos) {
            Set(options, *row, name.substr(equals + 1));
            return 1;
        }
        if (next == nullptr) {
            options.Unknown = word;
            options.WantsValue = true;
            return 0;
        }
        Set(options, *row, next);
        return 2;
    }
    for (std::string_view::size_type at = 1; at < word.size(); ++at) {
        const OptionRow* row = RowLettered(word[at]);
        if (row == nullptr) {
            options.Unknown = word;
            options.UnknownLetter = word[at];
            return 0;
        }
        if (row->Value == nullptr) {
            Set(options, *row, {});
            continue;
        }
        // The rest of the word is the value, or else the next word is.
        if (at + 1 < word.size()) {
            Set(options, *row, word.substr(at + 1));
            return 1;
        }
        if (next == nullptr) {
            options.Unknown = word;
            options.UnknownLetter = word[at];
            options.WantsValue = true;
            return 0;
        }
        Set(options, *row, next);
        return 2;
    }
    return 1;
}

// The words [from, to) go to the front of [front, to), their order kept
// and the words they pass over keeping theirs.
void MoveToFront(const char** argv, int front, int from, int to) {
    for (int i = from; i < to; ++i) {
        const char* word = argv[i];
        for (int j = i; j > front; --j) argv[j] = argv[j - 1];
        argv[front++] = word;
    }
}

}  // namespace

CommandOptions ReadCommandOptions(int argc, const char** argv) {
    CommandOptions options;
    int front = 1;  // where the next option goes: the parameters seen so far follow it
    for (int at = 1; at < argc && argv[at] != nullptr;) {
        std::string_view word = argv[at];
        if (word.size() < 2 || word[0] != '-') {
            ++at;
            continue;
        }
        if (word == "--") {
            options.Ended = true;
            MoveToFront(argv, front, at, at + 1);
            ++front;
            break;
        }
        const char* next = at + 1 < argc ? argv[at + 1] : nullptr;
        int taken = TakeOption(options, word, next);
        if (taken == 0) break;
        MoveToFront(argv, front, at, at + taken);
        front += taken;
        at += taken;
    }
    options.Taken = front - 1;
    // Each language's rules change letters' lengths: full mappings, and so
    // UTF-8, whatever else was asked.
    if (options.LanguageGiven) {
        options.Language = options.LanguageName == "tr" || options.LanguageName == "az" ? 'T' : '?';
        options.Full = true;
    }
    if (options.Full) options.Utf8 = true;
    return options;
}
