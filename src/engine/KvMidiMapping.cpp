/*
 * Turns raw MIDI events into command actions and keeps the bindings that decide which command
 * runs. An event is either learnt, through bind and assign, or looked up by its number and passed
 * to dispatch, which runs the command at once or puts it in the queue that runQueuedCommands
 * drains. Each binding is stored twice, as a packed entry per command and as a slot per number in
 * one of two reverse tables, so a change has to update both sides under writeLock. Listeners are
 * called only after that lock is released.
 */
#include "engine/KvMidiMapping.h"

#include "model/manager/KvManager.h"

namespace
{
constexpr std::uint16_t noteBit = 0x100;
constexpr std::int32_t freeSlot = -1;

constexpr std::uint16_t pack (KvMidiMapping::Mapping m) noexcept
{
    // Note 60 packs to 0x13c, an unbound controller to 0x0ff and an unbound note to 0x1ff, so the
    // kind survives even when there is no number.
    return (std::uint16_t) ((m.isNote ? noteBit : 0) | m.number);
}

constexpr KvMidiMapping::Mapping unpack (std::uint16_t bits) noexcept
{
    return { (bits & noteBit) != 0, (std::uint8_t) (bits & 0xff) };
}

constexpr std::int32_t toSlot (KvMidiCommandId command) noexcept
{
    return (std::int32_t) static_cast<std::uint32_t> (command);
}

constexpr KvMidiCommandId fromSlot (std::int32_t slot) noexcept
{
    // A free slot, -1, comes back as the id with all 32 bits set; the getters below pass free
    // slots through here without a separate test.
    return static_cast<KvMidiCommandId> ((std::uint32_t) slot);
}

using ReverseTable = std::array<std::atomic<std::int32_t>, 128>;
} // namespace

KvMidiMapping::KvMidiMapping (KvManager& ownerToUse)
    : owner (ownerToUse), sequencers (&ownerToUse.sequencers), table (std::make_unique<MappingTable>())
{
    // resetToDefaults reads each entry to keep its kind, so the entries need a defined value, an
    // unbound controller, before it runs.
    for (auto& e : table->entries)
        e.store (pack ({}));

    resetToDefaults();
}

KvMidiMapping::~KvMidiMapping()
{
    // An update still posted would otherwise call back into a destroyed object.
    cancelPendingUpdate();
}

//==================================================================================================
// Learning and dispatch

bool KvMidiMapping::handleIncomingMidiMessage (const juce::MidiMessage& message)
{
    const auto* raw = message.getRawData();

    // Notes and controllers have three bytes; shorter messages, such as a program change, stop
    // here before raw[2] is read.
    if (message.getRawDataSize() < 3)
        return false;

    // Masking off the low four bits drops the channel: 0x93, a note-on on the fourth channel,
    // becomes 0x90.
    const int kind = raw[0] & 0xf0;
    const bool isNote = kind == 0x90 || kind == 0x80;
    const bool isController = kind == 0xb0;

    if (! isNote && ! isController)
        return false;

    const auto number = (std::uint8_t) (raw[1] & 0x7f);
    const auto data = (std::uint8_t) (raw[2] & 0x7f);

    // Read once, so the whole decision rests on one value even if another thread changes the
    // learnt command meanwhile. Nothing in this function resets it after a binding is made.
    const auto learning = learningCommand.load();

    if (learning != freeSlot)
    {
        const auto command = fromSlot (learning);
        const int row = kvMidiCommandIndex (command);

        // A command outside the table has no entry to hold a binding: it learns nothing.
        if (row >= 0)
        {
            // A note for a command that takes none is not swallowed: it falls through to the
            // lookup below and runs whatever it is already bound to.
            if (isNote && commandTable[(std::size_t) row].acceptsNote != 0)
            {
                assignNote (command, number);
                return true;
            }

            if (isController)
            {
                assignController (command, number);
                return true;
            }
        }
    }

    if (isNote)
    {
        const auto command = table->noteToCommand[number].load();

        if (command == freeSlot)
            return false;

        keyPressed (fromSlot (command), kind == 0x90 && data > 0);
        return true;
    }

    const auto command = table->controllerToCommand[number].load();

    if (command == freeSlot)
        return false;

    controllerValueChanged (fromSlot (command), data);
    return true;
}

