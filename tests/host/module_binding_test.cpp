// What a host sees of the module before and around instances: identity, capabilities, exports
// and the call sequences real hosts send.
#include "module_fixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using hosttest::ModuleInstance;
using hosttest::ModuleTest;

// Three ways a load can go wrong, each of which must give back a null module and an error naming
// the cause. A path that does not exist and a file that exists but is no library both give "cannot
// load". A real system library that loads but lacks the plug-in entry point gives "exports no
// plugMain".
TEST(HostModule, LoadFailuresAreReported) {
    struct Case {
        std::string path;
        const char* message;
    };
    // A text file with a library's name is no library.
    const std::string notALibrary =
        (std::filesystem::temp_directory_path() / "qxhost-not-a-library.dll").string();
    // The stream here is a temporary, so it is flushed and closed at the end of this statement and
    // the file is complete before the loader opens it.
    std::ofstream(notALibrary) << "not a library\n";
#ifdef _WIN32
    // The system's kernel32.dll loads fine but is no plug-in.
    const Case cases[] = {{"Z:/nonexistent/panefill.dll", "cannot load"},
                          {notALibrary, "cannot load"},
                          {"kernel32.dll", "exports no plugMain"}};
#else
    // The zlib library loads fine but is no plug-in.
    const Case cases[] = {{"/nonexistent/panefill.so", "cannot load"},
                          {notALibrary, "cannot load"},
                          {"libz.so.1", "exports no plugMain"}};
#endif
    // Each case gets a fresh error string, so a message left over from an earlier case cannot
    // satisfy the check.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(qxhost::Module::load(c.path, &error), nullptr) << c.path;
        // The check is for a substring, not equality, so the loader may add the path or the
        // system's own reason around the fixed words.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.path << ": " << error;
    }
}

// Only the load from the fixture has happened, so the identity record must be readable before any
// initialise call. The API version checked here is 2.1.
TEST_F(ModuleTest, IdentityBeforeInitialise) {
    qxhost::PluginIdentity identity;
    std::string error;
    ASSERT_TRUE(module->readIdentity(&identity, &error)) << error;
    EXPECT_EQ(identity.name, "Qovexia PaneFill");
    EXPECT_EQ(identity.uniqueId, "QXP1");
    EXPECT_EQ(identity.apiMajor, 2u);
    EXPECT_EQ(identity.apiMinor, 1u);
    EXPECT_EQ(identity.type, static_cast<uint32_t>(ffgl::kMixer));
    EXPECT_EQ(identity.pluginMajor, 1u);
    EXPECT_EQ(identity.pluginMinor, 0u);
    EXPECT_EQ(identity.description,
              "Qovexia PaneFill - blend mode: fits the video of the layers below into every "
              "see-through window of the frame clip.");
    EXPECT_FALSE(identity.about.empty());
    EXPECT_EQ(identity.extendedDataSize, 0u);
}

// The name field holds exactly 16 characters and the id 4, without terminators.
TEST_F(ModuleTest, InfoRecordFieldsAreFixedWidth) {
    // The info query takes no input and answers with a pointer to the module's own record. The
    // test reads that record in place.
    const ffgl::FFMixed info = module->callPointer(ffgl::kGetInfo, nullptr);
    ASSERT_FALSE(qxhost::isFailPointer(info));
    const auto* record = static_cast<const ffgl::PluginInfoStruct*>(info.PointerValue);
    // Exactly 16 bytes are read whatever they hold, and the name is 16 characters long. The field
    // therefore has no room left for a terminator, and none is expected.
    EXPECT_EQ(std::string(record->PluginName, 16), "Qovexia PaneFill");
    EXPECT_EQ(std::string(record->PluginUniqueID, 4), "QXP1");
}

// Capabilities are asked after initialise. Codes 0, 3 and 99, which are not in the known list,
// must answer 0, the same as a refused capability. Minimum and maximum input frames are both 2, so
// a host always sends exactly two textures.
TEST_F(ModuleTest, Capabilities) {
    struct Case {
        uint32_t capability;
        uint32_t answer;
    };
    const Case cases[] = {{ffgl::kCapSetTime, 1},
                          {ffgl::kCapMinimumInputFrames, 2},
                          {ffgl::kCapMaximumInputFrames, 2},
                          {ffgl::kCapTopLeftTextureOrientation, 0},
                          {0, 0},
                          {3, 0},
                          {99, 0}};
    std::string error;
    ASSERT_TRUE(module->initialise(&error)) << error;
    for (const Case& c : cases) {
        EXPECT_EQ(module->capability(c.capability), c.answer) << "capability " << c.capability;
    }
}

