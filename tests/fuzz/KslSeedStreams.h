/*
 * Builds a list of named byte blocks by driving ksl::Writer. kslSeedStreams calls writeSeed for
 * each seed; writeSeed owns the buffer and the root writer, and the lambda it is given fills in
 * the content. Child writers live in inner scopes or as temporaries, so each is finished before
 * its parent writes on. Lists are written by callbacks that keep a counter outside themselves and
 * return whether another item follows.
 */
#pragma once

// Small valid streams that seed the fuzz targets: each shows one part of the format the fuzzer
// should start from. The committed corpus files are these bytes (see MakeSeedCorpus.cpp).

#include "serialization/Ksl.h"

#include <string>
#include <utility>
#include <vector>

namespace lurvex::fuzz
{
// Runs fill on an open root and closes the root afterwards, so fill must not close it and must be
// done with any child it opened by the time it returns.
inline juce::MemoryBlock writeSeed (const std::function<void (ksl::Writer&)>& fill)
{
    juce::MemoryOutputStream out;
    {
        ksl::Writer root (out);
        fill (root);
        root.closeElement();
    }
    // Taken only after the writer's scope has ended, so the bytes hold the finished root.
    return out.getMemoryBlock();
}

inline std::vector<std::pair<std::string, juce::MemoryBlock>> kslSeedStreams()
{
    using ksl::elementId;
    std::vector<std::pair<std::string, juce::MemoryBlock>> seeds;

    // A root with no entries, so the walk also meets an enumeration that yields nothing.
    seeds.emplace_back ("empty-root", writeSeed ([] (ksl::Writer&) {}));

    seeds.emplace_back ("one-element", writeSeed ([] (ksl::Writer& w) {
                            // The child writer is a temporary that lasts until the end of this
                            // statement, so the element is finished before writeSeed closes the
                            // root.
                            w.openElement (elementId ("sequencer-0")).writeBool (elementId ("infinityActive"), true);
                        }));

    seeds.emplace_back ("every-value", writeSeed ([] (ksl::Writer& w) {
                            const std::uint8_t tags[3] = { 4, 0, 67 };
                            w.writeBool (elementId ("allMode"), true);
                            w.writeEnum (elementId ("mode"), 4);
                            w.writeUInt8 (elementId ("selectedRiff"), 3);
                            // Three magnitudes for the same call: -12 fits a signed byte, 300
                            // needs two bytes and 0x40002 (262146) needs three.
                            w.writeInt (elementId ("tuneOffset"), -12);
                            w.writeInt (elementId ("gategridMode"), 300);
                            w.writeInt (elementId ("pluginVersion"), 0x40002);
                            w.writeSmallInt8 (0xc0ae48ce, -2);
                            w.writeSmallUInt16 (elementId ("scaleType"), 300);
                            w.writeSmallUInt64 (elementId ("diceSelectedBendShapes"), 0x1fff);
                            w.writeString (elementId ("plugin"), "Lurvex 4");
                            // The id that exerciseElementMap replaces, here with three bytes, the
                            // same length as its replacement.
                            w.writeBytes (0x0630d5c9, tags);
                            w.writeDouble (elementId ("globalPlaybackSpeed"), 1.0);
                            w.writeUInt16 (elementId ("selectedBendShapes"), 1);
                            // The same two numbers go through writeIntPair and writePair, so the
                            // two pair forms can be compared in the bytes.
                            w.writeIntPair (elementId ("pitchRange"), { 48, 84 });
                            w.writePair (elementId ("dicePitchRange"), 48, 84);
                            w.writeBytePair (elementId ("range"), 0, 31);
                        }));

    seeds.emplace_back ("riff", writeSeed ([] (ksl::Writer& w) {
                            auto riff = w.openElement (elementId ("sequencer-0"));
                            riff.writeEnum (elementId ("mode"), 4);
                            riff.writeUInt8 (elementId ("stepsCount"), 16);
                            riff.writeBoolAtPath (elementId ("active"), true);
                            {
                                // The enclosing block ends this writer before riff opens its next
                                // child; the notes and dice blocks do the same.
                                auto steps = riff.openElement (elementId ("steps"));
                                int step = 0;
                                // The counter is captured by reference because the callback runs
                                // once for each item and must remember where it is.
                                steps.writeList (elementId ("pattern"), [&step] (ksl::Writer& item) {
                                    item.writeItemUInt8 (elementId ("volume"), 80);
                                    item.writeItemUInt8 (elementId ("density"), 1);
                                    item.writeItemBool (elementId ("lockVolume"), step == 1);
                                    item.writeItemBool (elementId ("lockDensity"), false);
                                    // The first value asks for another item, the second keeps this
                                    // one. Counting up from 0, ++step < 4 holds for three items
                                    // and fails on the fourth, so four are written. The increment
                                    // comes after the writes, so lockVolume is set on the second
                                    // item, where step is still 1.
                                    return ksl::ListItemStatus { ++step < 4, true };
                                });
                            }
                            {
                                auto notes = riff.openElement (elementId ("notes"));
                                notes.writeUInt8 (elementId ("noteFormatVersion"), 2);
                                int note = 0;
                                notes.writeList (elementId ("pattern"), [&note] (ksl::Writer& item) {
                                    // Gives starts of 0, 400 and 800, which with a length of 100
                                    // do not overlap. 400 is already too large for a byte, hence
                                    // the 16-bit write.
                                    item.writeItemUInt16 (elementId ("step"), (std::uint16_t) (note * 400));
                                    item.writeItemUInt16 (elementId ("length"), 100);
                                    item.writeItemUInt8 (elementId ("pitch"), (std::uint8_t) (48 + note));
                                    item.writeItemBool (elementId ("empty"), false);
                                    item.writeItemBool (elementId ("locked"), false);
                                    item.writeItemBool (0x449788a4, false);
                                    item.writeItemUInt8 (elementId ("a"), 1);
                                    item.writeItemUInt8 (elementId ("b"), 2);
                                    return ksl::ListItemStatus { ++note < 3, true };
                                });
                            }
                            {
                                auto dice = riff.openElement (elementId ("dice"));
                                // 128 bytes, the same size as the table that exerciseItem reads
                                // into; a single non-zero byte at index 5 makes a shift in
                                // position visible.
                                std::array<std::uint8_t, 128> table {};
                                table[5] = 9;
                                dice.writeList (0x7b679ce6, [&table] (ksl::Writer& item) {
                                    item.writeItemUInt8 (elementId ("index"), 2);
                                    item.writeItemByteArray (elementId ("values"), table);
                                    return ksl::ListItemStatus { false, true };
                                });
                                // Writes nothing, keeps no item and asks for no more, which gives
                                // an empty list beside the one-item list above.
                                dice.writeList (0xd01fe8c7, [] (ksl::Writer&) { return ksl::ListItemStatus { false, false }; });
                            }
                            // Values written after the child elements, so the seed also shows an
                            // element whose plain values do not all come first.
                            riff.writeString (elementId ("gategridBlocks"), "10110111");
                            riff.writeDouble (elementId ("gategridPlaybackSpeed"), 2.0);
                        }));

    seeds.emplace_back ("remix-slots", writeSeed ([] (ksl::Writer& w) {
                            // 256 is only the initial allocation; the buffer grows if the nested
                            // stream needs more.
                            juce::MemoryOutputStream nestedOut (256);
                            {
                                ksl::Writer nested (nestedOut);
                                auto riff = nested.openElement (elementId ("sequencer-2"));
                                riff.writeEnum (elementId ("quantization"), 9);
                                riff.writeString (elementId ("gategridBlocks"), "1111000011110000");
                                // Closed from the inside out: the child first, then its root.
                                riff.closeElement();
                                nested.closeElement();
                            }
                            // Copied once the nested writer is gone, so the block is a complete
                            // stream of its own. Stored in a list item below, it leads the walk
                            // into exerciseNestedStream.
                            const auto nestedBytes = nestedOut.getMemoryBlock();

                            auto performance = w.openElement (elementId ("performanceManager"));
                            int slot = 0;
                            performance.writeList (elementId ("remixSlots"), [&] (ksl::Writer& item) {
                                item.writeItemUInt8 (elementId ("remixIndex"), (std::uint8_t) slot);
                                item.writeItemBool (elementId ("active"), slot == 0);
                                item.writeItemBool (elementId ("locked"), false);
                                item.writeItemBool (0x60785ef2, false);
                                item.writeItemBool (0x13a69d01, slot == 0);
                                // Only slot 0 carries the nested stream, so the two items of this
                                // list differ in their number of entries.
                                if (slot == 0)
                                    item.writeItemBytes (0x7e81f74d, nestedBytes);
                                return ksl::ListItemStatus { ++slot < 2, true };
                            });
                            performance.writeTupleArray (
                                elementId ("keyboardZones"), [] (std::size_t i) {
                                    // For i of 0, 1 and 2 this gives (0, 36, 47), (1, 48, 59) and
                                    // (2, 60, 71): each range starts right after the one before.
                                    // Three bytes is also the first tuple shape the harness reads.
                                    return std::array<std::uint8_t, 3> { (std::uint8_t) i, (std::uint8_t) (36 + 12 * i), (std::uint8_t) (47 + 12 * i) };
                                },
                                3);
                        }));

    seeds.emplace_back ("preset-head", writeSeed ([] (ksl::Writer& w) {
                            const std::uint8_t tags[3] = { 12, 0, 0 };
                            w.writeString (elementId ("name"), "Seed");
                            // Another entry under the id the element map replaces, this time with
                            // values and a child element after it, so the rewrite has to carry
                            // over what follows.
                            w.writeBytes (0x0630d5c9, tags);
                            w.openElement (elementId ("sequencer-0")).writeUInt8 (elementId ("key"), 5);
                            w.writeUInt8 (elementId ("stateVersion"), 2);
                            w.writeUInt8 (elementId ("stateVersion"), 3); // a later duplicate, never read
                        }));

    return seeds;
}
} // namespace lurvex::fuzz
