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

# The package that owns a path; /bin and /usr/bin are one folder on Debian, and dpkg may know a
# file under either name.
owner_of() {
    local path=$1 alt
    dpkg-query -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1 && return
    case "$path" in
        /usr/bin/*) alt="/bin/${path#/usr/bin/}" ;;
        /usr/sbin/*) alt="/sbin/${path#/usr/sbin/}" ;;
        /bin/*) alt="/usr/bin/${path#/bin/}" ;;
        /sbin/*) alt="/usr/sbin/${path#/sbin/}" ;;
        *) return ;;
    esac
    dpkg-query -S "$alt" 2>/dev/null | head -n 1 | cut -d: -f1
}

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
        # Follow alternatives and links to the file a package really installed.
        real=$(readlink -f "$path")
        owners="$(owner_of "$path") $(owner_of "$real")"
        # dpkg reports "package" or "package:arch" and, for a diversion, several names.
        if ! grep -qE "(^|[ ,])${package//+/\\+}(:[a-z0-9]+)?([ ,]|$)" <<<"$owners"; then
            fail "$program ($path) does not come from the Debian package $package (owner: $(tr -s " " <<<"$owners" | sed "s/^ //;s/ $//"))"
        fi
    done
done < <(grep -vE '^\s*(#|$)' tools/packages.txt)

if [ "$failures" -gt 0 ]; then
    echo "check-tools: $failures of $checked programs missing or from another package; run tools/install-deps.sh" >&2
    exit 1
fi
echo "check-tools: all $checked programs and modules present"
