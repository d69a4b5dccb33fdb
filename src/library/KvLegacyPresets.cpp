// Legacy XML presets: version detection, conversion into the kvst preset layout, and the in-place
// upgrade of a preset file.

#include "library/KvLegacyPresets.h"

#include "files/KvUntrustedXml.h"
#include "files/KvUserFileWriter.h"
#include "library/KvPresetManager.h"
#include "library/KvRecordIds.h"
#include "library/KvRecordLists.h"
#include "files/KvUserFileReader.h"
#include "model/core/KvDomainConstants.h"
#include "serialization/Ksl.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace id = kvrec::id;

// importLegacyPreset does not write this entry, so a converted preset reads as version 0 and
// upgradeLegacyPresetFile does not convert it a second time.
constexpr std::uint32_t formatVersionId = 0xf13d3383u;

// Clamps where a plain cast would wrap: 300 becomes 255 rather than 44, and -1 becomes 0 rather
// than 255.
std::uint8_t byteOf (int value) { return (std::uint8_t) juce::jlimit (0, 255, value); }

// Truncates toward zero like a plain cast, but a value no int can hold (a damaged or hostile
// file) is held at a bound every caller clamps further, instead of being undefined.
int truncatedInt (double value)
{
    // NaN fails both comparisons in jlimit and would come out unchanged, and casting it to int is
    // undefined.
    if (std::isnan (value))
        return 0;
    return (int) juce::jlimit (-1.0e9, 1.0e9, value);
}

// An amount in percent of the step count, single precision, truncated.
int percentOfSteps (int value, int steps)
{
    // The step count comes from the document and can be 0. Dividing by it would turn a positive
    // value into infinity, which truncatedInt holds at its upper bound.
    if (steps == 0)
        return 0;
    // 4 of 32 steps is 12.5 percent and gives 12; 2 of 32 is 6.25 and gives 6.
    return truncatedInt ((float) value * 100.0f / (float) steps);
}

juce::MemoryBlock readBytes (juce::InputStream& input)
{
    juce::MemoryBlock block;
    // Reads from the current position, so a caller that has already used the stream must rewind it
    // first. Input beyond the limit is cut off.
    input.readIntoMemoryBlock (block, (::ssize_t) KvPresetManager::maxPresetFileBytes);
    return block;
}

const juce::XmlElement* firstChildTagged (const juce::XmlElement& parent, const juce::String& tag)
{
    // Looks at direct children only, and the first match in document order wins.
    for (auto* child : parent.getChildIterator())
        if (child->hasTagName (tag))
            return child;
    return nullptr;
}

void writeEmptyTables (ksl::Writer& w)
{
    // The callback reports no item on its first call, so both lists are present but empty.
    for (const auto list : { id::firstTableGroup, id::secondTableGroup })
        w.writeList (list, [] (ksl::Writer&) -> ksl::ListItemStatus { return { false, false }; });
}

