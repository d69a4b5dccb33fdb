// The manager state record: KvManager::saveState and KvManager::loadState.

#include "library/KvPerformanceRecord.h"
#include "library/KvRecordIds.h"
#include "library/KvRecordLists.h"
#include "library/KvRiffRecord.h"
#include "model/manager/KvManager.h"
#include "serialization/Ksl.h"

#include <array>
#include <optional>

namespace
{
constexpr const char* productName = "Lurvex 4";
constexpr std::uint8_t stateVersion = 2;
constexpr std::int32_t pluginVersion = 0x40002;

// Everything a record holds, read before any of it is applied.
struct ManagerRecord
{
    std::uint8_t blocksCount = 8;
    KvManager::GategridMode gategridMode = KvManager::MONO;
    KvManager::GategridComplexity gategridComplexity = KvManager::HIGH;
    bool infinityActive = false;
    std::uint8_t infinitySteps = 1;
    KvInfinityMode infinityMode = KvInfinityMode::Infinity;
    std::uint8_t subdivision = 1;
    bool copyOnDrag = true;
    std::uint8_t octave = 2;
    double speed = 1.0;
    bool randomLink = true;
    bool fillLink = false;
    // readManagerRecord fills every slot, which loadState relies on when it dereferences them
    // without a check.
    std::array<std::optional<kvrec::KvRiffRecord>, KvManager::numRiffs> riffs;
    // Stays false for a record without the entry, and loadState then spreads the first riff's
    // lanes over the riffs.
    bool riffsCarryOwnLanes = false;
    kvrec::KvPerformanceRecord performance;
    // Empty when the record has no mask; loadState then uses allMode and selectedRiff instead.
    std::optional<std::uint8_t> selectedMask;
    bool allMode = true;
    std::uint8_t selectedRiff = 0;
};

// 0 and 1 tick once per loop, 2 twice, anything else four times.
std::uint8_t normalisedSubdivision (std::uint8_t stored) noexcept
{
    return stored <= 1 ? 1 : (stored == 2 ? 2 : 4);
}

// Changes nothing in the manager. For most settings the manager's current value is the fallback,
// so an entry missing from the record leaves that setting as it is.
ManagerRecord readManagerRecord (const ksl::Reader& r, KvManager& m)
{
    using namespace kvrec;
    ManagerRecord rec;

    // A stored 0 becomes 1, and a count above maxBlocks becomes maxBlocks.
    rec.blocksCount = (std::uint8_t) juce::jlimit (1, (int) KvManager::maxBlocks,
                                                   (int) r.readUInt8 (id::gategridBlocksCount, m.gategridBlocksCount.load()));

    const auto mode = r.readIntProperty (id::gategridMode, m.gategridMode.load());
    // A number that matches no mode keeps the current one, so no invalid enum value is ever made
    // from the record.
    rec.gategridMode = mode == KvManager::POLY || mode == KvManager::MONO ? (KvManager::GategridMode) mode : m.gategridMode.load();
    const auto complexity = r.readIntProperty (id::gategridComplexity, m.gategridComplexity.load());
    rec.gategridComplexity = complexity >= KvManager::LOW && complexity <= KvManager::HIGH
        ? (KvManager::GategridComplexity) complexity
        : m.gategridComplexity.load();

    {
        // These are plain fields, unlike the atomics read with load(), so they are copied under
        // the callback lock. The record is read after the lock is released, which keeps the audio
        // thread's wait short.
        const juce::ScopedLock cl (m.getCallbackLock());
        rec.infinityActive = m.gategridInfinityActive;
        rec.infinitySteps = m.gategridInfinitySteps;
        rec.infinityMode = m.gategridInfinityMode;
        rec.subdivision = m.gategridInfinitySubdivision;
        rec.copyOnDrag = m.gategridCopyOnDrag;
    }
    rec.infinityActive = r.readBoolProperty (id::gategridInfinityActive, rec.infinityActive);
    rec.infinitySteps = (std::uint8_t) juce::jlimit (1, 16, (int) r.readUInt8 (id::gategridInfinitySteps, rec.infinitySteps));
    const auto infinityMode = r.readIntProperty (id::gategridInfinityMode, (std::int32_t) rec.infinityMode);
    if (infinityMode >= 0 && infinityMode <= 2)
        rec.infinityMode = (KvInfinityMode) infinityMode;
    rec.subdivision = normalisedSubdivision (r.readUInt8 (id::gategridInfinitySubdivision, rec.subdivision));
    rec.copyOnDrag = r.readBoolProperty (id::gategridCopyMode, rec.copyOnDrag);
    rec.octave = (std::uint8_t) std::min<int> (r.readUInt8 (id::globalOctaveState, m.globalOctaveState.load()), 4);
    // A NaN or infinite speed in the record is replaced by the current speed.
    rec.speed = finiteOr (r.readDouble (id::globalPlaybackSpeed, m.globalPlaybackSpeed.load()), m.globalPlaybackSpeed.load());
    rec.randomLink = r.readBoolProperty (id::gategridRandomLink, m.gategridRandomLink.load());
    rec.fillLink = r.readBoolProperty (id::fillLink, m.fillLink.load());

    for (int i = 0; i < KvManager::numRiffs; ++i)
        rec.riffs[(std::size_t) i] = readRiffRecord (r.openElement (id::sequencer[i]), *m.sequencers[(std::size_t) i]);

    rec.riffsCarryOwnLanes = r.readBoolProperty (id::riffsCarryOwnLanes, false);

    rec.performance = readPerformanceRecord (r.openElement (id::performanceManager), m.performanceManager);

    // 0xffff stands for a missing entry. It cannot be confused with a real mask, which uses only
    // the low eight bits.
    const auto mask = r.readSmallUInt16 (id::selectedRiffsMask, 0xffff);
    if (mask != 0xffff)
        rec.selectedMask = (std::uint8_t) (mask & 0xff);
    rec.allMode = r.readBoolProperty (id::allMode, true);
    // An index past the last riff is held at the last one, so it can be used as an index into the
    // riffs.
    rec.selectedRiff = (std::uint8_t) std::min<int> (r.readUInt8 (id::selectedRiff, 0), KvManager::numRiffs - 1);
    return rec;
}

// The global lanes follow the first riff, as the record was made with them equal.
void rebuildGlobalLanes (KvManager& m)
{
    auto& first = *m.sequencers[0];
    // The bends pass through this local vector so that the riff's lock and globalBendsLock are
    // never held together here, which leaves no lock order between them to respect.
    std::vector<KvBendSegment> bends;
    {
        const juce::ScopedLock sl (first.lock);
        for (int k = 0; k < KvManager::numSteps; ++k)
        {
            m.globalVolumes[(std::size_t) k] = first.steps[k].volume;
            m.globalDensities[(std::size_t) k] = first.steps[k].density;
        }
        bends = first.bends;
    }
    {
        const juce::ScopedLock sl (m.globalBendsLock);
        m.globalBends = std::move (bends);
    }
    // Both locks taken above are released by now, so a listener can take either of them.
    m.listeners.call (&KvManager::Listener::globalVolumesChanged);
    m.listeners.call (&KvManager::Listener::globalDensitiesChanged);
    m.listeners.call (&KvManager::Listener::globalBendsChanged);
}
} // namespace

