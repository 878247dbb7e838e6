// A host that frees the DLL while the worker's threads live: the module must stay mapped, and the
// process must go on running.
#include "module_fixture.h"

#include <chrono>
#include <thread>
#include <windows.h>

namespace {

// The module file's name as the loader lists it.
constexpr wchar_t kModuleName[] = L"panefill.dll";

bool moduleMapped() {
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, kModuleName, &module) &&
           module != nullptr;
}

TEST(ModuleUnload, FreedAfterAFrameTheModuleStaysMappedAndTheProcessRuns) {
    ASSERT_TRUE(qxhost::glContextMade());
    ASSERT_FALSE(moduleMapped()) << "panefill.dll is loaded before the test loads it";
    std::string error;
    auto module = qxhost::Module::load(PANEFILL_MODULE_PATH, &error);
    ASSERT_TRUE(module) << error;
    ASSERT_TRUE(module->initialise(&error)) << error;
    std::vector<qxhost::ParamInfo> params;
    ASSERT_TRUE(module->readParameters(&params, &error)) << error;
    {
        auto instance = qxhost::Instance::create(*module, 64, 48, &error);
        ASSERT_TRUE(instance) << error;
        qxhost::InputTexture video = hosttest::upload(hosttest::solidPicture(64, 48, 9, 9, 9, 255));
        qxhost::InputTexture clip =
            hosttest::upload(hosttest::frameWithHole(64, 48, 16, 12, 48, 36));
        // The first frame hands the first scan to the worker, whose threads start then.
        ASSERT_TRUE(instance->process({&video, &clip}, &error)) << error;
        video.release();
        clip.release();
    }
    // De-initialises and calls FreeLibrary on the only reference the host holds.
    module.reset();
    EXPECT_TRUE(moduleMapped()) << "FreeLibrary unmapped the module under the worker's threads";

    // The scan started by the frame reads the Documents folder on the worker's thread meanwhile;
    // an unmapped module would take the process down here.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(moduleMapped());
}

} // namespace
