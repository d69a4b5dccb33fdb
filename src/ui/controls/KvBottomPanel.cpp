/*
 * Builds the three keyboards from the manager's zones and places them side by side. A zone change
 * passes the new lowest keys to the keyboards and lays them out again, so their places follow
 * their ranges while their array positions stay fixed.
 */
#include "ui/controls/KvBottomPanel.h"

#include "ui/controls/KvBottomKeyboards.h"

#include <algorithm>

KvBottomPanel::KvBottomPanel (KvManager& m) : manager (m)
{
    auto& pm = manager.performanceManager;
    const auto zones = pm.getKeyboardZones();

    keyboards[0] = std::make_unique<RiffsKeyboardWithHeader> (zones[KvPerformanceManager::Riffs].lowestKey, pm, manager);
    keyboards[1] = std::make_unique<SequencerKeyboardWithHeader> (zones[KvPerformanceManager::Sequencer].lowestKey, pm, manager);
    keyboards[2] = std::make_unique<RemixesKeyboardWithHeader> (zones[KvPerformanceManager::Remixes].lowestKey, pm, manager);

    for (auto& k : keyboards)
        addAndMakeVisible (*k);

    pm.listeners.add (this);
}

KvBottomPanel::~KvBottomPanel()
{
    manager.performanceManager.listeners.remove (this);
}

// The unchecked casts here rely on the constructor's order: a type changed or swapped there must
// be changed here too.
RiffsKeyboardWithHeader& KvBottomPanel::riffs() const { return static_cast<RiffsKeyboardWithHeader&> (*keyboards[0]); }
SequencerKeyboardWithHeader& KvBottomPanel::sequencer() const { return static_cast<SequencerKeyboardWithHeader&> (*keyboards[1]); }
RemixesKeyboardWithHeader& KvBottomPanel::remixes() const { return static_cast<RemixesKeyboardWithHeader&> (*keyboards[2]); }

void KvBottomPanel::resized()
{
    std::array<KvReorderableKeyboard*, 3> ordered { keyboards[0].get(), keyboards[1].get(), keyboards[2].get() };
    // Sorts pointers, not the owning array; keyboards with equal lowest keys keep the order riffs,
    // sequencer, remixes.
    std::stable_sort (ordered.begin(), ordered.end(),
                      [] (const KvReorderableKeyboard* a, const KvReorderableKeyboard* b) { return a->getLowestKey() < b->getLowestKey(); });

    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    for (auto* k : ordered)
        box.items.add (juce::FlexItem (*k).withFlex ((float) k->getNumKeys() / 12.0f, 1.0f, 0.0f));

    box.performLayout (getLocalBounds());
}

void KvBottomPanel::sequencerModeChanged (KvSequencerMode)
{
    // The keyboards show in both trigger modes.
    for (auto& k : keyboards)
        k->setVisible (true);
}

void KvBottomPanel::keyboardZonesChanged()
{
    const auto zones = manager.performanceManager.getKeyboardZones();

    for (std::size_t i = 0; i < keyboards.size(); ++i)
        keyboards[i]->setLowestKey (zones[i].lowestKey);

    // New zones can change the order without changing the panel's size, so the layout is run
    // directly.
    resized();
}
