#!/usr/bin/env bash
# Installs, from Debian's packages, whatever this project needs to build, test and run that is
# not yet on the machine (the list is tools/packages.txt). Safe to run again: it only installs
# what is missing. Installing needs root, or sudo for a user who has it.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t PACKAGES < <(grep -vE '^\s*(#|$)' tools/packages.txt | awk '{ print $1 }')

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "install-deps: these packages are missing and installing them needs root (sudo is not installed):" >&2
        echo "  ${missing[*]}" >&2
        exit 1
    fi
    SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
# Without recommends: jackd2 would otherwise bring a desktop tool set. Non-interactive: jackd2
# asks about real-time priority.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