// The flag is ignored, here and in loadState: a preset and any other saved state hold the same
// record.
void KvManager::saveState (ksl::Writer& w, bool /*forPreset*/)
{
    using namespace kvrec;

    for (int i = 0; i < numRiffs; ++i)
    {
        // Each element is closed before the next one is opened on the same writer.
        auto element = w.openElement (id::sequencer[i]);
        sequencers[(std::size_t) i]->serialize_V2 (element);
        element.closeElement();
    }
    {
        auto element = w.openElement (id::performanceManager);
        performanceManager.serialize_V2 (element);
        element.closeElement();
    }

    KvInfinityMode infinityMode;
    std::uint8_t infinitySteps, subdivision;
    bool infinityActive, copyOnDrag;
    {
        // Copies the plain fields together under the lock and writes them after it is released, so
        // the audio thread does not wait for the writer.
        const juce::ScopedLock cl (getCallbackLock());
        infinityMode = gategridInfinityMode;
        infinitySteps = gategridInfinitySteps;
        infinityActive = gategridInfinityActive;
        subdivision = gategridInfinitySubdivision;
        copyOnDrag = gategridCopyOnDrag;
    }

    // Tells loadState that each riff's own volumes, densities and bends are in the record and must
    // not be overwritten by the global lanes.
    w.writeBool (id::riffsCarryOwnLanes, true);
    w.writeBool (id::allMode, allMode.load());
    w.writeUInt8 (id::selectedRiff, selectedRiff.load());
    w.writeUInt8 (id::selectedRiffsMask, selectedRiffsMask.load());
    w.writeUInt8 (id::gategridBlocksCount, gategridBlocksCount.load());
    w.writeInt (id::gategridMode, gategridMode.load());
    w.writeInt (id::gategridComplexity, gategridComplexity.load());
    w.writeInt (id::gategridInfinityMode, (std::int32_t) (std::uint8_t) infinityMode);
    w.writeUInt8 (id::gategridInfinitySteps, infinitySteps);
    w.writeBool (id::gategridInfinityActive, infinityActive);
    w.writeUInt8 (id::gategridInfinitySubdivision, subdivision);
    w.writeBool (id::gategridCopyMode, copyOnDrag);
    w.writeUInt8 (id::globalOctaveState, globalOctaveState.load());
    w.writeDouble (id::globalPlaybackSpeed, globalPlaybackSpeed.load());
    w.writeBool (id::gategridRandomLink, gategridRandomLink.load());
    w.writeBool (id::fillLink, fillLink.load());
    w.writeString (id::plugin, productName);
    w.writeUInt8 (id::stateVersion, stateVersion);
    w.writeInt (id::pluginVersion, pluginVersion);
}

