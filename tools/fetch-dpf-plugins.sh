#!/usr/bin/env bash
# Builds two VST3 synthesisers written by others (Kars and Nekobi from Debian's dpf-plugins source
# package) for the plug-in host tests, into build/dpf-vst3 (or the folder given). The source comes
# from the machine's own Debian archive through a private deb-src list; nothing is installed.
# When the archive cannot be reached it says so loudly and the tests that need the plug-ins skip.
# Anything else that stops it (a missing tool, a build that fails) is a fault of this machine's
# setup: under CI (CI set) it fails the run, elsewhere it warns and the tests skip.
set -uo pipefail
cd "$(dirname "$0")/.."

DEST=${1:-build/dpf-vst3}
if [ -d "$DEST/Kars.vst3" ] && [ -d "$DEST/Nekobi.vst3" ]; then
    exit 0
fi

skip() {
    echo "fetch-dpf-plugins: WARNING: $*: the third-party instrument tests will SKIP" >&2
    exit 0
}
fault() {
    echo "fetch-dpf-plugins: $*" >&2
    if [ -n "${CI:-}" ]; then exit 1; fi
    echo "fetch-dpf-plugins: WARNING: the third-party instrument tests will SKIP" >&2
    exit 0
}

command -v apt-get >/dev/null || fault "apt-get is not installed (Debian package apt)"
command -v make >/dev/null || fault "make is not installed (Debian package make; tools/install-deps.sh installs it)"
command -v g++ >/dev/null || fault "g++ is not installed (Debian package g++; tools/install-deps.sh installs it)"

# The archive the machine already uses for bookworm main.
ARCHIVE=$(grep -hE '^(URIs:|deb )' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null \
          | grep -v security | grep -oE 'https?://[^ ]+' | head -n 1)
[ -n "$ARCHIVE" ] || skip "no Debian archive in the apt sources"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/lists/partial" "$WORK/cache/archives/partial" "$WORK/src"
echo "deb-src $ARCHIVE bookworm main" > "$WORK/sources.list"
APT_OPTS=(-o Dir::Etc::SourceList="$WORK/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o Dir::State::Lists="$WORK/lists" -o Dir::Cache="$WORK/cache" -o Debug::NoLocking=1
          -o Acquire::Retries=1 -o Acquire::http::Timeout=20 -q)

timeout 180 apt-get "${APT_OPTS[@]}" update >/dev/null 2>&1 || skip "the Debian archive $ARCHIVE could not be reached for the source index"
(cd "$WORK/src" && timeout 300 apt-get "${APT_OPTS[@]}" source --download-only --tar-only dpf-plugins >/dev/null 2>&1) \
    || skip "the dpf-plugins source could not be fetched from $ARCHIVE"

TARBALL=$(ls "$WORK"/src/dpf-plugins_*.orig.tar.* 2>/dev/null | head -n 1)
[ -n "$TARBALL" ] || fault "no orig tarball downloaded"
tar -xf "$TARBALL" -C "$WORK/src" || fault "the tarball does not unpack"
SRC=$(find "$WORK/src" -mindepth 1 -maxdepth 1 -type d | head -n 1)

for plugin in Kars Nekobi; do
    timeout 600 make -C "$SRC/plugins/$plugin" vst3 HAVE_OPENGL=false HAVE_CAIRO=false -j2 >/dev/null 2>&1 \
        || fault "$plugin did not build"
done

mkdir -p "$DEST"
for plugin in Kars Nekobi; do
    rm -rf "$DEST/$plugin.vst3"
    cp -r "$SRC/bin/$plugin.vst3" "$DEST/" || fault "no $plugin.vst3 was built"
done
echo "fetch-dpf-plugins: Kars and Nekobi built into $DEST"
