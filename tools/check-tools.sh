#!/usr/bin/env bash
# Checks that every program the build, the tests and the scripts start is on the PATH and comes
# from the package tools/packages.txt names for it (so tools/install-deps.sh installs it on a
# fresh machine), and that python3 imports the modules the tests use. Run first by the tests, it
# turns a forgotten install step into one clear failure instead of tests that skip or fail later.
set -uo pipefail
cd "$(dirname "$0")/.."

# Only the system's own folders: a program a developer put in ~/bin or /usr/local proves nothing
# about a fresh machine.
SYSTEM_PATH=/usr/sbin:/usr/bin:/sbin:/bin

failures=0
checked=0
fail() { echo "check-tools: $*" >&2; failures=$((failures + 1)); }

# /bin and /usr/bin are one folder on Debian, and dpkg may know a file under either name: ask for
# both, and for the file a link or an alternative finally points to.
names_of() {
    local path=$1
    echo "$path"
    case "$path" in
        /usr/bin/*) echo "/bin/${path#/usr/bin/}" ;;
        /usr/sbin/*) echo "/sbin/${path#/usr/sbin/}" ;;
        /bin/*) echo "/usr/bin/${path#/bin/}" ;;
        /sbin/*) echo "/usr/sbin/${path#/sbin/}" ;;
    esac
}

declare -A expected_package=() names_to_program=()
while read -r package programs; do
    for program in $programs; do
        checked=$((checked + 1))
        if [[ $program == import:* ]]; then
            module=${program#import:}
            PATH=$SYSTEM_PATH python3 -c "import $module" 2>/dev/null \
                || fail "python3 cannot import $module: install the Debian package $package"
            continue
        fi
        path=$(PATH=$SYSTEM_PATH command -v "$program") \
            || { fail "$program is not installed: install the Debian package $package"; continue; }
        expected_package[$program]=$package
        for name in $(names_of "$path") $(names_of "$(readlink -f "$path")"); do
            names_to_program[$name]=$program
        done
    done
done < <(grep -vE '^\s*(#|$)' tools/packages.txt)

# One query for every path: dpkg reads its file lists once. Lines read "pkg[:arch][, pkg]: path".
declare -A owners=()
if [ ${#names_to_program[@]} -gt 0 ]; then
    while IFS= read -r line; do
        path=${line##*: }
        program=${names_to_program[$path]:-}
        [ -n "$program" ] && owners[$program]+="${line%: *}, "
    done < <(dpkg-query -S "${!names_to_program[@]}" 2>/dev/null)
fi
for program in "${!expected_package[@]}"; do
    package=${expected_package[$program]}
    found=${owners[$program]:-}
    if ! grep -qE "(^|[ ,])${package//+/\\+}(:[a-z0-9]+)?(,|$)" <<<"$found"; then
        owner_text=${found%, }
        fail "$program does not come from the Debian package $package (owned by: ${owner_text:-no package})"
    fi
done

if [ "$failures" -gt 0 ]; then
    echo "check-tools: $failures of $checked programs missing or from another package; run tools/install-deps.sh" >&2
    exit 1
fi
echo "check-tools: all $checked programs and modules present"
