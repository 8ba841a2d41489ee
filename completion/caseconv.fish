# SPDX-License-Identifier: MIT
# Tab completion for caseconv in fish; mixcase.fish takes its helpers from
# here.
#
#   caseconv [OPTION...] [MODE [TARGET [OUTPUT]]]
#   caseconv [OPTION...] -i MODE FILE...
#   mixcase  [OPTION...] [TARGET [OUTPUT]]
#   mixcase  [OPTION...] -i FILE...
# The options stand anywhere before the -- that ends them, short ones also
# run together (-i8); after --help, -h or --version nothing goes.

# __caseconv_wants HAS_MODE WHAT: true when the word under the cursor may be
# a WHAT: first (--help, --version), option, mode, file; or -i, -8, full
# (--full, --lang) when not given yet.
function __caseconv_wants
    set -l has_mode $argv[1]
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l ended no
    set -l in_place no
    set -l utf8 no
    set -l full no
    set -l positional 0
    for token in $tokens
        if test $ended = no
            switch $token
                case --
                    set ended yes
                    continue
                case --in-place
                    set in_place yes
                    continue
                case --utf8
                    set utf8 yes
                    continue
                case --full '--lang=*'
                    set full yes
                    continue
                case --help --version
                    return 1  # nothing goes with them
                case '--*'
                    continue
                case '-?*'
                    string match -q -- '*h*' $token; and return 1
                    string match -q -- '*i*' $token; and set in_place yes
                    string match -q -- '*8*' $token; and set utf8 yes
                    continue
            end
        end
        set positional (math $positional + 1)
    end
    # Options are offered for a word begun with -, and then no file is.
    set -l options_open no
    if test $ended = no; and string match -q -- '-*' (commandline -ct)
        set options_open yes
    end
    switch $argv[2]
        case first
            test $options_open = yes -a (count $tokens) -eq 0
        case option
            test $options_open = yes
        case -i
            test $options_open = yes -a $in_place = no
        case -8
            test $options_open = yes -a $utf8 = no
        case full
            test $options_open = yes -a $full = no
        case mode
            test $has_mode = yes -a $positional -eq 0
        case file
            test $has_mode = yes; and set positional (math $positional - 1)
            test $options_open = no -a $positional -ge 0; and test $in_place = yes -o $positional -lt 2
    end
end

# Only the mode's first letter counts, in either case: the letter in the
# case begun, lower case when none is.
function __caseconv_modes
    if string match -qr '^[UDM]' -- (commandline -ct)
        printf '%s\t%s\n' U Upcase D Downcase M Mixedcase
    else
        printf '%s\t%s\n' u Upcase d Downcase m Mixedcase
    end
end

complete -c caseconv -f
complete -c caseconv -n '__caseconv_wants yes first' -s h -l help -d 'Show the usage'
complete -c caseconv -n '__caseconv_wants yes first' -l version -d 'Show the version and licence'
complete -c caseconv -n '__caseconv_wants yes -i' -s i -l in-place -d 'Convert each file in place'
complete -c caseconv -n '__caseconv_wants yes -8' -s 8 -l utf8 -d 'Read the text as UTF-8'
complete -c caseconv -n '__caseconv_wants yes full' -l full -d 'UTF-8 by the full case mappings'
complete -c caseconv -n '__caseconv_wants yes full' -a '--lang=tr --lang=az' -d 'Full mappings, Turkish and Azeri rules'
complete -c caseconv -n '__caseconv_wants yes option' -a -- -d 'End of the options'
complete -c caseconv -n '__caseconv_wants yes mode' -a '(__caseconv_modes)'
complete -c caseconv -n '__caseconv_wants yes file' -F
