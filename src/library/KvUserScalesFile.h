#pragma once

#include "model/core/KvScale.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The text of "scales.xml", the user scale list's file. The file sits in the user's folder, where
// anything may replace it, so reading it trusts nothing: a document type declaration (the parser
// would expand its entities without bound) or nesting deeper than the format ever needs refuses
// the whole file; of the rest, every "Scale" record that has at least one usable degree is taken.

// Far more than any list the program writes: a record is a few dozen bytes.
constexpr std::size_t kvMaxScalesFileBytes = 1024 * 1024;
// The most user scales the list holds: more would not be a list anyone picks from.
constexpr std::size_t kvMaxUserScales = 1024;

// The records of the file in file order, or nothing when the text is no document at all (the list
// then stays as it is). Degrees above 11 are dropped, and a record left with none is skipped; an id
// below 68, above 65535 or repeated gets the next free id, so every id is unique and every id that
// was valid in the file is kept. Records past kvMaxUserScales are dropped.
std::optional<std::vector<ScaleDefinition>> parseUserScales (const juce::String& text);

// The file's text for the list: root "BrimsonwerkLurvex_Scales", one "Scale" per record with the
// attributes "id" and "name" and one "I" per degree in ascending order, lines wrapped at 60
// characters, CR LF line ends.
juce::String userScalesToText (const std::vector<ScaleDefinition>& scales);

// The id a new record gets: one above the highest id of the list (68 for an empty list); the
// lowest unused id from 68 when the highest is 65535; 0 when no id is left.
std::uint16_t nextFreeUserScaleId (const std::vector<ScaleDefinition>& scales);
