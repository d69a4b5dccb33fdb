#pragma once

#include <juce_core/juce_core.h>

// What the program and its plug-in scanner process say to each other over the framework's
// child-process connection (which frames and delivers the messages).

// The command-line identifier that makes the program the plug-in scanner of its twin.
inline constexpr const char* kvPluginScannerId = "lurvexpluginscanner";
// How long either side of the scanner connection waits for the other's ping before it counts the
// connection as lost. A side that dies closes the connection and is noticed at once; the pings
// only catch one that stops answering, and a busy machine can starve a healthy process for longer
// than the framework's default of 8 s, which failed good files.
inline constexpr int kvPluginScannerPingTimeoutMs = 30000;

// A request: the format name, then the plug-in file or identifier, each UTF-8 and zero-terminated.
juce::MemoryBlock kvEncodeScanRequest (const juce::String& formatName, const juce::String& fileOrIdentifier);

// Reads a request; false (both texts empty) unless the block holds the two zero-terminated texts.
bool kvDecodeScanRequest (const juce::MemoryBlock& request, juce::String& formatName, juce::String& fileOrIdentifier);

// The reply is the XML text of a "PLUGINS" element holding one plug-in description per type found.
inline constexpr const char* kvScanReplyTag = "PLUGINS";
