#include "model/generate/KvDice.h"

#include "model/generate/KvDiceDraws.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"

#include <algorithm>
#include <vector>

// Remix keeps a riff's rhythm and varies the rest. Draws from the dice's generator, in order: per
// pass the partner index and the velocities of the two steps, then the density lane. The start
// steps and the scale pitches are shuffled by fresh generators.

namespace
{

KvNote* firstNoteOnStep (KvNoteList& notes, int step)
{
    for (auto& note : notes)
        if (note.start < kvPatternEnd && note.start / kvOneStep == step)
            return &note;

    return nullptr;
}
} // namespace

void shuffleBytes (std::vector<std::uint8_t>& bytes, juce::Random& generator)
{
    auto engine = kvdraw::engineSeededBy (generator);
    std::shuffle (bytes.begin(), bytes.end(), engine);
}

void KvDice::drawDensityLane (KvStep (&steps)[kvMaxSteps])
{
    // The flags are shuffled by a fresh generator; only the drawn values come from the dice's own.
    const int S = owner.stepCount;
    const int amount = (int) ((float) densityNoteAmount * (float) S / 100.0f);
    std::vector<std::uint8_t> flags ((size_t) S);

    for (int i = 0; i < S; ++i)
        flags[(size_t) i] = i < amount ? 1 : 0;

    juce::Random flagSource;
    shuffleBytes (flags, flagSource);

    const int low = densityRange.getStart();
    const int high = densityRange.getEnd();

    for (int i = 0; i < S && i < kvMaxSteps; ++i)
    {
        if (steps[i].lockDensity)
            continue;

        const bool drawn = flags[(size_t) i] != 0 && amount != 0 && low < high + 1;
        steps[i].density = (std::uint8_t) (drawn ? kvdraw::inRange (random, densityRange) : low);
    }
}

void KvDice::remix (KvStep (&steps)[kvMaxSteps], KvNoteList& notes)
{
    // Riff lock before dice lock, also for a caller that did not take it.
    const juce::ScopedLock riffLock (owner.lock);
    const juce::ScopedLock diceLock (lock);

    std::vector<std::uint8_t> startSteps;

    for (const auto& note : notes)
        if (note.start < kvPatternEnd)
            startSteps.push_back ((std::uint8_t) (note.start / kvOneStep));

    if (startSteps.empty())
        return;

    {
        juce::Random seedSource;
        shuffleBytes (startSteps, seedSource);
    }

    std::vector<std::int32_t> scalePitches = getScalePitchesInRange();

    if (scalePitches.empty())
        return;

    const std::vector<std::int32_t> ascending = scalePitches;
    shuffleIndices (scalePitches);
    const auto n = scalePitches.size();
    const int starts = (int) startSteps.size();
    const int passes = std::max (1, (starts / 7) % 256);

    for (int i = 0; i < passes; ++i)
    {
        const int a = startSteps[(size_t) i];
        KvNote* noteA = firstNoteOnStep (notes, a);

        if (noteA == nullptr)
            continue;

        const int j = kvdraw::below (random, starts);
        const int b = startSteps[(size_t) j];
        KvNote* noteB = firstNoteOnStep (notes, b);

        if (! lockPitch)
        {
            if (! noteA->locked)
                noteA->pitch = (std::uint8_t) scalePitches[(size_t) i % n];

            if (noteB != nullptr && ! noteB->locked)
                noteB->pitch = (std::uint8_t) scalePitches[(size_t) j % n];
        }

        if (! lockVolume)
        {
            if (! steps[a].lockVolume)
                steps[a].volume = (std::uint8_t) kvdraw::inRange (random, volumeRange);

            if (! steps[b].lockVolume)
                steps[b].volume = (std::uint8_t) kvdraw::inRange (random, volumeRange);
        }
    }

    if (! lockDensity)
        drawDensityLane (steps);

    // Scale fit, locked notes included: an off-scale pitch keeps its place between the riff's
    // lowest and highest pitch, measured on the scale pitches of the range.
    int low = 127;
    int high = 0;
    std::vector<KvNote*> offScale;

    for (auto& note : notes)
    {
        if (note.continuation || note.start >= kvPatternEnd)
            continue;

        low = std::min (low, (int) note.pitch);
        high = std::max (high, (int) note.pitch);

        if (! std::binary_search (ascending.begin(), ascending.end(), (std::int32_t) note.pitch))
            offScale.push_back (&note);
    }

    std::stable_sort (offScale.begin(), offScale.end(), [] (const KvNote* x, const KvNote* y) {
        return x->start != y->start ? x->start < y->start : x->pitch < y->pitch;
    });

    const int last = (int) ascending.size() - 1;

    for (size_t k = 0; k < offScale.size(); ++k)
    {
        auto& note = *offScale[k];
        int index;

        if (high > low)
        {
            const double f = juce::jlimit (0.0, 1.0, (double) (note.pitch - low) / (double) (high - low));
            index = juce::jlimit (0, last, juce::roundToInt (f * (double) last));
        }
        else
        {
            index = (int) (k % ascending.size());
        }

        note.pitch = (std::uint8_t) ascending[(size_t) index];
    }
}

void KvDice::randomizeGenrePattern (std::uint8_t root, std::uint16_t scaleId)
{
    juce::Range<int> range;
    {
        const juce::ScopedLock sl (lock);
        range = pitchRange;
    }

    owner.setScaleRoot (root);
    owner.setScaleType (scaleId);
    owner.fitToScale();

    for (auto& riff : manager.sequencers)
        if (riff != nullptr)
            riff->dice.setPitchRange (range);

    for (int pass = 0; pass < 5; ++pass)
        remix (owner.steps, owner.notes);
}
