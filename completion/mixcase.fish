# SPDX-License-Identifier: MIT
# Tab completion for mixcase in fish: caseconv's without the mode.
functions -q __caseconv_wants; or source (status dirname)/caseconv.fish

complete -c mixcase -f
complete -c mixcase -n '__caseconv_wants no first' -s h -l help -d 'Show the usage'
complete -c mixcase -n '__caseconv_wants no first' -l version -d 'Show the version and licence'
complete -c mixcase -n '__caseconv_wants no -i' -s i -l in-place -d 'Convert each file in place'
complete -c mixcase -n '__caseconv_wants no -8' -s 8 -l utf8 -d 'Read the text as UTF-8'
complete -c mixcase -n '__caseconv_wants no full' -l full -d 'UTF-8 by the full case mappings'
complete -c mixcase -n '__caseconv_wants no full' -a '--lang=tr --lang=az' -d 'Full mappings, Turkish and Azeri rules'
complete -c mixcase -n '__caseconv_wants no option' -a -- -d 'End of the options'
complete -c mixcase -n '__caseconv_wants no file' -F
