# fish --no-config fish-candidates.fish COMPLETION_DIR LINE...
# With the completion directory first where fish looks for completions, so
# that each program's file is loaded as an installed one is, completes each
# LINE as Tab would; prints "@@ LINE" and then the candidates, one a line
# (a description after a tab).
set -p fish_complete_path $argv[1]
for line in $argv[2..-1]
    echo "@@ $line"
    complete -C "$line"
end