// Works in two phases: the whole record is read into rec, then applied. An exception from the
// reader leaves this function before the first setter, with the manager still in its old state.
void KvManager::loadState (const ksl::Reader& reader, bool /*forPreset*/)
{
    const auto rec = readManagerRecord (reader, *this);

    // From here on nothing can fail. The whole apply holds the callback lock, as undo does: the
    // audio thread never renders a riff of the old state next to one of the new.
    const juce::ScopedLock cl (getCallbackLock());

    // The block count has to be set before the riffs, because applyRiffRecord below is given the
    // live value.
    setGategridBlocksCount (rec.blocksCount);
    setGategridMode (rec.gategridMode);
    setGategridComplexity (rec.gategridComplexity);
    setGategridInfinityState (rec.infinityMode, rec.infinitySteps, rec.infinityActive);
    setGategridInfinitySubdivision (rec.subdivision);
    gategridCopyOnDrag = rec.copyOnDrag;
    setGlobalOctaveState (rec.octave);
    setGlobalPlaybackSpeed (rec.speed);
    setGategridRandomLink (rec.randomLink);
    setFillLink (rec.fillLink);

    for (int i = 0; i < numRiffs; ++i)
        kvrec::applyRiffRecord (*sequencers[(std::size_t) i], *rec.riffs[(std::size_t) i], gategridBlocksCount.load());

    // Copies from riff 0, so it must follow the loop that applies the riffs; earlier it would pick
    // up the old state's lanes.
    rebuildGlobalLanes (*this);
    // A preset made by importLegacyPreset has no such entry and takes this path. If step 0 of its
    // first riff has volume 90, the global volume for step 0 is 90 when the lanes are applied to
    // the riffs.
    if (! rec.riffsCarryOwnLanes)
        applyGlobalLanesToRiffs();

    kvrec::applyPerformanceRecord (performanceManager, rec.performance, selectedRiff.load());

    // A stored mask takes precedence, and the record's selectedRiff is then not used. Converted
    // legacy presets have no mask and go through the other branch.
    if (rec.selectedMask.has_value())
    {
        setSelectedRiffsMask (*rec.selectedMask);
    }
    else
    {
        setAllMode (rec.allMode, false);
        selectRiff (rec.selectedRiff);
    }

    // When the selection came from a mask, this is the only call that applies the stored all mode,
    // so it cannot be folded into the branch above.
    if (rec.riffsCarryOwnLanes)
        setAllMode (rec.allMode, true);
}
