#pragma once

#include "model/generate/KvPerformanceManager.h"
#include "ui/controls/KvReorderableKeyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class KvManager;
template <typename Header, typename Keyboard>
class KeyboardWithHeader;
class RiffsHeader;
class SequencerHeader;
class RemixesHeader;
class RiffsKeyboard;
class SequencerKeyboard;
class RemixesKeyboard;

// The strip at the bottom of the editor: the riffs ("TRACKS 1-6"), sequencer and remixes keyboards
// side by side, each under its header, ordered left to right by the lowest keys of their zones and
// as wide as their key counts (the 24-key remixes keyboard twice a 12-key one).
class KvBottomPanel : public juce::Component, public KvPerformanceManager::Listener
{
public:
    explicit KvBottomPanel (KvManager& manager);
    ~KvBottomPanel() override;

    template <typename Fn>
    void forEachKeyboard (Fn&& fn)
    {
        for (auto& k : keyboards)
            fn (*k);
    }

    void resized() override;

    void sequencerModeChanged (KvSequencerMode) override;
    void keyboardZonesChanged() override;

    KeyboardWithHeader<RiffsHeader, RiffsKeyboard>& riffs() const;
    KeyboardWithHeader<SequencerHeader, SequencerKeyboard>& sequencer() const;
    KeyboardWithHeader<RemixesHeader, RemixesKeyboard>& remixes() const;

    KvManager& manager;
    // Riffs, sequencer, remixes: the order they are built in, not the order they are shown in.
    std::array<std::unique_ptr<KvReorderableKeyboard>, 3> keyboards;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvBottomPanel)
};
