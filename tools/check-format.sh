#!/usr/bin/env bash
# Checks that every C++ source of ours is in the house style (.clang-format): a change in another
# style fails here with the formatter's own account of the lines, instead of at review.
set -uo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.h' '*.cpp')
else
    mapfile -t files < <(find src tests bench tools -name '*.h' -o -name '*.cpp')
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "check-format: the files above are not in the house style; run: clang-format -i FILE" >&2
    exit 1
fi
echo "format: ${#files[@]} sources in the house style"
