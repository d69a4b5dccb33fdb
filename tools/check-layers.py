#!/usr/bin/env python3
"""Keeps the directions between the source folders: each folder includes only what lies below it.

Run from anywhere; exits 1 and names every include that points the wrong way.
"""
import pathlib
import re
import sys

SRC = pathlib.Path(__file__).resolve().parent.parent / "src"

# The folder of the including file (longest match first) and the project paths it may include.
# A path ending in "/" allows the whole folder, one ending in ".h" that header alone.
BELOW = {
    "common/": ["common/"],
    # The note, scale and sequencer core stands alone.
    "model/core/": ["model/core/"],
    "serialization/": ["serialization/", "common/"],
    "files/": ["files/", "common/"],
    # Model and generation know nothing of windows, devices or files. The manager owns the
    # playhead, the MIDI and audio-track managers, the global settings and the preset manager,
    # so it sees those classes, and nothing else above it.
    "model/": ["model/", "common/",
               "engine/KvPlayhead.h", "engine/KvAudioTrackManager.h", "engine/KvMidiManager.h",
               "engine/KvGlobalSettingsManager.h", "library/KvPresetManager.h"],
    "library/": ["library/", "model/", "serialization/", "files/", "common/",
                 "engine/KvPlayhead.h", "engine/KvAppFolders.h"],
    # The device-free engine.
    # The hosted processor makes its editor, as every audio processor does.
    "engine/host/": ["engine/", "model/", "library/", "serialization/", "files/", "common/", "resources/",
                     "ui/common/KvEditor.h"],
    "engine/": ["engine/", "model/", "serialization/", "files/", "common/"],
    "resources/": ["resources/", "common/"],
    # The embedded factory presets answer the library's lookup.
    "resources/factory/": ["resources/", "common/", "library/KvFactoryPresets.h"],
    # The UI depends on the model, never the reverse; the application is the top.
    "ui/": ["ui/", "engine/", "model/", "library/", "serialization/", "files/", "common/", "resources/"],
    "app/": ["app/", "ui/", "engine/", "model/", "library/", "serialization/", "files/", "common/", "resources/"],
}
TOP_FOLDERS = {p.split("/")[0] for p in BELOW}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')

faults = []
for path in sorted(SRC.rglob("*")):
    if path.suffix not in (".h", ".cpp") or not path.is_file():
        continue
    relative = path.relative_to(SRC).as_posix()
    rule = next((folder for folder in sorted(BELOW, key=len, reverse=True) if relative.startswith(folder)), None)
    if rule is None:
        continue
    allowed = BELOW[rule]
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        target = match.group(1)
        if target.split("/")[0] not in TOP_FOLDERS:
            continue  # generated headers and the framework's
        if not any(target == a or (a.endswith("/") and target.startswith(a)) for a in allowed):
            faults.append(f"src/{relative}:{number}: {rule} may not include {target}")

if faults:
    print("Includes that point up or across the layers:", *faults, sep="\n  ")
    sys.exit(1)
print(f"layers: every include of src/ points down")
