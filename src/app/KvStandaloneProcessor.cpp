/*
 * Supplies a processor with one stereo output that renders only silence yet opens the program's
 * editor, made by a factory function that marks it as standalone while it is constructed.
 */
#include "app/KvStandaloneHolder.h"

#include "ui/common/KvEditor.h"

namespace
{
// A silent processor with the program's bus set: one stereo output "Output", no input.
class SilentProcessor final : public juce::AudioProcessor
{
public:
    SilentProcessor()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return "Lurvex 4"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        // Every output bus has to be mono or stereo; a disabled one passes only from index 1 on.
        // So stereo plus a disabled second bus is accepted, while a disabled first bus is refused.
        for (int i = 0; i < layouts.outputBuses.size(); ++i)
        {
            const auto& set = layouts.outputBuses.getReference (i);
            if (set != juce::AudioChannelSet::mono() && set != juce::AudioChannelSet::stereo() && ! (i > 0 && set.isDisabled()))
                return false;
        }
        return true;
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return new KvEditor (*this); }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

std::unique_ptr<juce::AudioProcessor> createStandaloneProcessor()
{
    // The framework's base constructor copies this type into the new processor, so it must be set
    // before the construction and put back afterwards. Otherwise processors created later on this
    // thread would count as standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::AudioProcessor> processor (new SilentProcessor());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}
