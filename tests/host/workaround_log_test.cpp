// A driver workaround is told once per process, not at every instantiation: a host's console
// that runs five instances gets one line. This program turns off the extension that lets one draw
// take several scissor boxes (Mesa's override; set before EGL starts), as a macOS host's context
// lacks it, so every instance falls back to one box per draw.
#include "log_forwarding.h"
#include "module_fixture.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

TEST(WorkaroundLog, OneLinePerProcessHoweverManyInstances) {
    ASSERT_TRUE(qxhost::glContextMade());
    std::mutex mutex;
    std::vector<std::string> lines;
    qxhost::setLogSink([&](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    });
    std::string error;
    auto module = qxhost::Module::load(PANEFILL_MODULE_PATH, &error);
    ASSERT_TRUE(module) << error;
    ASSERT_TRUE(module->initialise(&error)) << error;
    std::vector<std::unique_ptr<qxhost::Instance>> instances;
    for (int i = 0; i < 5; ++i) {
        instances.push_back(qxhost::Instance::create(*module, 64, 48, &error));
        ASSERT_TRUE(instances.back()) << error;
    }
    instances.clear();
    module.reset();
    qxhost::setLogSink(nullptr);

    int workaround = 0;
    for (const std::string& line : lines)
        workaround += line.find("one scissor box per draw") != std::string::npos;
    EXPECT_EQ(workaround, 1) << lines.size() << " lines in all";
}

} // namespace

int main(int argc, char** argv) {
    // A driver leg that turns off more keeps its list, which holds this one too.
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_shader_viewport_layer_array", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