// Enabling top-left orientation on a live instance is refused. The capability query still answers
// 0 afterwards, so the refused request changed nothing.
TEST_F(ModuleInstance, TopLeftOrientationCannotBeEnabled) {
    EXPECT_EQ(module->callNumber(ffgl::kEnablePluginCap, ffgl::kCapTopLeftTextureOrientation,
                                 instance->id()),
              ffgl::kFail);
    EXPECT_EQ(module->capability(ffgl::kCapTopLeftTextureOrientation), 0u);
}

// Inputs 0 and 1 are the two a mixer uses. Index 2 is the first past them, and 0xFFFFFFFE checks
// that a huge index fails too and does not wrap around.
TEST_F(ModuleInstance, InputStatus) {
    EXPECT_EQ(instance->inputStatus(0), ffgl::kInputInUse);
    EXPECT_EQ(instance->inputStatus(1), ffgl::kInputInUse);
    EXPECT_EQ(instance->inputStatus(2), ffgl::kFail);
    EXPECT_EQ(instance->inputStatus(0xFFFFFFFEu), ffgl::kFail);
}

// A host resolves exactly two names; anything else exported invites clashes between plug-ins.
// The Windows DLL's export table is checked by scripts/build-windows.sh.
#ifndef _WIN32
TEST_F(ModuleTest, ExportsExactlyTheTwoEntryPoints) {
    // nm -D --defined-only lists the dynamic symbols the library itself defines. The path is
    // single-quoted for the shell, and 2>&1 puts nm's errors into the captured text so a failure
    // shows them.
    const std::string command = "nm -D --defined-only '" + module->path() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr) << command;
    std::string output;
    char chunk[512];
    // fgets reads at most 511 characters at a time, so appending every chunk rebuilds lines longer
    // than the buffer.
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr)
        output += chunk;
    // A nonzero status from pclose means nm failed or could not be run. The output captured so far
    // is printed to show why.
    ASSERT_EQ(pclose(pipe), 0) << command << "\n" << output;

    std::set<std::string> names;
    std::istringstream lines(output);
    // Each defined symbol is printed as address, type letter and name. Any line that does not
    // split into three words is skipped rather than read as a name.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string address, kind, name;
        if (words >> address >> kind >> name) names.insert(name);
    }
    // The names are compared as a set, so their order in nm's output does not matter, but any
    // third exported name makes the check fail.
    EXPECT_EQ(names, (std::set<std::string>{"SetLogCallback", "plugMain"})) << output;
}
#endif

// No initialise has been sent, yet description queries must already answer. Index 17 is the first
// per-frame parameter, after the 17 fixed ones (0 to 16). Index 64 is the last of the 65, "Frame
// 12 Source", which is an integer.
TEST_F(ModuleTest, ParameterQueriesBeforeInitialiseAnswerNormally) {
    EXPECT_EQ(module->callNumber(ffgl::kGetNumParameters, 0), 65u);
    const ffgl::FFMixed name =
        module->call(ffgl::kGetParameterName, qxhost::numberInput(17), nullptr);
    ASSERT_FALSE(qxhost::isFailPointer(name));
    EXPECT_STREQ(static_cast<const char*>(name.PointerValue), "Frame 1 Scale");
    EXPECT_EQ(module->callNumber(ffgl::kGetParameterType, 64), ffgl::kTypeInteger);
}

// Index 65 is one past the last parameter. Parameter 1 ("Window From") has four labels, numbered 0
// to 3, so asking for label 4 is one past its end.
TEST_F(ModuleTest, OutOfRangeDescriptionQueriesFail) {
    EXPECT_TRUE(qxhost::isFailPointer(
        module->call(ffgl::kGetParameterName, qxhost::numberInput(65), nullptr)));
    EXPECT_EQ(module->callNumber(ffgl::kGetParameterType, 65), ffgl::kFail);
    EXPECT_EQ(module->callNumber(ffgl::kGetParameterDefault, 65), ffgl::kFail);
    const ffgl::ParamElementQueryStruct pastLastLabel{1, 4};
    EXPECT_TRUE(
        qxhost::isFailPointer(module->callPointer(ffgl::kGetParameterElementName, &pastLastLabel)));
}

