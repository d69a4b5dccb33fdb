/*
 * Links a model value to a host through callbacks handed in at construction, without keeping the
 * value itself. A host change goes through setValue into the setter; a model change goes through
 * notifyHostOfValue out to the listeners. One atomic flag joins the two directions: while the
 * setter runs, it makes the notify path return early.
 */
#include "model/manager/KvExposedParameter.h"

KvExposedParameter::KvExposedParameter (KvMidiCommandId idToUse, juce::String nameToUse, Getter getterToUse,
                                        Setter setterToUse, ToText toTextToUse, FromText fromTextToUse)
    : id (idToUse),
      name (std::move (nameToUse)),
      getter (std::move (getterToUse)),
      setter (std::move (setterToUse)),
      toText (std::move (toTextToUse)),
      fromText (std::move (fromTextToUse))
{
}

float KvExposedParameter::getValue() const
{
    return getter ? getter() : 0.0f;
}

void KvExposedParameter::setValue (float normalisedValue)
{
    if (! setter)
        return;

    // The model setter pushes its new value back through notifyHostOfValue; the host already
    // knows it, so that echo is swallowed.
    const bool wasSuppressed = hostNotifySuppressed.exchange (true);
    setter (normalisedValue);
    // Putting back the previous state, not plain false, keeps the suppression up when setValue is
    // entered again from inside a setter.
    hostNotifySuppressed.store (wasSuppressed);
}

juce::String KvExposedParameter::getText (float normalisedValue) const
{
    return toText ? toText (normalisedValue) : juce::String (normalisedValue, 2);
}

float KvExposedParameter::getValueForText (const juce::String& text) const
{
    return fromText ? fromText (text) : text.getFloatValue();
}

void KvExposedParameter::notifyHostOfValue (float normalisedValue)
{
    if (hostNotifySuppressed.load())
        return;

    listeners.call ([this] (Listener& l) { l.parameterGestureChanged (*this, true); });
    // Stored before the value notice, so a listener that calls getLastNotifiedValue from it
    // already reads the new value.
    lastNotifiedValue.store (normalisedValue);
    listeners.call ([this, normalisedValue] (Listener& l) { l.parameterValueChanged (*this, normalisedValue); });
    listeners.call ([this] (Listener& l) { l.parameterGestureChanged (*this, false); });
}

void KvExposedParameter::addListener (Listener* l)
{
    listeners.add (l);
}

void KvExposedParameter::removeListener (Listener* l)
{
    listeners.remove (l);
}