// A null dice still produces the element, holding just the empty tables, because
// hasPresetStructure rejects a riff without one.
void writeDice (ksl::Writer& w, const juce::XmlElement* dice)
{
    auto element = w.openElement (id::dice);

    if (dice != nullptr)
    {
        // An end below its start is raised to the start. With pitch-start 90 and no pitch-end, the
        // default end of 84 gives the range 90 to 90.
        auto range = [dice] (const char* start, const char* end, int startDefault, int endDefault) {
            const int s = dice->getIntAttribute (start, startDefault);
            return juce::Range<int> (s, std::max (s, dice->getIntAttribute (end, endDefault)));
        };

        element.writeBool (id::lockPitch, dice->getBoolAttribute ("lock-pitch", false));
        element.writeBool (id::lockVolume, dice->getBoolAttribute ("lock-volume", false));
        element.writeBool (id::lockDensity, dice->getBoolAttribute ("lock-density", false));
        element.writeIntPair (id::pitchRange, range ("pitch-start", "pitch-end", 48, 84));
        element.writeIntPair (id::volumeRange, range ("volume-start", "volume-end", 60, 127));
        element.writeIntPair (id::densityRange, range ("density-start", "density-end", 1, 4));

        // The old format stores the amounts below as numbers of steps, the new one as percentages,
        // so all three are divided by this count.
        const int steps = dice->getIntAttribute ("steps-count", 32);
        element.writeUInt8 (id::rootNotes, byteOf (juce::jlimit (0, 100, percentOfSteps (dice->getIntAttribute ("root-notes", 4), steps))));
        element.writeUInt8 (id::riffComplexity, byteOf (percentOfSteps (dice->getIntAttribute ("active-notes", 32), steps)));
        // The old attribute has the opposite sense, so a document without it gets repeatNotes
        // true.
        element.writeBool (id::repeatNotes, ! dice->getBoolAttribute ("DontRepeatNotesActive", false));
        element.writeUInt8 (id::densityNoteAmount,
                            byteOf (juce::jlimit (0, 100, percentOfSteps (dice->getIntAttribute ("density-steps", 2), steps))));
    }

    // The dice reader needs its table groups: none, so the riff's own tables stay.
    writeEmptyTables (element);
    element.closeElement();
}

// Writes one complete sequencer element. With a null riff the settings are left out, and the
// steps, notes, bends and dice are still written, the steps with the values KvStep starts with.
void writeRiff (ksl::Writer& root, int index, const juce::XmlElement* riff)
{
    auto w = root.openElement (id::sequencer[index]);
    KvStep steps[kvMaxSteps];

    if (riff != nullptr)
    {
        w.writeEnum (id::mode, byteOf (riff->getIntAttribute ("mode", 0)));
        w.writeUInt8 (id::stepsCount, byteOf (riff->getIntAttribute ("steps-count", 32)));
        // The new numbering lies two above the old one: the default 9 is written as 11.
        w.writeEnum (id::quantization, byteOf (riff->getIntAttribute ("quantization", 9) + 2));
        w.writeUInt8 (id::shuffle, byteOf (truncatedInt (riff->getDoubleAttribute ("shuffle", 0.0))));
        w.writeEnum (id::motion, byteOf (riff->getIntAttribute ("motion", 0)));
        w.writeEnum (id::infinityMode, 0);
        w.writeUInt8 (id::infinitySteps, byteOf (riff->getIntAttribute ("infinity-times", 1)));
        w.writeBool (id::infinityActive, riff->getBoolAttribute ("infinity", false));
        w.writeUInt8 (id::octaveState, byteOf (riff->getIntAttribute ("octave-state", 2)));
        w.writeBool (id::active, riff->getBoolAttribute ("sequencer-Active", true));
        w.writeBool (id::foldActive, riff->getBoolAttribute ("fold-active", false));
        w.writeBool (id::mute, riff->getBoolAttribute ("mute", false));
        w.writeBool (id::solo, riff->getBoolAttribute ("solo", false));

        // Without a Range child no range entry is written at all, which differs from a Range child
        // without attributes, written as 0 to 127.
        if (const auto* range = firstChildTagged (*riff, "Range"))
            w.writeBytePair (id::range, byteOf (range->getIntAttribute ("start", 0)), byteOf (range->getIntAttribute ("end", 127)));

        if (const auto* scale = firstChildTagged (*riff, "Scale"))
        {
            w.writeUInt8 (id::key, byteOf (scale->getIntAttribute ("key", 0)));
            // Scale types move up by one, so the default 3 is written as 4.
            w.writeSmallUInt16 (id::scaleType, (std::uint16_t) juce::jlimit (0, 65535, scale->getIntAttribute ("type", 3) + 1));
        }

        loadLegacySteps (steps, firstChildTagged (*riff, "Steps"));
    }

    // Every element the riff reader requires, so that the converted preset loads: the steps (the
    // old ones, or the defaults), and empty notes and bends, which the old format kept elsewhere.
    kvrec::writeStepsElement (w, id::steps, steps);
    kvrec::writeNotesElement (w, id::notes, {});
    kvrec::writeBendsElement (w, id::bends, {});
    writeDice (w, riff != nullptr ? firstChildTagged (*riff, "Dice") : nullptr);
    w.closeElement();
}

} // namespace