// The list mixes small codes the module does not answer, 52 and a far larger code. Each must give
// the plain failure number, with no crash and no success.
TEST_F(ModuleTest, RetiredAndUnknownCodesFail) {
    for (uint32_t code : {1u, 3u, 11u, 12u, 14u, 24u, 30u, 52u, 1000u}) {
        EXPECT_EQ(module->callNumber(code, 0), ffgl::kFail) << "code " << code;
    }
}

// "No short name" must be a null pointer: some hosts read any other answer as text.
TEST_F(ModuleTest, ShortNameIsNullPointer) {
    // The answer must be null itself, not a pointer to an empty string.
    const ffgl::FFMixed answer = module->callPointer(ffgl::kGetPluginShortName, nullptr);
    EXPECT_EQ(answer.PointerValue, nullptr);
}

// Parameter 1 belongs to the "Detect" group. With a capacity of 3, only "Det" may be written and
// buffer[3] must still hold '#'. A capacity of 0 leaves no room for anything, and the call must
// fail.
TEST_F(ModuleTest, GroupQueryWritesNoTerminatorAndRespectsCapacity) {
    // "Detect" cut to 3 bytes: the fourth byte of the buffer must stay as the host left it.
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    ffgl::GetStringStruct query{};
    query.parameterNumber = 1;
    query.stringBuffer.address = buffer;
    query.stringBuffer.maxToWrite = 3;
    ASSERT_EQ(module->callPointer(ffgl::kGetParameterGroup, &query).UIntValue, ffgl::kSuccess);
    EXPECT_EQ(std::string(buffer, 4), "Det#");
    query.stringBuffer.maxToWrite = 0;
    EXPECT_EQ(module->callPointer(ffgl::kGetParameterGroup, &query).UIntValue, ffgl::kFail);
}

// The fixture has already initialised the module and made an instance. A second plain initialise
// and an InitialiseV2 sent with the instance id must both succeed without dropping the parameter
// table or breaking the instance's processing.
TEST_F(ModuleInstance, InitialiseTwiceAndWithAnInstance) {
    std::string error;
    ASSERT_TRUE(module->initialise(&error)) << error;
    EXPECT_EQ(module->callNumber(ffgl::kInitialiseV2, 0, instance->id()), ffgl::kSuccess);
    EXPECT_EQ(module->callNumber(ffgl::kGetNumParameters, 0), 65u);
    const hosttest::Picture video = hosttest::solidPicture(kWidth, kHeight, 200, 0, 0, 255);
    // The clip is 160 × 96 with a transparent window from (40, 24) up to (120, 72), leaving an
    // opaque frame all round.
    const hosttest::Picture clip = hosttest::frameWithHole(kWidth, kHeight, 40, 24, 120, 72);
    qxhost::InputTexture a = hosttest::upload(video), b = hosttest::upload(clip);
    EXPECT_TRUE(instance->process({&a, &b}, &error)) << error;
    // The textures are released here by hand, before the fixture's TearDown destroys the instance.
    a.release();
    b.release();
}

// One host sends 2 for each instance right before 19 while others live: the other instances
// keep working and description queries keep answering.
TEST_F(ModuleInstance, DeinitialiseWhileInstancesLive) {
    // A second instance is made so that one is left alive after the module is deinitialised and
    // the first instance is destroyed.
    std::string error;
    auto second = qxhost::Instance::create(*module, kWidth, kHeight, &error);
    ASSERT_TRUE(second) << error;
    const hosttest::Picture video = hosttest::solidPicture(kWidth, kHeight, 0, 200, 0, 255);
    const hosttest::Picture clip = hosttest::frameWithHole(kWidth, kHeight, 40, 24, 120, 72);
    qxhost::InputTexture a = hosttest::upload(video), b = hosttest::upload(clip);

    // Deinitialise is sent while two instances are still alive. It must report success and must
    // not tear down the state those instances use.
    EXPECT_EQ(module->deinitialise(), ffgl::kSuccess);
    instance.reset();
    // The surviving instance must still render and take parameters after the deinitialise and the
    // loss of its sibling.
    EXPECT_TRUE(second->process({&a, &b}, &error)) << error;
    EXPECT_TRUE(second->setParam("Opacity", 0.5f, &error)) << error;
    // Parameter 0 is Opacity, so this reads back the value just set by name.
    EXPECT_EQ(second->param(0), 0.5f);
    EXPECT_EQ(module->callNumber(ffgl::kGetNumParameters, 0), 65u);
    second.reset();
    // A second deinitialise, now with no instances left, must also succeed.
    EXPECT_EQ(module->deinitialise(), ffgl::kSuccess);
    a.release();
    b.release();
}

