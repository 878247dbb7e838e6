// The host binding without GL: identity, capabilities, description queries and the odd
// sequences and null records that real hosts send.
#include "kit/log.h"
#include "plug_main_call.h"
#include "test_plugin.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ffgl;
using namespace kittest;

namespace {

// Collects every line that reaches the host log callback, for the KitLog test to count and
// compare.
std::vector<std::string> logLines;
void FFGL_CALL collectLog(const char* line) {
    logLines.emplace_back(line);
}

// The buffer is one byte larger than the capacity and starts zeroed. A group name that fills every
// allowed byte, with no terminator written, still reads as a C string. A failed call returns
// "<fail>".
std::string groupOf(uint32_t index, uint32_t capacity = 64) {
    std::vector<char> buffer(capacity + 1, '\0');
    GetStringStruct query{index, {buffer.data(), capacity}};
    if (callNumber(kGetParameterGroup, pointerInput(&query)) != kSuccess) return "<fail>";
    return buffer.data();
}

TEST(KitDispatch, InfoBeforeInitialiseReturnsTheIdentityRecord) {
    // Deinitialising first makes the queries below run before any initialise.
    callNumber(kDeinitialise, 0u);
    const auto* info = static_cast<const PluginInfoStruct*>(callPointer(kGetInfo, numberInput(0)));
    ASSERT_NE(info, nullptr);
    // FFGL's ID and name are fixed-width character arrays with no terminator, so exactly 4 and 16
    // characters are compared.
    EXPECT_EQ(std::string(info->PluginUniqueID, 4), "QXT1");
    EXPECT_EQ(std::string(info->PluginName, 16), "Kit Test Plugin!");
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    EXPECT_EQ(info->PluginType, kEffect);

    const auto* extended =
        static_cast<const PluginExtendedInfoStruct*>(callPointer(kGetExtendedInfo, numberInput(0)));
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->PluginMajorVersion, 3u);
    EXPECT_EQ(extended->PluginMinorVersion, 4u);
    EXPECT_STREQ(extended->Description, "Kit test plug-in.");
    EXPECT_EQ(extended->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(extended->FreeFrameExtendedDataBlock, nullptr);
}

TEST(KitDispatch, ResultsZeroTheUpperHalf) {
    ffgl::FFMixed result = plugMain(kGetNumParameters, numberInput(0), nullptr);
    // The whole pointer-wide result is compared, so the upper half of the returned value must be
    // zero. A count of 6 reads as 6.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(result.PointerValue), 6u);
    result = plugMain(kGetParameterType, numberInput(99), nullptr);
    // A failure reads as 0xFFFFFFFF with a zero upper half, not as the value with its sign
    // extended.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(result.PointerValue), uintptr_t{0xFFFFFFFFu});
}

TEST(KitDispatch, Capabilities) {
    struct Case {
        uint32_t cap, expected;
    } cases[] = {{kCapSetTime, 1},
                 {kCapMinimumInputFrames, 1},
                 {kCapMaximumInputFrames, 2},
                 {kCapTopLeftTextureOrientation, 0},
                 {0, 0},
                 {3, 0},
                 {12345, 0}};
    // Capabilities outside the known set, such as 0, 3 and 12345, answer 0.
    for (const Case& c : cases)
        EXPECT_EQ(callNumber(kGetPluginCaps, c.cap), c.expected) << "capability " << c.cap;
}

TEST(KitDispatch, DescriptionQueriesBeforeInitialiseCreateThePrototype) {
    callNumber(kDeinitialise, 0u);
    // Description queries answer before initialise.
    EXPECT_EQ(callNumber(kGetNumParameters, 0u), 6u);
    EXPECT_STREQ(static_cast<const char*>(callPointer(kGetParameterName, numberInput(1))), "Mode");
    EXPECT_EQ(callNumber(kInitialiseV2, 0u), kSuccess);
    // Initialising a second time still succeeds.
    EXPECT_EQ(callNumber(kInitialiseV2, 0u), kSuccess) << "initialise twice";
    EXPECT_EQ(callNumber(kGetNumParameters, 0u), 6u);
}

TEST(KitDispatch, ParameterTableAsAHostReadsIt) {
    struct Expected {
        const char* name;
        uint32_t type;
        float defaultValue;
        const char* group;
        float min, max;
    } expected[] = {
        {"Level", kTypeStandard, 0.25f, "", 0.f, 2.f},
        {"Mode", kTypeOption, 1.f, "Look", 0.f, 2.f},
        {"Count", kTypeInteger, 3.f, "Look", 1.f, 6.f},
        {"On", kTypeBoolean, 1.f, "Look", 0.f, 1.f},
        {"Fire", kTypeEvent, 0.f, "Look", 0.f, 1.f},
        {"Label", kTypeText, 0.f, "", 0.f, 1.f},
    };
    for (uint32_t i = 0; i < 6; ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(static_cast<const char*>(callPointer(kGetParameterName, numberInput(i))),
                     e.name);
        EXPECT_EQ(callNumber(kGetParameterType, i), e.type);
        // A text parameter's default is a string, read below through the pointer result.
        if (e.type != kTypeText) {
            EXPECT_EQ(callFloat(kGetParameterDefault, i), e.defaultValue);
        }
        EXPECT_EQ(groupOf(i), e.group);
        // The range is filled with -9 first, so a record the call never wrote fails the check.
        GetRangeStruct range{i, {-9, -9}};
        EXPECT_EQ(callNumber(kGetRange, pointerInput(&range)), kSuccess);
        EXPECT_EQ(range.range.min, e.min);
        EXPECT_EQ(range.range.max, e.max);
        EXPECT_EQ(callNumber(kGetParameterVisibility, i), kTrue);
        EXPECT_EQ(callNumber(kGetParameterUsage, i), kUsageStandard);
    }
    EXPECT_STREQ(static_cast<const char*>(callPointer(kGetParameterDefault, numberInput(5))),
                 "hello");

    // The option parameter has three elements, the boolean none and the standard parameter one.
    EXPECT_EQ(callNumber(kGetNumParameterElements, 1u), 3u);
    EXPECT_EQ(callNumber(kGetNumParameterElements, 3u), 0u) << "booleans have no elements";
    EXPECT_EQ(callNumber(kGetNumParameterElements, 0u), 1u);
    const char* labels[] = {"One", "Two", "Three"};
    for (uint32_t e = 0; e < 3; ++e) {
        ParamElementQueryStruct query{1, e};
        EXPECT_STREQ(
            static_cast<const char*>(callPointer(kGetParameterElementName, pointerInput(&query))),
            labels[e]);
        // The element value comes back as a float's bits inside the number result. floatFromBits
        // reads them as the float.
        EXPECT_EQ(floatFromBits(callNumber(kGetParameterElementValue, pointerInput(&query))),
                  static_cast<float>(e));
    }
}

TEST(KitDispatch, GroupTextIsCutToTheHostBufferWithoutTerminator) {
    std::vector<char> buffer(8, 'x');
    // Only 2 bytes may be written. The output is the first two characters of the group with no
    // terminator, and the rest of the buffer stays 'x'.
    GetStringStruct query{1, {buffer.data(), 2}};
    EXPECT_EQ(callNumber(kGetParameterGroup, pointerInput(&query)), kSuccess);
    EXPECT_EQ(std::string(buffer.data(), 8), "Loxxxxxx");
    query.stringBuffer.maxToWrite = 0;
    // A buffer that may take no bytes fails.
    EXPECT_EQ(callNumber(kGetParameterGroup, pointerInput(&query)), kFail);
}

TEST(KitDispatch, BadIndicesAndNullRecordsFail) {
    // Index 6 is one past the last of the six parameters.
    EXPECT_EQ(callPointer(kGetParameterName, numberInput(6)), nullptr);
    EXPECT_EQ(callNumber(kGetParameterType, 6u), kFail);
    EXPECT_EQ(callNumber(kGetParameterDefault, 6u), kFail);
    EXPECT_EQ(callNumber(kGetParameterVisibility, 6u), kFail);
    EXPECT_EQ(callNumber(kGetNumParameterElements, 6u), kFail);
    GetRangeStruct range{6, {-9, -9}};
    EXPECT_EQ(callNumber(kGetRange, pointerInput(&range)), kFail);
    // Element 3 is one past the option's three elements.
    ParamElementQueryStruct element{1, 3};
    EXPECT_EQ(callPointer(kGetParameterElementName, pointerInput(&element)), nullptr);
    EXPECT_EQ(callNumber(kGetParameterElementValue, pointerInput(&element)), kFail);

    // Each of these calls fails when its record pointer is null.
    for (uint32_t code : {kGetRange, kGetParameterGroup, kGetParameterDisplayName,
                          kGetParameterElementValue, kInstantiateGL})
        EXPECT_EQ(callNumber(code, pointerInput(nullptr)), kFail) << "code " << code;
    EXPECT_EQ(callPointer(kGetParameterElementName, pointerInput(nullptr)), nullptr);
}

TEST(KitDispatch, InstanceCallsWithoutAnInstanceFail) {
    // With no instance made, each instance call fails instead of acting on one.
    for (uint32_t code :
         {kGetParameterDisplay, kSetParameter, kGetParameter, kGetInputStatus, kProcessOpenGL,
          kDeinstantiateGL, kSetTime, kConnect, kDisconnect, kResize, kSetParameterElementValue,
          kSetBeatInfo, kSetHostInfo, kSetSampleRate, kGetParameterEvents, kEnablePluginCap})
        EXPECT_EQ(callNumber(code, 0u), kFail) << "code " << code;
}

TEST(KitDispatch, RetiredAndUnknownCodesFail) {
    for (uint32_t code : {1u, 3u, 11u, 12u, 14u, 24u, 30u, 52u, 1000u})
        EXPECT_EQ(callNumber(code, 0u), kFail) << "code " << code;
}

TEST(KitDispatch, OptionalAnswers) {
    EXPECT_EQ(callPointer(kGetPluginShortName, numberInput(0)), nullptr)
        << "no short name must be a null pointer";
    // The width and height start at 7 so the test can see that the failing call sets them to 0.
    GetThumbnailStruct thumbnail{7, 7, nullptr};
    EXPECT_EQ(callNumber(kGetThumbnail, pointerInput(&thumbnail)), kFail);
    EXPECT_EQ(thumbnail.width, 0u);
    EXPECT_EQ(thumbnail.height, 0u);
    EXPECT_EQ(callNumber(kGetNumFileParameterExtensions, 5u), 0u);
    EXPECT_EQ(callNumber(kGetNumElementSeparators, 1u), 0u);
    ParamElementQueryStruct separator{1, 0};
    // A parameter with no separators answers 0xFFFFFFFF.
    EXPECT_EQ(callNumber(kGetSeparatorElementIndex, pointerInput(&separator)), 0xFFFFFFFFu);
}

TEST(KitLog, MessagesAreCutTo1023CharactersAndDroppedWithoutCallback) {
    SetLogCallback(collectLog);
    logLines.clear();
    // A 2000-character message arrives as one line of 1023 characters.
    qx::logToHost("%s", std::string(2000, 'a').c_str());
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0], std::string(1023, 'a'));
    qx::logToHost("QovexiaKit %d", 7);
    EXPECT_EQ(logLines.back(), "QovexiaKit 7");

    SetLogCallback(nullptr);
    // With no callback, the message is dropped, so the count stays at 2.
    qx::logToHost("lost");
    EXPECT_EQ(logLines.size(), 2u);
}

} // namespace