// Checks that the elements are there, not what they contain. Bytes that ksl::Reader cannot read
// make it throw, which counts as no preset.
bool hasPresetStructure (const juce::MemoryBlock& bytes)
{
    try
    {
        juce::MemoryInputStream in (bytes, false);
        const ksl::Reader root (in);
        for (int i = 0; i < kvNumRiffs; ++i)
        {
            const auto riff = root.openElement (id::sequencer[i]);
            for (const auto element : { id::steps, id::notes, id::bends, id::dice })
                if (! riff.hasElement (element))
                    return false;
        }
        return root.hasElement (id::performanceManager);
    }
    catch (const std::exception&)
    {
        return false;
    }
}
// The old element comes in two forms: one text child holding encoded bytes, or one child element a
// step. Steps the source does not reach keep the values the caller passed in, and so do all of
// them when the text is refused.
void loadLegacySteps (KvStep (&steps)[kvMaxSteps], const juce::XmlElement* stepsElement)
{
    if (stepsElement == nullptr)
        return;

    // A sole child that is an element, not text, is a document with one step and goes to the loop
    // at the end.
    const auto* only = stepsElement->getNumChildElements() == 1 ? stepsElement->getFirstChildElement() : nullptr;

    if (only != nullptr && only->isTextElement())
    {
        // The framework's decoder takes the byte count before the dot on trust: a negative count
        // became an allocation of nearly all the address space, a large one a needless one. Only
        // the bytes the steps can use are decoded; a count that is not a number refuses the text.
        const auto text = only->getText();
        const auto count = text.upToFirstOccurrenceOf (".", false, false).trim();
        if (! text.containsChar ('.') || count.isEmpty() || ! count.containsOnly ("0123456789"))
            return;
        constexpr int usableBytes = kvMaxSteps * 10;
        // A count of more than six digits may not fit an int, so it goes straight to the cap
        // without being parsed.
        const int bytesToDecode = count.length() > 6 ? usableBytes : juce::jmin (count.getIntValue(), usableBytes);

        juce::MemoryBlock block;
        // The text is put together again with the reduced count in front, since the decoder sizes
        // its block from that number.
        if (! block.fromBase64Encoding (juce::String (bytesToDecode) + "." + text.fromFirstOccurrenceOf (".", false, false)))
            return;

        const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
        const auto size = block.getSize();

        // 10 bytes a step: 3 unused, volume, density, 3 unused, volume lock, density lock.
        for (std::size_t s = 0; s < (std::size_t) kvMaxSteps; ++s)
        {
            const auto base = s * 10;
            // The data may end within a step. With 25 bytes, steps 0 and 1 are filled, step 2 gets
            // its volume and density from bytes 23 and 24 but no locks, and step 3 ends the loop.
            if (base >= size)
                break;
            auto field = [&] (std::size_t offset, auto apply) {
                if (base + offset < size)
                    apply (bytes[base + offset]);
            };
            field (3, [&] (std::uint8_t v) { steps[s].volume = v; });
            field (4, [&] (std::uint8_t v) { steps[s].density = v; });
            field (8, [&] (std::uint8_t v) { steps[s].lockVolume = v != 0; });
            field (9, [&] (std::uint8_t v) { steps[s].lockDensity = v != 0; });
        }
        return;
    }

    int s = 0;
    // Children are taken by position, whatever their tag. A missing attribute sets the default
    // given here, so it does not keep the value the step had before.
    for (auto* step : stepsElement->getChildIterator())
    {
        if (s >= kvMaxSteps)
            break;
        steps[s].volume = byteOf (step->getIntAttribute ("volume", 80));
        steps[s].density = byteOf (step->getIntAttribute ("density", 1));
        steps[s].lockVolume = step->getBoolAttribute ("lock-volume", false);
        steps[s].lockDensity = step->getBoolAttribute ("lock-density", false);
        ++s;
    }
}

