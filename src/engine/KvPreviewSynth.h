#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace preview
{
// The built-in preview synthesiser: 16 voices of one simple waveform with an attack-decay-sustain-
// release envelope. It sounds the riffs when no instrument plug-in is hosted.
class BasicPreviewSynthEngine : public juce::Synthesiser
{
public:
    enum Waveform
    {
        sine = 0,
        square = 1,
        saw = 2,
        triangle = 3,
    };

    static constexpr int numVoices = 16;

    // Read by the voices on the audio thread without a lock.
    struct Parameters
    {
        std::atomic<int> waveform { sine }; // 0 sine, 1 square, 2 saw, 3 triangle, other: silent
        std::atomic<float> gainDb { -12.0f };
        std::atomic<float> attackSeconds { 0.005f };
        std::atomic<float> releaseSeconds { 0.08f };
        std::atomic<int> midiChannel { 0 }; // 0: every channel
    };

    // Applies to every note below 128 on the parameter channel (or on every channel for 0).
    class Sound : public juce::SynthesiserSound
    {
    public:
        explicit Sound (const Parameters& p) : params (p) {}

        bool appliesToNote (int midiNoteNumber) override { return midiNoteNumber >= 0 && midiNoteNumber < 128; }
        bool appliesToChannel (int midiChannel) override;

    private:
        const Parameters& params;
    };

    class Voice : public juce::SynthesiserVoice
    {
    public:
        explicit Voice (const Parameters& p);

        bool canPlaySound (juce::SynthesiserSound* sound) override;
        void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheelPosition) override;
        void stopNote (float velocity, bool allowTailOff) override;
        void pitchWheelMoved (int newPitchWheelValue) override;
        void controllerMoved (int, int) override {}
        void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
        void setCurrentPlaybackSampleRate (double newRate) override;

        // Bend factor for a 14-bit wheel position: plus or minus 2 semitones at the ends.
        static double bendFactorFor (int pitchWheelPosition);
        // One sample of the waveform at phase p (0..1).
        static float waveformValue (int waveform, double p);

        double getFrequency() const noexcept { return frequency; }
        double getBendFactor() const noexcept { return bendFactor; }
        double getPhaseIncrement() const noexcept { return phaseIncrement; }
        bool isEnvelopeActive() const noexcept { return envelope.isActive(); }

    private:
        void updatePhaseIncrement();

        const Parameters& params;
        juce::ADSR envelope;
        double frequency = 440.0;
        double bendFactor = 1.0;
        double phase = 0.0;          // cycles, 0..1
        double phaseIncrement = 0.0; // cycles per sample
        float level = 0.0f;
    };

    BasicPreviewSynthEngine();

    Parameters parameters;
};
} // namespace preview
