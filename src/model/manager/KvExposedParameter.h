#pragma once

#include "model/manager/KvMidiCommandId.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

// A host automation parameter defined entirely by callbacks: a getter that reads the model's
// current value normalised to 0..1, a setter the host uses to change it, and the two text
// conversions. The host side (a plug-in wrapper) attaches itself as a Listener; the core knows
// nothing of the plug-in framework.
class KvExposedParameter
{
public:
    using Getter = std::function<float()>;
    using Setter = std::function<void (float)>;
    using ToText = std::function<juce::String (float)>;
    using FromText = std::function<float (const juce::String&)>;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void parameterValueChanged (KvExposedParameter&, float /*normalisedValue*/) {}
        virtual void parameterGestureChanged (KvExposedParameter&, bool /*gestureIsStarting*/) {}
    };

    KvExposedParameter (KvMidiCommandId id, juce::String name, Getter getter, Setter setter,
                        ToText toText = {}, FromText fromText = {});

    KvExposedParameter (const KvExposedParameter&) = delete;
    KvExposedParameter& operator= (const KvExposedParameter&) = delete;

    KvMidiCommandId getId() const noexcept { return id; }
    const juce::String& getName() const noexcept { return name; }

    // The model's current value, normalised; 0 when no getter was given.
    float getValue() const;

    // The host changes the parameter. While the setter runs, the model's setters that push
    // back to the host are suppressed, so the host never hears its own change echoed.
    void setValue (float normalisedValue);

    juce::String getText (float normalisedValue) const;
    float getValueForText (const juce::String& text) const;

    // A model setter tells the host about a value it has just stored: begin gesture, store,
    // value-changed notice, end gesture. Nothing happens while the host itself is changing the
    // parameter. Any thread; never fails.
    void notifyHostOfValue (float normalisedValue);

    bool isHostNotifySuppressed() const noexcept { return hostNotifySuppressed.load(); }

    // The value last handed to the host by notifyHostOfValue.
    float getLastNotifiedValue() const noexcept { return lastNotifiedValue.load(); }

    void addListener (Listener*);
    void removeListener (Listener*);

private:
    const KvMidiCommandId id;
    const juce::String name;
    const Getter getter;
    const Setter setter;
    const ToText toText;
    const FromText fromText;

    std::atomic<bool> hostNotifySuppressed { false };
    std::atomic<float> lastNotifiedValue { 0.0f };
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;
};