// Tries the kvst form first and falls back to XML when the reader throws. The stream is left
// wherever reading stopped, so a caller that goes on to use it must rewind it.
std::uint8_t getPresetFormatVersion (juce::InputStream& stream)
{
    try
    {
        const ksl::Reader root (stream);
        return root.readUInt8 (formatVersionId, 0);
    }
    catch (const std::exception&)
    {
    }

    // The failed kvst attempt may have consumed bytes that the XML parser needs.
    if (! stream.setPosition (0))
        return 0;

    const auto xml = parseUntrustedXml (readBytes (stream));
    return xml != nullptr ? (std::uint8_t) (xml->getIntAttribute ("v", 0) & 0xff) : 0;
}

// The document is parsed before anything is written, so a false result leaves the output
// untouched. The version is not checked here; upgradeLegacyPresetFile does that first.
bool importLegacyPreset (juce::InputStream& input, juce::OutputStream& output)
{
    const auto xml = parseUntrustedXml (readBytes (input));
    if (xml == nullptr)
        return false;

    ksl::Writer root (output);
    root.writeString (id::plugin, "Lurvex 4");
    root.writeUInt8 (id::stateVersion, 2);
    root.writeInt (id::pluginVersion, 0x40002);

    const std::uint8_t tags[3] = { byteOf (xml->getIntAttribute ("t0", 0)), byteOf (xml->getIntAttribute ("t1", 0)),
                                   byteOf (xml->getIntAttribute ("t2", 0)) };
    root.writeBytes (kvrec::id::genreTags, ksl::ByteView (tags, 3));

    std::uint8_t empty[kvNumRiffs] = { 1, 1, 1, 1, 1, 1 };
    // Only the first four flags are looked up in the document, and one that is absent counts as
    // empty. The later riffs keep the 1 from the initialiser.
    for (int i = 0; i < 4; ++i)
        empty[i] = xml->getBoolAttribute ("riffIsEmpty" + juce::String (i), true) ? 1 : 0;
    root.writeBytes (kvrec::id::riffIsEmpty, ksl::ByteView (empty, kvNumRiffs));

    root.writeBool (id::allMode, xml->getBoolAttribute ("allMode", false));
    root.writeUInt8 (id::selectedRiff, byteOf (xml->getIntAttribute ("selectedRiff", 0)));

    // A riff with no Sequencer element in the document is passed as null and gets the default
    // content, because the loader needs all kvNumRiffs of them.
    for (int i = 0; i < kvNumRiffs; ++i)
        writeRiff (root, i, firstChildTagged (*xml, "Sequencer" + juce::String (i)));

    // The old format had no remix slots: an empty performance manager element, which the state
    // reader requires.
    {
        auto pm = root.openElement (id::performanceManager);
        pm.writeList (id::remixes, [] (ksl::Writer&) -> ksl::ListItemStatus { return { false, false }; });
        pm.writeTupleArray (id::keyboardZones, (std::size_t) 0, [] (std::size_t) { return std::array<std::uint8_t, 3> {}; });
        pm.closeElement();
    }

    root.closeElement();
    return true;
}

bool upgradeLegacyPresetFile (const juce::File& file)
{
    const auto contents = readUserFile (file, KvPresetManager::maxPresetFileBytes);
    if (! contents.ok())
        return false;

    // The stream refers to the bytes in contents without copying them, so contents must outlive
    // it.
    juce::MemoryInputStream in (contents.data, false);
    if (getPresetFormatVersion (in) != 1)
        return false;

    // The version check has read the stream, and importLegacyPreset starts at the current
    // position.
    in.setPosition (0);
    juce::MemoryOutputStream converted;
    if (! importLegacyPreset (in, converted))
        return false;

    // The original stays until the converted preset is known to load and has fully replaced it.
    const auto bytes = converted.getMemoryBlock();
    if (! hasPresetStructure (bytes))
        return false;

    return replaceFileWithBytes (file, bytes.getData(), bytes.getSize());
}
