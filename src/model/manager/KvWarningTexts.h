#pragma once

// The short warnings the model posts through KvManager::postWarning; the interface shows the same
// texts, so they are kept in one place.
inline constexpr const char* smartFolderEmptyWarning =
    "It looks like the SMART folder is empty which is required for this mode to do it's magic. \n"
    " Mark some of your presets as SMART and try again :)";
inline constexpr const char* emptyRemixWarning =
    "it is not possible to remix an empty sequence, add new steps to be able to remix them.";
inline constexpr const char* userScalesWriteWarning =
    "Could not write the user scales file. Check the user scales folder is writable.";
