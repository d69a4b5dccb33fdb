#include "engine/KvPreviewSynth.h"

#include <gtest/gtest.h>

#include <cmath>

using preview::BasicPreviewSynthEngine;

namespace
{
constexpr double rate = 44100.0;

// Renders one note (and optionally its release) through a fresh engine; returns channel 0.
struct NoteRender
{
    explicit NoteRender (int waveform, float releaseSeconds = 0.08f)
    {
        engine.parameters.waveform = waveform;
        engine.parameters.releaseSeconds = releaseSeconds;
        engine.setCurrentPlaybackSampleRate (rate);
    }

    juce::AudioBuffer<float> render (const juce::MidiBuffer& midi, int numSamples)
    {
        juce::AudioBuffer<float> out (2, numSamples);
        out.clear();
        engine.renderNextBlock (out, midi, 0, numSamples);
        return out;
    }

    BasicPreviewSynthEngine engine;
};

// Rising zero crossings per second of channel 0, skipping the attack.
double measuredFrequency (const juce::AudioBuffer<float>& b, int from)
{
    const float* x = b.getReadPointer (0);
    int first = -1, last = -1, crossings = 0;

    for (int i = from + 1; i < b.getNumSamples(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            else
                ++crossings;
            last = i;
        }
    }

    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

float peak (const juce::AudioBuffer<float>& b, int from, int to)
{
    float p = 0.0f;
    for (int i = from; i < to; ++i)
        p = std::max (p, std::abs (b.getSample (0, i)));
    return p;
}

juce::MidiBuffer noteOnAt0 (int note, float velocity = 1.0f, int channel = 1)
{
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::noteOn (channel, note, velocity), 0);
    return m;
}
} // namespace

TEST (PreviewSynth, StartsWithItsParametersAndSixteenVoices)
{
    BasicPreviewSynthEngine engine;
    EXPECT_EQ (engine.getNumVoices(), 16);
    EXPECT_EQ (engine.getNumSounds(), 1);
    EXPECT_EQ (engine.parameters.waveform.load(), 0);
    EXPECT_FLOAT_EQ (engine.parameters.gainDb.load(), -12.0f);
    EXPECT_FLOAT_EQ (engine.parameters.attackSeconds.load(), 0.005f);
    EXPECT_FLOAT_EQ (engine.parameters.releaseSeconds.load(), 0.08f);
    EXPECT_EQ (engine.parameters.midiChannel.load(), 0);
}

TEST (PreviewSynth, WaveformShapes)
{
    struct Case
    {
        int waveform;
        float at0, at25, at50, at75;
    };

    const Case cases[] = {
        { 0, 0.0f, 1.0f, 0.0f, -1.0f },  // sine
        { 1, 1.0f, 1.0f, -1.0f, -1.0f }, // square
        { 2, -1.0f, -0.5f, 0.0f, 0.5f }, // saw
        { 3, -1.0f, 0.0f, 1.0f, 0.0f },  // triangle
        { 7, 0.0f, 0.0f, 0.0f, 0.0f },   // anything else is silent
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.waveform);
        EXPECT_NEAR (BasicPreviewSynthEngine::Voice::waveformValue (c.waveform, 0.0), c.at0, 1e-6);
        EXPECT_NEAR (BasicPreviewSynthEngine::Voice::waveformValue (c.waveform, 0.25), c.at25, 1e-6);
        EXPECT_NEAR (BasicPreviewSynthEngine::Voice::waveformValue (c.waveform, 0.5), c.at50, 1e-6);
        EXPECT_NEAR (BasicPreviewSynthEngine::Voice::waveformValue (c.waveform, 0.75), c.at75, 1e-6);
    }
}

