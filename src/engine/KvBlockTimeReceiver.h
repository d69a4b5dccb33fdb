#pragma once

// A processor that sends MIDI to devices itself, timed against the high-resolution millisecond
// counter. Before each block the player tells it the time the block's first sample stands for: a
// device callback longer than the prepared block size is processed as several blocks one straight
// after the other, and the later ones lie ahead of the moment they are processed. A processor that
// is told nothing times a block from the moment it runs.
class KvBlockTimeReceiver
{
public:
    virtual ~KvBlockTimeReceiver() = default;

    // Audio thread, just before processBlock, under the processor's callback lock. Applies to the
    // next block only.
    virtual void setNextBlockStartTime (double millisecondCounter) noexcept = 0;
};
