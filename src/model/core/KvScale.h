#pragma once

#include "model/core/KvListenerList.h"

#include <boost/container/flat_set.hpp>
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Semitone offsets above a root, ascending, each 0..11, no repeats.
using KvScaleDegrees = boost::container::flat_set<std::uint8_t>;

struct ScaleDefinition
{
    ScaleDefinition (juce::String scaleName, KvScaleDegrees scaleOffsets, std::uint16_t scaleId)
        : name (std::move (scaleName)), offsets (std::move (scaleOffsets)), id (scaleId)
    {
    }

    juce::String name;
    KvScaleDegrees offsets;
    std::uint16_t id;
};

inline bool operator== (const ScaleDefinition& a, const ScaleDefinition& b)
{
    return a.id == b.id && a.name == b.name && a.offsets == b.offsets;
}

inline bool operator!= (const ScaleDefinition& a, const ScaleDefinition& b) { return ! (a == b); }

constexpr std::uint16_t kvNumBuiltInScales = 67;
constexpr std::uint16_t kvFirstUserScaleId = 68;

// The built-in scales; the record with id n sits at position n - 1.
extern const std::array<ScaleDefinition, kvNumBuiltInScales> builtInScaleTable;

// The process-wide list of user scales (ids 68 and up, each id at most once), in the order the
// manager loaded or added them. Read and changed on the message thread.
std::vector<ScaleDefinition>& userScales();

// A riff's scale: root pitch class and the degree set of the selected scale. It has no lock of its
// own: the owning riff changes it under the riff's lock, and other threads read it under that lock.
class KvScale
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void rootChanged (std::uint8_t riffIndex, std::uint8_t newRoot) {}
        // The id travels in 8 bits; a receiver that needs the full id reads it from the scale.
        virtual void scaleTypeChanged (std::uint8_t riffIndex, std::uint8_t newScaleId) {}
    };

    static constexpr std::uint16_t defaultScaleId = 4; // "Minor"

    explicit KvScale (std::uint8_t riffIndex);

    std::uint8_t getRiffIndex() const { return riffIndex; }
    std::uint8_t getRoot() const { return root; }
    std::uint16_t getScaleType() const { return scaleId; }
    const KvScaleDegrees& getDegrees() const { return degrees; }

    // Stores a new root (0..11, not range-checked) and notifies; the current root is ignored.
    void setRoot (std::uint8_t newRoot);

    // Selects a built-in (1..67) or user (68+) scale, copying its offsets, and notifies even when the id
    // is the current one. An id naming no scale changes nothing and notifies nobody.
    void setScaleType (std::uint16_t newScaleId);

    // Replaces the degree set without touching the scale id (the riff's custom-scale preview).
    void setDegrees (const KvScaleDegrees& newDegrees) { degrees = newDegrees; }

    // The scale pitch nearest to the pitch within 0..127, upper neighbour first.
    std::uint8_t quantizeToScale (std::uint8_t pitch) const;

    // True when the pitch's class relative to the root is one of the degrees.
    bool isOnScale (int pitch) const;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    KvListenerList<Listener> listeners;

private:
    std::uint8_t riffIndex;
    std::uint8_t root = 0;
    std::uint16_t scaleId = defaultScaleId;
    KvScaleDegrees degrees;
};

// Snaps the pitch to the nearest pitch of the scale inside the limits (low, high), 0..127 when absent.
// At equal distance the preferred direction wins. An empty degree set leaves the pitch untouched; when
// no scale pitch lies inside the limits the pitch is only clamped.
void quantizeToScale (const KvScale& scale, int& pitch,
                      std::optional<std::pair<int, int>> limits = std::nullopt,
                      bool preferUp = true);

// Piano-roll rows to pitches for one riff: all 128 pitches unfolded, only the scale's pitches folded.
class KvScalePitchMap
{
public:
    explicit KvScalePitchMap (const KvScale& ownerScale);

    // Refills pitches and count from the scale and the fold flag.
    void buildScalePitchMap();

    // Rows [first, end) that show the pitch; an off-scale pitch in a folded map gives the empty range
    // at the row where it would be inserted.
    std::pair<int, int> lookupScalePitch (int pitch) const;

    const KvScale& owner;
    std::array<std::int32_t, 128> pitches {};
    std::uint32_t count = 128;
    bool folded = false;
};