void KvMidiMapping::keyPressed (KvMidiCommandId command, bool pressed)
{
    dispatch (command, true, pressed ? 1 : 0);
}

void KvMidiMapping::controllerValueChanged (KvMidiCommandId command, std::uint8_t value)
{
    // Incoming messages are already masked to seven bits; the limit matters for direct callers,
    // for whom 200 becomes 127.
    dispatch (command, false, (std::uint8_t) juce::jmin<int> (value, 127));
}

void KvMidiMapping::dispatch (KvMidiCommandId command, bool fromNote, std::uint8_t value)
{
    const int row = kvMidiCommandIndex (command);

    // Checked before queueing, so a command with nothing to do for this kind of event takes up no
    // place in the queue.
    if (row < 0 || ! hasAction (row, fromNote))
        return;

    // Both conditions are needed: a command that could run here still has to wait while an earlier
    // one is queued, or it would overtake it.
    if (! runsOnMessageThread (row) && queuedCount.load() == 0)
    {
        run (row, fromNote, value);
        return;
    }

    const auto scope = queueFifo.write (1);

    if (scope.blockSize1 + scope.blockSize2 == 0)
        return; // full: the message thread has fallen far behind; the command is dropped

    // A request for one place gives a single block of size 1, and it is the second block whenever
    // the first is empty.
    queue[(std::size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = { command, fromNote, value };
    queuedCount.fetch_add (1);
    triggerAsyncUpdate();
}

void KvMidiMapping::handleAsyncUpdate()
{
    runQueuedCommands();
}

void KvMidiMapping::runQueuedCommands()
{
    // Drains until the queue is empty, so commands that arrive while an earlier one runs are
    // picked up in the same pass.
    for (;;)
    {
        QueuedCommand next;

        {
            const auto scope = queueFifo.read (1);

            if (scope.blockSize1 + scope.blockSize2 == 0)
                return;

            // Copied out so that the read scope can close and free the place before the command
            // runs, which may take long.
            next = queue[(std::size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        }

        const int row = kvMidiCommandIndex (next.command);

        if (row >= 0)
            run (row, next.fromNote, next.value);

        // Only now: until this command has run, later ones queue behind it.
        queuedCount.fetch_sub (1);
    }
}

//==================================================================================================
// Bindings

KvMidiCommandId KvMidiMapping::assign (KvMidiCommandId command, std::uint8_t number, bool isNote)
{
    const int row = kvMidiCommandIndex (command);

    // The reverse tables have 128 slots, so a larger number, including the unbound value 255, must
    // not get as far as indexing them.
    if (row < 0 || number > 127)
        return kvNoMidiCommand;

    auto& reverse = isNote ? table->noteToCommand : table->controllerToCommand;
    auto stolen = kvNoMidiCommand;

    const juce::SpinLock::ScopedLockType sl (writeLock);

    // Whatever the command holds now goes first: another thread may have bound it since the
    // caller cleared it.
    releaseSlot (command, unpack (table->entries[(std::size_t) row].load()));

    const auto holder = reverse[number].load();

    if (holder != freeSlot && fromSlot (holder) != command)
    {
        const int holderRow = kvMidiCommandIndex (fromSlot (holder));

        if (holderRow >= 0)
        {
            auto& entry = table->entries[(std::size_t) holderRow];
            // The command that loses the number keeps its kind: one bound to note 60 goes from
            // 0x13c to 0x1ff, an unbound note.
            entry.store (pack ({ unpack (entry.load()).isNote, Mapping::unbound }));
        }

        stolen = fromSlot (holder);
    }

    table->entries[(std::size_t) row].store (pack ({ isNote, number }));
    reverse[number].store (toSlot (command));
    return stolen;
}

void KvMidiMapping::assignNote (KvMidiCommandId command, std::uint8_t note)
{
    bind (command, note, true);
}

void KvMidiMapping::assignController (KvMidiCommandId command, std::uint8_t controller)
{
    bind (command, controller, false);
}

void KvMidiMapping::bind (KvMidiCommandId command, std::uint8_t number, bool isNote)
{
    // Tested before clearMapping, so that a bad number leaves the command's present binding
    // untouched.
    if (! isMidiCommand (command) || number > 127)
        return;

    // Sends a notification of its own, so listeners hear of the command once when it is cleared
    // and again when it is bound, with any command that lost the number told in between.
    clearMapping (command);
    const auto stolen = assign (command, number, isNote);

    if (stolen != kvNoMidiCommand)
        notifyMappingChanged (stolen);

    notifyMappingChanged (command);
}

void KvMidiMapping::clearMapping (KvMidiCommandId command)
{
    const int row = kvMidiCommandIndex (command);

    if (row < 0)
        return;

    {
        // The inner block ends the lock before the notification; a listener that edits bindings in
        // its callback would otherwise spin forever on a lock its own thread holds.
        const juce::SpinLock::ScopedLockType sl (writeLock);
        auto& entry = table->entries[(std::size_t) row];
        const auto current = unpack (entry.load());
        releaseSlot (command, current);
        entry.store (pack ({ current.isNote, Mapping::unbound }));
    }

    notifyMappingChanged (command);
}

void KvMidiMapping::setMappingIsNote (KvMidiCommandId command, bool isNote)
{
    const int row = kvMidiCommandIndex (command);

    if (row < 0)
        return;

    {
        const juce::SpinLock::ScopedLockType sl (writeLock);
        auto& entry = table->entries[(std::size_t) row];
        auto current = unpack (entry.load());

        // No change means no notification either.
        if (current.isNote == isNote)
            return;

        // Must come before the kind is changed, because releaseSlot picks the reverse table from
        // current.isNote.
        releaseSlot (command, current);

        if (current.number <= 127)
        {
            auto& to = isNote ? table->noteToCommand : table->controllerToCommand;

            // The number carries over only if it is free among the other kind. Controller 20
            // becomes note 20 when no command holds that note; otherwise this command ends up
            // unbound, and unlike in assign the holder keeps its number.
            if (to[current.number].load() == freeSlot)
                to[current.number].store (toSlot (command));
            else
                current.number = Mapping::unbound;
        }

        current.isNote = isNote;
        entry.store (pack (current));
    }

    notifyMappingChanged (command);
}

void KvMidiMapping::resetToDefaults()
{
    // Learning ends before the tables are emptied, so an event that checks it from here on cannot
    // put a new binding into them.
    learningCommand.exchange (freeSlot);

    {
        const juce::SpinLock::ScopedLockType sl (writeLock);

        for (auto& entry : table->entries)
            entry.store (pack ({ unpack (entry.load()).isNote, Mapping::unbound }));

        for (auto& slot : table->noteToCommand)
            slot.store (freeSlot);

        for (auto& slot : table->controllerToCommand)
            slot.store (freeSlot);
    }

    // One call covers the whole table instead of a midiMappingChanged for each command.
    notifyMapUpdated();
}

void KvMidiMapping::releaseSlot (KvMidiCommandId command, Mapping binding)
{
    // An unbound entry holds 255 and has no slot to free; indexing with it would run past the 128
    // slots.
    if (binding.number > 127)
        return;

    auto& reverse = binding.isNote ? table->noteToCommand : table->controllerToCommand;

    // Only its own slot: another command may hold the number by now.
    if (reverse[binding.number].load() == toSlot (command))
        reverse[binding.number].store (freeSlot);
}

KvMidiMapping::Mapping KvMidiMapping::getMapping (KvMidiCommandId command) const
{
    const int row = kvMidiCommandIndex (command);
    return row >= 0 ? unpack (table->entries[(std::size_t) row].load()) : Mapping {};
}

KvMidiCommandId KvMidiMapping::getCommandForNote (std::uint8_t note) const
{
    return note <= 127 ? fromSlot (table->noteToCommand[note].load()) : kvNoMidiCommand;
}

KvMidiCommandId KvMidiMapping::getCommandForController (std::uint8_t controller) const
{
    return controller <= 127 ? fromSlot (table->controllerToCommand[controller].load()) : kvNoMidiCommand;
}

void KvMidiMapping::notifyMappingChanged (KvMidiCommandId command)
{
    listeners.call (&Listener::midiMappingChanged, command);
}

void KvMidiMapping::notifyMapUpdated()
{
    listeners.call (&Listener::midiMapUpdated);
}
