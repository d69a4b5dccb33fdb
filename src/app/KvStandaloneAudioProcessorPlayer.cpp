#include "app/KvStandaloneAudioProcessorPlayer.h"

namespace
{
// Points the processor's channels at the device buffers: processor inputs take the device inputs
// in order (wrapping round when the device has fewer, silence when it has none); inputs beyond
// the device outputs live in the temporary buffer; output-only channels start cleared.
void initialiseIoBuffers (const float* const* ins, int numIns, float* const* outs, int numSamples,
                          int processorIns, int processorOuts, juce::AudioBuffer<float>& tempBuffer,
                          std::vector<float*>& channels)
{
    jassert ((int) channels.size() >= juce::jmax (processorIns, processorOuts));

    size_t total = 0;
    const auto numBytes = (size_t) numSamples * sizeof (float);

    const auto prepareInput = [&] (int index)
    {
        if (numIns == 0)
            juce::zeromem (channels[total], numBytes);
        else
            std::memcpy (channels[total], ins[index % numIns], numBytes);
    };

    if (processorIns > processorOuts)
    {
        jassert (tempBuffer.getNumChannels() >= processorIns - processorOuts);
        jassert (tempBuffer.getNumSamples() >= numSamples);

        for (int i = 0; i < processorOuts; ++i)
        {
            channels[total] = outs[i];
            prepareInput (i);
            ++total;
        }
        for (int i = processorOuts; i < processorIns; ++i)
        {
            channels[total] = tempBuffer.getWritePointer (i - processorOuts);
            prepareInput (i);
            ++total;
        }
    }
    else
    {
        for (int i = 0; i < processorIns; ++i)
        {
            channels[total] = outs[i];
            prepareInput (i);
            ++total;
        }
        for (int i = processorIns; i < processorOuts; ++i)
        {
            channels[total] = outs[i];
            juce::zeromem (channels[total], numBytes);
            ++total;
        }
    }
}
} // namespace

KvStandaloneAudioProcessorPlayer::NumChannels::NumChannels (const juce::AudioProcessor::BusesLayout& layout)
    : ins (layout.getNumChannels (true, 0)), outs (layout.getNumChannels (false, 0))
{
}

juce::AudioProcessor::BusesLayout KvStandaloneAudioProcessorPlayer::NumChannels::toLayout() const
{
    return { { juce::AudioChannelSet::canonicalChannelSet (ins) },
             { juce::AudioChannelSet::canonicalChannelSet (outs) } };
}

KvStandaloneAudioProcessorPlayer::KvStandaloneAudioProcessorPlayer (bool doublePrecisionProcessing)
    : isDoublePrecision (doublePrecisionProcessing)
{
}

KvStandaloneAudioProcessorPlayer::~KvStandaloneAudioProcessorPlayer()
{
    setProcessor (nullptr);
}

KvStandaloneAudioProcessorPlayer::NumChannels
KvStandaloneAudioProcessorPlayer::findMostSuitableLayout (const juce::AudioProcessor& proc) const
{
    if (proc.isMidiEffect())
        return {};

    std::vector<NumChannels> layouts { deviceChannels };
    if (deviceChannels.ins == 0 || deviceChannels.ins == 1)
    {
        layouts.emplace_back (defaultProcessorChannels.ins, deviceChannels.outs);
        layouts.emplace_back (deviceChannels.outs, deviceChannels.outs);
    }

    for (const auto& candidate : layouts)
        if (proc.checkBusesLayoutSupported (candidate.toLayout()))
            return candidate;
    return layouts.front();
}

void KvStandaloneAudioProcessorPlayer::resizeChannels()
{
    const auto maxChannels = juce::jmax (deviceChannels.ins, deviceChannels.outs,
                                         actualProcessorChannels.ins, actualProcessorChannels.outs);
    channels.resize ((size_t) maxChannels);
    tempBuffer.setSize (maxChannels, blockSize);
}

void KvStandaloneAudioProcessorPlayer::setProcessor (juce::AudioProcessor* processorToPlay)
{
    const juce::ScopedLock sl (lock);

    if (processor == processorToPlay)
        return;

    sampleCount = 0;
    bool preparedNow = false;

    if (processorToPlay != nullptr && sampleRate > 0 && blockSize > 0)
    {
        defaultProcessorChannels = NumChannels { processorToPlay->getBusesLayout() };
        actualProcessorChannels = findMostSuitableLayout (*processorToPlay);

        if (processorToPlay->isMidiEffect())
            processorToPlay->setRateAndBufferSizeDetails (sampleRate, blockSize);
        else
            processorToPlay->setPlayConfigDetails (actualProcessorChannels.ins, actualProcessorChannels.outs,
                                                   sampleRate, blockSize);

        const auto useDouble = processorToPlay->supportsDoublePrecisionProcessing() && isDoublePrecision;
        processorToPlay->setProcessingPrecision (useDouble ? juce::AudioProcessor::doublePrecision
                                                           : juce::AudioProcessor::singlePrecision);
        processorToPlay->prepareToPlay (sampleRate, blockSize);
        preparedNow = true;
    }

    auto* oldOne = isPrepared ? processor : nullptr;
    processor = processorToPlay;
    // Only a processor that was really prepared is released later: the framework's player
    // releases processors it never prepared.
    isPrepared = preparedNow;
    resizeChannels();

    if (oldOne != nullptr)
        oldOne->releaseResources();
}

