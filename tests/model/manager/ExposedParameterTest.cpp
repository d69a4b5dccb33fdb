/*
 * Checks the hash behind command ids and the traffic between a model, a parameter and its host
 * listener. The fixture joins them in a loop: a host change enters through setValue, runs the
 * setter callback and comes back as notifyHostOfValue, which must stay silent. A change that
 * starts in the model takes only the second half of that path and must reach the listener. SetUp
 * closes the loop, so the model may change only after it has run.
 */
#include "model/manager/KvExposedParameter.h"
#include "model/manager/KvMidiCommandId.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST (MidiCommandId, IsTheFnv1aHashOfTheKey)
{
    const std::pair<const char*, std::uint32_t> cases[] = {
        { "trigger-mode", 0x0A24E631u },
        { "sequencer-0", 0xb3075f6bu },
        { "sequencer-5", 0xb6076424u },
        { "", 0x811c9dc5u },
    };

    for (const auto& [key, id] : cases)
        EXPECT_EQ (static_cast<std::uint32_t> (kvMidiCommandId (key)), id) << key;

    // The hash must also work in a constant expression, so a mismatch here stops the build instead
    // of failing a test.
    static_assert (kvMidiCommandId ("trigger-mode") == static_cast<KvMidiCommandId> (0x0A24E631u));
}

struct RecordingHost : KvExposedParameter::Listener
{
    // std::to_string writes six decimals, so 0.5 is recorded as "value 0.500000".
    void parameterValueChanged (KvExposedParameter&, float v) override { events.push_back ("value " + std::to_string (v)); }
    void parameterGestureChanged (KvExposedParameter&, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    std::vector<std::string> events;
};

// A model value with a setter that pushes its change to the host, as every pushing setter does.
struct Model
{
    float value = 0.25f;
    KvExposedParameter* parameter = nullptr;

    void set (float v)
    {
        // Setting the current value sends nothing, so a test that expects events must pick a
        // different one.
        if (v == value)
            return;
        // Stored before the notification, because getValue reads this field through the getter
        // callback and would otherwise report the old value.
        value = v;
        parameter->notifyHostOfValue (parameter->getValue());
    }
};

struct ExposedParameterTest : ::testing::Test
{
    Model model;
    KvExposedParameter parameter { kvMidiCommandId ("shuffle"), "Shuffle",
                                   [this] { return model.value; },
                                   [this] (float v) { model.set (v); },
                                   [] (float v) { return juce::String (juce::roundToInt (v * 100)) + "%"; },
                                   [] (const juce::String& t) { return t.getFloatValue() / 100.0f; } };
    RecordingHost host;

    void SetUp() override
    {
        model.parameter = &parameter;
        parameter.addListener (&host);
    }
};

TEST_F (ExposedParameterTest, ModelChangeReachesTheHostInsideAGesture)
{
    model.set (0.5f);

    EXPECT_EQ (host.events, (std::vector<std::string> { "begin", "value 0.500000", "end" }));
    EXPECT_FLOAT_EQ (parameter.getLastNotifiedValue(), 0.5f);
    EXPECT_FALSE (parameter.isHostNotifySuppressed());
}

TEST_F (ExposedParameterTest, HostChangeIsNotEchoedBack)
{
    parameter.setValue (0.75f);

    EXPECT_FLOAT_EQ (model.value, 0.75f);
    EXPECT_TRUE (host.events.empty());
    EXPECT_FALSE (parameter.isHostNotifySuppressed()) << "suppression ends with the host's change";

    model.set (0.1f);
    EXPECT_EQ (host.events.size(), 3u) << "the next model change is reported again";
}

TEST_F (ExposedParameterTest, ValueAndTextGoThroughTheCallbacks)
{
    EXPECT_FLOAT_EQ (parameter.getValue(), 0.25f);
    EXPECT_EQ (parameter.getText (0.4f), "40%");
    // getFloatValue reads the leading number and stops at the percent sign, so "60%" becomes 60 /
    // 100.
    EXPECT_FLOAT_EQ (parameter.getValueForText ("60%"), 0.6f);
    EXPECT_EQ (parameter.getId(), kvMidiCommandId ("shuffle"));
    EXPECT_EQ (parameter.getName(), "Shuffle");
}

TEST (ExposedParameter, WithoutCallbacksNothingFails)
{
    KvExposedParameter bare (kvMidiCommandId ("steps"), "Steps", {}, {});
    RecordingHost host;
    bare.addListener (&host);

    EXPECT_FLOAT_EQ (bare.getValue(), 0.0f);
    bare.setValue (0.3f);
    EXPECT_FLOAT_EQ (bare.getValueForText ("0.5"), 0.5f);
    bare.notifyHostOfValue (1.0f);
    // One gesture makes three events (begin, value, end), so the setValue call above added none.
    EXPECT_EQ (host.events.size(), 3u);

    bare.removeListener (&host);
    bare.notifyHostOfValue (0.0f);
    EXPECT_EQ (host.events.size(), 3u);
}
} // namespace
