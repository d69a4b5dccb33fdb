#pragma once

#include <juce_core/juce_core.h>

// "p % of a length" as the layouts compute it. The panels were measured with several roundings
// and a pixel depends on which one a size uses, so each rule has its own name and none may stand
// in for another. The argument order is always (value, percent).

// value x percent / 100 in double precision, rounded once to float.
inline float percentAsFloat (double value, double percent) { return (float) (value * percent / 100.0); }

// length x percent in single precision, then / 100 in double precision: the editor's and the
// piano-roll overlay's proportional layout.
inline double percentOfFloatProduct (int length, float percent)
{
    return (double) ((float) length * percent) / 100.0;
}

// The same, to the nearest whole pixel (halves away from zero).
inline int roundedPercentOfFloatProduct (int length, float percent)
{
    return juce::roundToInt (percentOfFloatProduct (length, percent));
}

// The same, truncated toward zero.
inline int truncatedPercentOfFloatProduct (int length, float percent)
{
    return (int) percentOfFloatProduct (length, percent);
}

// value x (percent / 100): the fraction first, then the product, truncated toward zero. The
// library view's layout; differs from the rules above in the last bit for some percentages.
inline int truncatedPercentOfFraction (int value, double percent) { return (int) (value * (percent / 100.0)); }

// value x percent / 100 for a whole percentage, truncated toward zero. Computed in double so that
// no product overflows; for every product an int holds it equals the integer division.
inline int truncatedWholePercent (int value, int percent) { return (int) ((double) value * percent / 100.0); }
