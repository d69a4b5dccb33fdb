/*
 * Turns the description of a drag into an edit of the target riff, or of both riffs. droppedRiff
 * checks the prefix, takes the riff number from trailingNumber and refuses the target itself.
 * dropRiff goes through that same check before it touches a sequencer, then swaps or copies as one
 * undo step.
 */
#include "ui/sequencer/KvRiffDrop.h"

#include "model/manager/KvManager.h"

namespace Kv
{
std::optional<int> trailingNumber (const juce::String& s)
{
    int i = s.length();
    while (i > 0 && juce::CharacterFunctions::isDigit (s[i - 1]))
        --i;
    // More than six digits give no number, which keeps the value well inside an int. For "rs12" i
    // stops at 2 and the value is 12.
    if (i == s.length() || s.length() - i > 6)
        return std::nullopt;
    const int value = s.substring (i).getIntValue();
    // "rs-3" yields -3, which droppedRiff refuses instead of taking it for riff 3.
    return (i > 0 && s[i - 1] == '-') ? -value : value;
}

bool isRiffDescription (const juce::String& d) { return d.startsWith ("rd") || d.startsWith ("rs"); }

std::optional<std::uint8_t> droppedRiff (const juce::String& description, std::uint8_t targetRiff)
{
    if (! isRiffDescription (description))
        return std::nullopt;
    const auto k = trailingNumber (description);
    if (! k.has_value() || *k < 0 || *k >= KvManager::numRiffs || *k == targetRiff)
        return std::nullopt;
    return (std::uint8_t) *k;
}

bool dropRiff (KvManager& manager, const juce::String& description, std::uint8_t targetRiff)
{
    const auto source = droppedRiff (description, targetRiff);
    if (! source.has_value() || targetRiff >= KvManager::numRiffs)
        return false;
    auto& target = *manager.sequencers[targetRiff];
    auto& other = *manager.sequencers[*source];
    manager.undoHistory.beginTransaction();
    {
        // Both riffs change; the audio thread must see both or neither.
        const juce::ScopedLock callbackLock (manager.getCallbackLock());
        if (description.startsWith ("rs"))
            target.swapWith (&other);
        else
            target.copyNotesFrom (&other);
    }
    manager.undoHistory.endTransaction();
    return true;
}
} // namespace Kv