TEST (PreviewSynth, NotePitchAndPitchWheel)
{
    // Note 69 with the wheel at its centre is 440 Hz.
    {
        NoteRender r (BasicPreviewSynthEngine::sine);
        const auto out = r.render (noteOnAt0 (69), (int) rate);
        EXPECT_NEAR (measuredFrequency (out, 2000), 440.0, 0.5);
        // Both channels carry the same signal.
        EXPECT_EQ (out.getSample (0, 12345), out.getSample (1, 12345));
    }

    // The wheel at its top raises it by almost two semitones, also when it moved before the note.
    {
        NoteRender r (BasicPreviewSynthEngine::sine);
        juce::MidiBuffer m;
        m.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
        m.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), 0);
        const auto out = r.render (m, (int) rate);
        const double expected = 440.0 * std::pow (2.0, 2.0 * (8191.0 / 8192.0) / 12.0);
        EXPECT_NEAR (measuredFrequency (out, 2000), expected, 0.5);
    }

    // A wheel move while the note sounds retunes it.
    {
        NoteRender r (BasicPreviewSynthEngine::sine);
        juce::MidiBuffer m;
        m.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
        m.addEvent (juce::MidiMessage::pitchWheel (1, 0), 22050);
        const auto out = r.render (m, (int) rate);
        juce::AudioBuffer<float> secondHalf (1, 22050);
        secondHalf.copyFrom (0, 0, out, 0, 22050, 22050);
        EXPECT_NEAR (measuredFrequency (secondHalf, 100), 220.0 * std::pow (2.0, -2.0 / 12.0), 0.5);
    }

    EXPECT_DOUBLE_EQ (BasicPreviewSynthEngine::Voice::bendFactorFor (8192), 1.0);
    EXPECT_DOUBLE_EQ (BasicPreviewSynthEngine::Voice::bendFactorFor (0), std::pow (2.0, -2.0 / 12.0));
}

TEST (PreviewSynth, LevelFollowsVelocityGainAndEnvelope)
{
    // After attack (5 ms) and decay (15 ms) a sine sits at sustain 0.85 x -12 dB x velocity.
    NoteRender r (BasicPreviewSynthEngine::sine);
    const auto full = r.render (noteOnAt0 (69, 1.0f), 8000);
    const float gain = std::pow (10.0f, -12.0f / 20.0f);
    EXPECT_NEAR (peak (full, 4000, 8000), 0.85f * gain, 1e-3f);

    NoteRender quiet (BasicPreviewSynthEngine::sine);
    const auto half = quiet.render (noteOnAt0 (69, 0.5f), 8000);
    EXPECT_NEAR (peak (half, 4000, 8000), 0.5f * 0.85f * gain, 1e-3f);

    // The attack ramps up from silence over 5 ms (220 samples).
    EXPECT_LT (peak (full, 0, 20), 0.1f * gain);
    EXPECT_LT (peak (full, 0, 20), peak (full, 100, 120));

    // Gain is held to -96..+12 dB.
    NoteRender loud (BasicPreviewSynthEngine::square);
    loud.engine.parameters.gainDb = 40.0f;
    const auto clipped = loud.render (noteOnAt0 (69), 8000);
    EXPECT_NEAR (peak (clipped, 4000, 8000), 0.85f * std::pow (10.0f, 12.0f / 20.0f), 1e-3f);
}

TEST (PreviewSynth, ReleaseTailAndImmediateStop)
{
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    m.addEvent (juce::MidiMessage::noteOff (1, 60), 4410);

    // With the default release of 80 ms the note fades out over 3528 samples.
    NoteRender tail (BasicPreviewSynthEngine::square);
    const auto faded = tail.render (m, 20000);
    EXPECT_GT (peak (faded, 4410 + 100, 4410 + 200), 0.05f);
    EXPECT_EQ (peak (faded, 4410 + 3528 + 2, 20000), 0.0f);
    EXPECT_FALSE (tail.engine.getVoice (0)->isVoiceActive());

    // A release time of 0 stops the note at once, even with tail-off.
    NoteRender cut (BasicPreviewSynthEngine::square, 0.0f);
    const auto stopped = cut.render (m, 20000);
    EXPECT_GT (peak (stopped, 4000, 4410), 0.1f);
    EXPECT_EQ (peak (stopped, 4410, 20000), 0.0f);
    EXPECT_FALSE (cut.engine.getVoice (0)->isVoiceActive());

    // allNotesOff without tail-off silences and frees every voice at once.
    NoteRender held (BasicPreviewSynthEngine::saw);
    held.render (noteOnAt0 (60), 1000);
    EXPECT_TRUE (held.engine.getVoice (0)->isVoiceActive());
    held.engine.allNotesOff (0, false);
    EXPECT_FALSE (held.engine.getVoice (0)->isVoiceActive());
    EXPECT_EQ (peak (held.render ({}, 1000), 0, 1000), 0.0f);
}

TEST (PreviewSynth, ChannelParameterSelectsWhichNotesSound)
{
    NoteRender r (BasicPreviewSynthEngine::saw);
    r.engine.parameters.midiChannel = 3;

    EXPECT_EQ (peak (r.render (noteOnAt0 (60, 1.0f, 1), 2000), 0, 2000), 0.0f);
    EXPECT_GT (peak (r.render (noteOnAt0 (62, 1.0f, 3), 2000), 0, 2000), 0.1f);
}
