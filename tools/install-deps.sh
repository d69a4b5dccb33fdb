#!/usr/bin/env bash
# Installs, from Debian's packages, whatever this project needs to build, test and run that is
# not yet on the machine. Safe to run again: it only installs what is missing.
set -euo pipefail

PACKAGES=(
    # build
    juce-modules-source cmake g++ ninja-build pkg-config libboost-dev libgtest-dev libgmock-dev
    libbenchmark-dev libjack-jackd2-dev ccache
    # fonts embedded into the program at build time
    fonts-inter
    # tests: display, audio server, window manager, fuzzing
    xvfb xauth jackd2 twm xdotool clang libclang-rt-14-dev
    # tests: an independent reader of the exported MIDI files
    python3-mido
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
