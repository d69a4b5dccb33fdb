/*
 * Renders notes as one of four basic waveforms, shaped by an envelope and added into the output
 * buffer. The constructor hands the voices and the one sound a reference to the same atomic
 * parameters. Starting a note sets its frequency, level and envelope times, and a wheel move
 * changes only the bend; both then refresh the phase step that rendering advances by. Waveform and
 * gain are read once per rendered block, so they also change notes already sounding, while a new
 * attack or release time waits for the next note.
 */
#include "engine/KvPreviewSynth.h"

#include <cmath>

namespace preview
{
bool BasicPreviewSynthEngine::Sound::appliesToChannel (int midiChannel)
{
    const int channel = params.midiChannel.load (std::memory_order_relaxed);
    return channel == 0 || channel == midiChannel;
}

//==================================================================================================
BasicPreviewSynthEngine::Voice::Voice (const Parameters& p) : params (p)
{
    // Starting values only: startNote replaces the parameters, and setCurrentPlaybackSampleRate
    // the rate.
    envelope.setSampleRate (44100.0);
    envelope.setParameters ({ 0.1f, 0.1f, 1.0f, 0.1f });
}

bool BasicPreviewSynthEngine::Voice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<Sound*> (sound) != nullptr;
}

double BasicPreviewSynthEngine::Voice::bendFactorFor (int pitchWheelPosition)
{
    // The centre, 8192, gives 0 and so a factor of 1. Position 0 gives exactly -1, while the top,
    // 16383, gives 8191 / 8192, a hair under 2 semitones.
    const double b = juce::jlimit (-1.0, 1.0, (pitchWheelPosition - 8192) / 8192.0);
    return std::pow (2.0, 2.0 * b / 12.0);
}

float BasicPreviewSynthEngine::Voice::waveformValue (int waveform, double p)
{
    switch (waveform)
    {
        case sine: return (float) std::sin (juce::MathConstants<double>::twoPi * p);
        case square: return p < 0.5 ? 1.0f : -1.0f;
        case saw: return (float) (2.0 * p - 1.0);
        // Rises from -1 at p = 0 through 0 at 0.25 to 1 at 0.5, then falls back.
        case triangle: return (float) (1.0 - 4.0 * std::abs (p - 0.5));
        default: return 0.0f;
    }
}

void BasicPreviewSynthEngine::Voice::updatePhaseIncrement()
{
    const double rate = getSampleRate();
    // An unbent 440 Hz note at 44100 Hz steps about 0.00998 cycles per sample. Without a rate the
    // step is 0, which avoids a division by zero.
    phaseIncrement = rate > 0.0 ? bendFactor * frequency / rate : 0.0;
}

void BasicPreviewSynthEngine::Voice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*,
                                                int pitchWheelPosition)
{
    // Equal temperament around note 69: 69 gives 440 Hz and 81, an octave up, 880 Hz.
    frequency = 440.0 * std::pow (2.0, (midiNoteNumber - 69) / 12.0);
    bendFactor = bendFactorFor (pitchWheelPosition);
    level = juce::jlimit (0.0f, 1.0f, velocity);
    phase = 0.0;

    juce::ADSR::Parameters p;
    p.attack = juce::jlimit (0.0f, 2.0f, params.attackSeconds.load (std::memory_order_relaxed));
    p.decay = 0.015f;
    p.sustain = 0.85f;
    p.release = juce::jlimit (0.0f, 5.0f, params.releaseSeconds.load (std::memory_order_relaxed));
    envelope.setParameters (p);
    envelope.noteOn();

    updatePhaseIncrement();
}

void BasicPreviewSynthEngine::Voice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
        envelope.noteOff(); // enters release from the current level; a release time of 0 resets it
    else
        envelope.reset();

    // A voice with a release tail stays taken here; renderNextBlock frees it once the envelope has
    // run out.
    if (! envelope.isActive())
        clearCurrentNote();
}

void BasicPreviewSynthEngine::Voice::pitchWheelMoved (int newPitchWheelValue)
{
    bendFactor = bendFactorFor (newPitchWheelValue);
    updatePhaseIncrement();
}

void BasicPreviewSynthEngine::Voice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);

    if (newRate > 0.0)
        envelope.setSampleRate (newRate);
}

void BasicPreviewSynthEngine::Voice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (! envelope.isActive())
    {
        clearCurrentNote();
        return;
    }

    const int waveform = params.waveform.load (std::memory_order_relaxed);
    const float gainDb = juce::jlimit (-96.0f, 12.0f, params.gainDb.load (std::memory_order_relaxed));
    // Decibels to amplitude: 0 dB gives 1, and -12 dB about 0.25.
    const float gain = std::pow (10.0f, gainDb / 20.0f);
    const int numChannels = output.getNumChannels();
    auto* const* channels = output.getArrayOfWritePointers();

    for (int s = startSample; s < startSample + numSamples; ++s)
    {
        const float env = envelope.getNextSample();
        const float value = waveformValue (waveform, phase) * level * gain * env;

        // Added, not assigned, because the other voices render into the same buffer.
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][s] += value;

        // The phase stays within 0..1; a step of a whole cycle or more only happens at very low
        // sample rates.
        phase += phaseIncrement;

        if (phase >= 1.0)
            phase = phaseIncrement < 1.0 ? phase - 1.0 : phase - std::floor (phase);

        if (! envelope.isActive())
        {
            // The note ended inside the block: the voice becomes free, and the remaining samples
            // get nothing from it.
            clearCurrentNote();
            break;
        }
    }
}

//==================================================================================================
BasicPreviewSynthEngine::BasicPreviewSynthEngine()
{
    for (int i = 0; i < numVoices; ++i)
        addVoice (new Voice (parameters));

    addSound (new Sound (parameters));
    // Lets a block be split at any sample, so a note starts at its event's own position instead of
    // being grouped into larger steps.
    setMinimumRenderingSubdivisionSize (1, false);
}
} // namespace preview
