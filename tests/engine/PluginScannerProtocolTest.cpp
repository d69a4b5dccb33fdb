/*
 * Round-trips a plugin scan request, a format and a file path packed as two zero-terminated UTF-8
 * texts, and checks which malformed byte blocks the decoder refuses.
 */
#include "engine/KvPluginScannerProtocol.h"

#include <gtest/gtest.h>

TEST (PluginScannerProtocol, RequestsCarryTwoZeroTerminatedTexts)
{
    const auto request = kvEncodeScanRequest ("VST3", juce::CharPointer_UTF8 ("/home/\xc3\xa5/Synth.vst3"));
    const char expected[] = "VST3\0/home/\xc3\xa5/Synth.vst3";
    // sizeof counts the literal's own closing zero, which serves as the terminator of the second
    // text.
    ASSERT_EQ (request.getSize(), sizeof (expected));
    EXPECT_EQ (std::memcmp (request.getData(), expected, sizeof (expected)), 0);

    juce::String format, file;
    ASSERT_TRUE (kvDecodeScanRequest (request, format, file));
    EXPECT_EQ (format, "VST3");
    EXPECT_EQ (file, juce::String (juce::CharPointer_UTF8 ("/home/\xc3\xa5/Synth.vst3")));
}

TEST (PluginScannerProtocol, MalformedRequestsReadAsNothing)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool ok;
    };
    // Lengths are explicit because a string built from a bare literal would stop at the first
    // zero. The 12 bytes of "second unterminated" end just before its closing zero.
    const Case cases[] = {
        { "empty", std::string(), false },
        { "no terminator", std::string ("VST3"), false },
        { "one text", std::string ("VST3\0", 5), false },
        { "second unterminated", std::string ("VST3\0/a.vst3", 12), false },
        { "two empty texts", std::string ("\0\0", 2), true },
        { "trailing bytes ignored", std::string ("VST3\0/a.vst3\0junk", 18), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Filled beforehand to show that a failed decode clears both.
        juce::String format = "x", file = "y";
        EXPECT_EQ (kvDecodeScanRequest (juce::MemoryBlock (c.bytes.data(), c.bytes.size()), format, file), c.ok);
        if (! c.ok)
        {
            EXPECT_TRUE (format.isEmpty());
            EXPECT_TRUE (file.isEmpty());
        }
    }
}
