// The library's riff lanes. The layout gives them no place yet, so none is built: the panel
// keeps six empty slots and Remix All has no indicator to show.
#include "ui/library/KvLibraryPanel.h"

class KvLibraryPanel::RiffLane : public juce::Component
{
};

void KvLibraryPanel::RiffLaneDeleter::operator() (RiffLane* lane) const noexcept
{
    delete lane;
}

KvLibraryPanel::RiffLanePtr KvLibraryPanel::createRiffLane (int, KvLibraryPanel&)
{
    return nullptr;
}

void KvLibraryPanel::flashRemixIndicator (int) {}