void KvStandaloneAudioProcessorPlayer::setDoublePrecisionProcessing (bool doublePrecision)
{
    if (doublePrecision == isDoublePrecision)
        return;

    const juce::ScopedLock sl (lock);
    if (processor != nullptr && isPrepared)
    {
        processor->releaseResources();
        const auto useDouble = processor->supportsDoublePrecisionProcessing() && doublePrecision;
        processor->setProcessingPrecision (useDouble ? juce::AudioProcessor::doublePrecision
                                                     : juce::AudioProcessor::singlePrecision);
        processor->prepareToPlay (sampleRate, blockSize);
    }
    isDoublePrecision = doublePrecision;
}

void KvStandaloneAudioProcessorPlayer::setMidiOutput (juce::MidiOutput* midiOutputToUse)
{
    const juce::ScopedLock sl (lock);
    midiOutput = midiOutputToUse;
}

void KvStandaloneAudioProcessorPlayer::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                                         int numInputChannels,
                                                                         float* const* outputChannelData,
                                                                         int numOutputChannels,
                                                                         int numSamples,
                                                                         const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedLock sl (lock);

    incomingMidi.clear();
    messageCollector.removeNextBlockOfMessages (incomingMidi, numSamples);

    // Without a prepared processor there is no channel table for this block.
    if (processor == nullptr || ! isPrepared || numSamples > tempBuffer.getNumSamples())
    {
        for (int i = 0; i < numOutputChannels; ++i)
            juce::FloatVectorOperations::clear (outputChannelData[i], numSamples);
        return;
    }

    initialiseIoBuffers (inputChannelData, numInputChannels, outputChannelData, numSamples,
                         actualProcessorChannels.ins, actualProcessorChannels.outs, tempBuffer, channels);

    const auto totalNumChannels = juce::jmax (actualProcessorChannels.ins, actualProcessorChannels.outs);
    juce::AudioBuffer<float> buffer (channels.data(), totalNumChannels, numSamples);

    {
        const juce::ScopedLock sl2 (processor->getCallbackLock());
        sampleCount += (std::uint64_t) numSamples;

        if (! processor->isSuspended())
        {
            if (processor->isUsingDoublePrecision())
            {
                conversionBuffer.makeCopyOf (buffer, true);
                processor->processBlock (conversionBuffer, incomingMidi);
                buffer.makeCopyOf (conversionBuffer, true);
            }
            else
            {
                processor->processBlock (buffer, incomingMidi);
            }

            if (midiOutput != nullptr)
            {
                if (midiOutput->isBackgroundThreadRunning())
                    midiOutput->sendBlockOfMessages (incomingMidi, juce::Time::getMillisecondCounterHiRes(), sampleRate);
                else
                    midiOutput->sendBlockOfMessagesNow (incomingMidi);
            }
            return;
        }
    }

    for (int i = 0; i < numOutputChannels; ++i)
        juce::FloatVectorOperations::clear (outputChannelData[i], numSamples);
}

void KvStandaloneAudioProcessorPlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const auto newSampleRate = device->getCurrentSampleRate();
    const auto newBlockSize = device->getCurrentBufferSizeSamples();
    const auto numChansIn = device->getActiveInputChannels().countNumberOfSetBits();
    const auto numChansOut = device->getActiveOutputChannels().countNumberOfSetBits();

    const juce::ScopedLock sl (lock);

    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    deviceChannels = { numChansIn, numChansOut };

    resizeChannels();
    messageCollector.reset (sampleRate);
    // Room for a busy block of incoming MIDI, so that the audio thread need not grow it.
    incomingMidi.ensureSize (4096);

    if (processor != nullptr)
    {
        if (isPrepared)
            processor->releaseResources();
        isPrepared = false;

        auto* current = processor;
        processor = nullptr;
        setProcessor (current);
    }
}

void KvStandaloneAudioProcessorPlayer::audioDeviceStopped()
{
    const juce::ScopedLock sl (lock);

    if (processor != nullptr && isPrepared)
        processor->releaseResources();

    sampleRate = 0.0;
    blockSize = 0;
    isPrepared = false;
    tempBuffer.setSize (1, 1);
}

void KvStandaloneAudioProcessorPlayer::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    messageCollector.addMessageToQueue (message);
}
