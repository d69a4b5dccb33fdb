#pragma once

// The draws the dice's generators share. Every draw advances the generator exactly once (twice for
// the 64-bit draw), whatever its bounds, so one seed always gives one riff.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <random>

namespace kvdraw
{
// Uniform in 0..n - 1; 0 when n is 0 or less (the generator still advances).
inline int below (juce::Random& random, int n) noexcept
{
    const auto x = (std::uint64_t) (std::uint32_t) random.nextInt();
    return n <= 0 ? 0 : (int) ((x * (std::uint64_t) n) >> 32);
}

// Uniform over low..high, both included; an empty range yields low.
inline int inRange (juce::Random& random, juce::Range<int> range) noexcept
{
    const std::int64_t low = range.getStart();
    const std::int64_t high = range.getEnd();
    const auto span = std::max (low, high + 1) - low;
    return (int) (low + below (random, (int) std::min<std::int64_t> (span, INT32_MAX)));
}

// A Mersenne Twister seeded by one draw of the given generator.
inline std::mt19937 engineSeededBy (juce::Random& random)
{
    return std::mt19937 ((std::uint32_t) random.nextInt());
}

// A Mersenne Twister seeded from a newly created, randomly seeded generator: the roll's one-off
// shuffles must not consume the dice's own sequence.
inline std::mt19937 freshEngine()
{
    juce::Random seedSource;
    return engineSeededBy (seedSource);
}
} // namespace kvdraw