// Codes that carry a record pointer, sent with a null pointer and a live instance.
TEST_F(ModuleInstance, NullRecordPointersFail) {
    const uint32_t codes[] = {ffgl::kSetParameter,
                              ffgl::kProcessOpenGL,
                              ffgl::kInstantiateGL,
                              ffgl::kSetTime,
                              ffgl::kResize,
                              ffgl::kGetParameterElementName,
                              ffgl::kGetParameterElementValue,
                              ffgl::kSetParameterElementValue,
                              ffgl::kSetBeatInfo,
                              ffgl::kSetHostInfo,
                              ffgl::kGetRange,
                              ffgl::kGetThumbnail,
                              ffgl::kGetFileParameterExtension,
                              ffgl::kGetParameterEvents,
                              ffgl::kGetSeparatorElementIndex,
                              ffgl::kGetParameterGroup,
                              ffgl::kGetParameterDisplayName};
    for (uint32_t code : codes) {
        // Each code gets a null input pointer together with a live instance id, so only the
        // missing record can be the reason it fails.
        const ffgl::FFMixed answer = module->callPointer(code, nullptr, instance->id());
        // These two codes answer with a pointer, so their failure is the fail pointer. Every other
        // code answers with a number and must give kFail.
        if (code == ffgl::kGetParameterElementName || code == ffgl::kGetFileParameterExtension) {
            EXPECT_TRUE(qxhost::isFailPointer(answer)) << "code " << code;
        } else {
            EXPECT_EQ(answer.UIntValue, ffgl::kFail) << "code " << code;
        }
    }
    // The instance survived all of it.
    EXPECT_EQ(instance->param(0), 1.0f);
}

// Calls that need an instance, sent without one.
TEST_F(ModuleInstance, NullInstanceFails) {
    ffgl::SetParameterStruct set{};
    set.ParameterNumber = 0;
    // The value travels as the bit pattern of the float 0.5 inside the number input.
    set.NewParameterValue = qxhost::numberInput(ffgl::bitsFromFloat(0.5f));
    const double seconds = 1.5;
    const ffgl::SetBeatinfoStruct beat{120.0f, 0.25f};
    const ffgl::FFGLViewportStruct viewport{0, 0, 64, 64};
    ffgl::GetParamEventsStruct events{};
    struct Case {
        uint32_t code;
        // A null pointer here does not mean a null record: a number input of 0 is sent instead.
        const void* pointer; // null: a number input of 0
    };
    const Case cases[] = {{ffgl::kGetParameterDisplay, nullptr},
                          {ffgl::kSetParameter, &set},
                          {ffgl::kGetParameter, nullptr},
                          {ffgl::kGetInputStatus, nullptr},
                          {ffgl::kDeinstantiateGL, nullptr},
                          {ffgl::kSetTime, &seconds},
                          {ffgl::kConnect, nullptr},
                          {ffgl::kDisconnect, nullptr},
                          {ffgl::kResize, &viewport},
                          {ffgl::kSetBeatInfo, &beat},
                          {ffgl::kSetSampleRate, nullptr},
                          {ffgl::kGetParameterEvents, &events},
                          {ffgl::kEnablePluginCap, nullptr}};
    for (const Case& c : cases) {
        // Every case passes a null instance, so a code that needs an instance has none to act on.
        const ffgl::FFMixed answer = c.pointer
                                         ? module->callPointer(c.code, c.pointer, nullptr)
                                         : module->call(c.code, qxhost::numberInput(0), nullptr);
        // The display query answers with a text pointer, so its failure is the fail pointer rather
        // than kFail.
        if (c.code == ffgl::kGetParameterDisplay) {
            EXPECT_TRUE(qxhost::isFailPointer(answer)) << "code " << c.code;
        } else {
            EXPECT_EQ(answer.UIntValue, ffgl::kFail) << "code " << c.code;
        }
    }
    // The set in the case list would have put Opacity at 0.5. Its default of 1 shows that the call
    // never reached the instance.
    EXPECT_EQ(instance->param(0), 1.0f) << "a set without instance reached the instance";
}

TEST_F(ModuleInstance, ParameterEventsListIsEmpty) {
    // The record starts zeroed, so a success that left numEvents unwritten would still read as 0
    // here.
    ffgl::GetParamEventsStruct count{};
    ASSERT_EQ(module->callPointer(ffgl::kGetParameterEvents, &count, instance->id()).UIntValue,
              ffgl::kSuccess);
    EXPECT_EQ(count.numEvents, 0u);
}

} // namespace
