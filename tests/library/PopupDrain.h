#pragma once

// Empties a manager's popup queue and returns what it held, in order.

#include "model/manager/KvManager.h"

#include <utility>
#include <vector>

namespace librarytest
{
inline std::vector<std::pair<KvPopupType, juce::String>> drainPopups (KvManager& m)
{
    std::vector<std::pair<KvPopupType, juce::String>> popups;
    KvPopupType type;
    juce::String text;
    std::function<void (int)> onResult;
    while (m.popupController.popMessage (type, text, onResult))
        popups.emplace_back (type, text);
    return popups;
}
} // namespace librarytest
