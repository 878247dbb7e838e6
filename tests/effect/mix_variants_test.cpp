// A specialised compositing program that fails to build is never drawn with, and is logged once.
#include "compositing_pass.h"
#include "effect_gl_test.h"
#include "fault_log.h"
#include "gl/fullscreen_triangle.h"
#include "gl/scissor_boxes.h"
#include "kit/log.h"
#include "mix_variants.h"
#include "panefill_effect_shaders.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace panefill {
namespace {

std::vector<std::string> logLines;

void FFGL_CALL collectLog(const char* line) {
    logLines.emplace_back(line);
}

using MixVariantsTest = test::EffectGlTest;

TEST_F(MixVariantsTest, AFailingProgramIsNeverDrawnAndIsLoggedOnce) {
    // Asked before the log is collected: a driver that draws one box per draw says so there.
    const int boxes = qx::scissorBoxesPerDraw();
    qx::setLogCallback(collectLog);
    logLines.clear();
    // Only the one-window program stops at the preprocessor; the other parts build.
    const std::string source =
        std::string(
            "#ifdef PF_ONLY_ONE_WINDOW\n#error the one-window program is broken\n#endif\n") +
        shaders::panefill_mix;
    MixVariants variants(boxes, source.c_str());
    qx::FullscreenTriangle triangle;
    triangle.create();
    MixVariantKey key;
    key.numbers = true;

    EXPECT_FALSE(variants.prepare(key, triangle));
    MixPrograms programs;
    int refused = 0;
    for (int i = 0; i < 50; ++i) {
        refused += variants.find(key, programs) ? 0 : 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(refused, 50) << "the caller keeps the general program";
    testsupport::logFault("a specialised compositing program fails to build",
                          "the general program keeps drawing, one log line", 50, refused);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("'panefill-mix-one-window' failed"), std::string::npos)
        << logLines[0];
    EXPECT_EQ(programs.oneWindow->poll(), qx::Program::State::Failed);
    for (qx::Program* built :
         {programs.base, programs.window, programs.claimed, programs.markedClaimed}) {
        EXPECT_EQ(built->poll(), qx::Program::State::Ready);
    }

    // The good programs of another key are unaffected by the failure.
    MixVariants good(boxes);
    EXPECT_TRUE(good.prepare(key, triangle));
    EXPECT_TRUE(good.find(key, programs));
    EXPECT_EQ(logLines.size(), 1u);

    variants.release();
    good.release();
    triangle.release();
    qx::setLogCallback(nullptr);
}

} // namespace
} // namespace panefill
