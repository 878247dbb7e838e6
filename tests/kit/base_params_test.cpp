// The frame's parameter store, driven through plugMain on an instance made without GL (the
// parameter calls never need it) and registered as live by hand.
#include "kit/instance_registry.h"
#include "plug_main_call.h"
#include "test_plugin.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace ffgl;
using namespace kittest;

namespace {

// Each test gets its own TestPlugin, built without GL. The constructor adds it to the instance
// registry before any test body runs, so plugMain accepts its address as a live instance. The
// destructor removes it, so a later test's plugin, which may sit at the same address, starts
// unregistered.
class BaseParams : public ::testing::Test {
protected:
    BaseParams() { qx::InstanceRegistry::instance().add(&plugin); }
    ~BaseParams() override { qx::InstanceRegistry::instance().remove(&plugin); }

    // The handle plugMain receives is the CFFGLPlugin base address, not the TestPlugin address.
    // FrameGL recovers the plugin with the reverse pair of casts.
    void* instance() { return static_cast<CFFGLPlugin*>(&plugin); }

    // The float travels bit for bit in the union's integer member, so NaN and infinity reach the
    // plugin unchanged. The return is plugMain's number code, kSuccess or kFail here.
    uint32_t set(int index, float value) {
        SetParameterStruct record{static_cast<uint32_t>(index), {}};
        record.NewParameterValue.UIntValue = bitsFromFloat(value);
        return callNumber(kSetParameter, pointerInput(&record), instance());
    }
    // Uses the same record with the pointer member instead, for text parameters. A null text is
    // passed through as it is.
    uint32_t setText(int index, const char* text) {
        SetParameterStruct record{static_cast<uint32_t>(index), {}};
        record.NewParameterValue.PointerValue = const_cast<char*>(text);
        return callNumber(kSetParameter, pointerInput(&record), instance());
    }
    // For an unknown index this float getter gives 0, not the fail code.
    float get(int index) {
        return callFloat(kGetParameter, static_cast<uint32_t>(index), instance());
    }
    std::string display(int index) {
        auto* text = static_cast<const char*>(callPointer(
            kGetParameterDisplay, numberInput(static_cast<uint32_t>(index)), instance()));
        // A null answer becomes "<null>", so a failed lookup prints in the failure message instead
        // of building a std::string from null.
        return text ? text : "<null>";
    }

    TestPlugin plugin;
};

TEST_F(BaseParams, ValuesAreStoredAsSentWithoutClamping) {
    EXPECT_EQ(set(plugin.pLevel, 7.0f), kSuccess);
    EXPECT_EQ(get(plugin.pLevel), 7.0f);
    EXPECT_EQ(plugin.paramValues[plugin.pLevel], 7.0f);
}

// First 0.75 is stored. Then NaN, +inf and -inf are each refused, and the stored value stays 0.75.
// Index 6 lies past the six parameters the plugin reports, so both the setter and the getters
// refuse it. A null record is refused as well.
TEST_F(BaseParams, NonFiniteValuesAndBadIndicesAreRefused) {
    ASSERT_EQ(set(plugin.pLevel, 0.75f), kSuccess);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(set(plugin.pLevel, bad), kFail);
        EXPECT_EQ(get(plugin.pLevel), 0.75f);
    }
    EXPECT_EQ(set(6, 1.0f), kFail);
    EXPECT_EQ(get(6), 0.0f) << "unknown index: the numeric getter gives 0 (not the fail code)";
    EXPECT_EQ(plugin.getFloatParameter(6), 0.0f);
    EXPECT_EQ(display(6), "");
    EXPECT_STREQ(plugin.getTextParameter(6), "");
    EXPECT_EQ(callNumber(kSetParameter, pointerInput(nullptr), instance()), kFail);
}

TEST_F(BaseParams, DisplayText) {
    struct Case {
        int param;
        float value;
        const char* shown;
    } cases[] = {
        {plugin.pMode, 0.5f, "Two"},       {plugin.pMode, 2.6f, "Three"},
        {plugin.pMode, 7.0f, "Three"},     {plugin.pMode, -0.4f, "One"},
        {plugin.pMode, 1e30f, "Three"},    {plugin.pCount, 2.5f, "3"},
        {plugin.pCount, -2.5f, "-3"},      {plugin.pCount, 1e20f, "2147483647"},
        {plugin.pLevel, 0.0004f, "0.000"}, {plugin.pLevel, 1.0f, "1.000"},
    };
    for (const Case& c : cases) {
        // The set must succeed first; otherwise the display would show a stale earlier value.
        ASSERT_EQ(set(c.param, c.value), kSuccess);
        EXPECT_EQ(display(c.param), c.shown) << "value " << c.value;
    }
    // No text is set in this test, so the label shows the text the plugin starts with.
    EXPECT_EQ(display(plugin.pLabel), "hello");
}

// Rounding is half away from zero, then clamped to the last option. So 0.49 gives 0, 0.5 gives 1,
// 1.5 gives 2, and 2.6 rounds to 3 and is limited to 2. Negative values give 0.
TEST_F(BaseParams, OptionIndexRoundsHalfAwayFromZeroAndLimits) {
    struct Case {
        float value;
        int index;
    } cases[] = {{0.5f, 1}, {0.49f, 0}, {1.5f, 2}, {2.6f, 2}, {7.0f, 2}, {-0.4f, 0}, {-3.0f, 0}};
    for (const Case& c : cases) {
        set(plugin.pMode, c.value);
        EXPECT_EQ(plugin.optionIndex(plugin.pMode), c.index) << "value " << c.value;
    }
    EXPECT_EQ(plugin.optionIndex(plugin.pLevel), 0) << "no labels";
    EXPECT_EQ(plugin.optionIndex(99), 0);
}

// The sequence 0, 1, 1, 0, 1 has rising edges at the second and fifth values, giving 2. The
// repeated 1 adds nothing, and each takeTrigger clears the edge it reports.
TEST_F(BaseParams, EventsFireOnRisingEdgesOnly) {
    int fired = 0;
    for (float v : {0.0f, 1.0f, 1.0f, 0.0f, 1.0f}) {
        set(plugin.pFire, v);
        fired += plugin.takeTrigger(plugin.pFire);
    }
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(plugin.takeTrigger(plugin.pFire));

    set(plugin.pFire, 0.5f);
    set(plugin.pFire, 0.6f);
    // The loop left the value at 1. Going to 0.5 counts as low, and 0.6 counts as high, so 0.5
    // itself is not above the threshold.
    EXPECT_TRUE(plugin.takeTrigger(plugin.pFire)) << "rising through 0.5";
    EXPECT_FALSE(plugin.takeTrigger(plugin.pFire)) << "taken once";
    set(plugin.pLevel, 0.0f);
    set(plugin.pLevel, 1.0f);
    // Level is not an event parameter, so its 0 to 1 rise leaves nothing to take.
    EXPECT_FALSE(plugin.takeTrigger(plugin.pLevel)) << "only events fire";
}

// A 10000-character text is stored cut to 8192 characters. For a text parameter, kGetParameter
// answers through the pointer channel rather than as a float.
TEST_F(BaseParams, TextValues) {
    const std::string longText(10000, 'z');
    EXPECT_EQ(setText(plugin.pLabel, longText.c_str()), kSuccess);
    const char* stored = static_cast<const char*>(
        callPointer(kGetParameter, numberInput(static_cast<uint32_t>(plugin.pLabel)), instance()));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::string(stored), std::string(8192, 'z'));

    EXPECT_EQ(setText(plugin.pLabel, nullptr), kSuccess) << "absent text counts as empty";
    EXPECT_STREQ(plugin.getTextParameter(plugin.pLabel), "");
    EXPECT_STREQ(plugin.getTextParameter(plugin.pLevel), "") << "non-text parameters have no text";
}

// The tempo starts at 120. Both 1000 and 1 are refused, 999.5 and 60 are taken, and NaN keeps the
// previous 999.5. The call answers kSuccess even when it refuses the tempo.
TEST_F(BaseParams, BeatInformation) {
    struct Case {
        float bpm;
        float expected;
    } cases[] = {{1000.0f, 120.0f},
                 {1.0f, 120.0f},
                 {999.5f, 999.5f},
                 {std::numeric_limits<float>::quiet_NaN(), 999.5f},
                 {60.0f, 60.0f}};
    for (const Case& c : cases) {
        SetBeatinfoStruct beat{c.bpm, 0.25f};
        EXPECT_EQ(callNumber(kSetBeatInfo, pointerInput(&beat), instance()), kSuccess);
        EXPECT_EQ(plugin.tempo, c.expected) << "bpm " << c.bpm;
        EXPECT_EQ(plugin.barPhase, 0.25f);
    }
    // A finite tempo with an infinite phase: the tempo may be taken, but the phase must stay 0.25.
    SetBeatinfoStruct beat{90.0f, std::numeric_limits<float>::infinity()};
    callNumber(kSetBeatInfo, pointerInput(&beat), instance());
    EXPECT_EQ(plugin.barPhase, 0.25f) << "a non-finite phase is ignored";
}

TEST_F(BaseParams, InputStatusAndEvents) {
    // Inputs 0 and 1 are in use, and index 2 is past the plugin's inputs.
    EXPECT_EQ(callNumber(kGetInputStatus, 0u, instance()), kInputInUse);
    EXPECT_EQ(callNumber(kGetInputStatus, 1u, instance()), kInputInUse);
    EXPECT_EQ(callNumber(kGetInputStatus, 2u, instance()), kFail);

    EXPECT_EQ(callNumber(kGetParameterEvents, pointerInput(nullptr), instance()), kFail);
    GetParamEventsStruct events{5, nullptr};
    // numEvents comes in as 5 and must be overwritten with 0.
    EXPECT_EQ(callNumber(kGetParameterEvents, pointerInput(&events), instance()), kSuccess);
    EXPECT_EQ(events.numEvents, 0u) << "the frame raises no parameter events";

    EXPECT_EQ(callNumber(kEnablePluginCap, kCapTopLeftTextureOrientation, instance()), kFail);
}

TEST_F(BaseParams, ProcessingWithoutGLFailsAndLeavesTheClock) {
    // Texture name 1 was never made on any context. Without GL the frame fails before the clock
    // advances or render is called.
    FFGLTextureStruct texture{4, 4, 4, 4, 1};
    FFGLTextureStruct* inputs[] = {&texture};
    ProcessOpenGLStruct record{1, inputs, 0};
    EXPECT_EQ(callNumber(kProcessOpenGL, pointerInput(&record), instance()), kFail);
    EXPECT_EQ(plugin.frameCount, 0u);
    EXPECT_EQ(plugin.renderCalls, 0);
}

} // namespace
