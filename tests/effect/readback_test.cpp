#include "coverage_readback.h"
#include "effect_gl_test.h"
#include "frame_pacing.h"
#include "gl/render_target.h"

#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace panefill {
namespace {

// A copy of the ring would delete the same buffers and fences twice; a move hands them over.
static_assert(!std::is_copy_constructible_v<CoverageReadback> &&
              !std::is_copy_assignable_v<CoverageReadback> &&
              std::is_nothrow_move_constructible_v<CoverageReadback> &&
              std::is_nothrow_move_assignable_v<CoverageReadback>);

// Fence answers decided by the test, per frame of the read-back; every poll is recorded.
class ScriptedPoll : public FencePoll {
public:
    GLenum poll(GLsync fence, uint64_t frame) override {
        polled.push_back(frame);
        fences[frame] = fence;
        const auto it = answers.find(frame);
        return it != answers.end() ? it->second : fallback;
    }

    std::map<uint64_t, GLenum> answers;
    GLenum fallback = GL_ALREADY_SIGNALED;
    std::vector<uint64_t> polled;
    std::map<uint64_t, GLsync> fences;
};

// A 7 × 5 grid (a width that is no multiple of 4) whose every texel holds 10 × the frame number
// of the frame that drew it, so a collected grid tells which read-back it came from.
class ReadbackTest : public test::EffectGlTest {
protected:
    static constexpr int kW = 7;
    static constexpr int kH = 5;
    static constexpr uint8_t kUntouched = 0xAB;

    void SetUp() override {
        test::EffectGlTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(target.ensure(kW, kH, GL_RGBA8, false));
        ring.create();
        ring.setFencePoll(&poll);
        grid.width = kW;
        grid.height = kH;
        grid.bytes.assign(kW * kH, kUntouched);
    }

    void TearDown() override {
        ring.release();
        target.release();
    }

    // Draws frame counter's picture, starts its read-back and collects; returns what collect
    // returned.
    uint64_t frame(uint64_t counter) {
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glViewport(0, 0, kW, kH);
        glClearColor(float(counter * 10) / 255.0f, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ring.issue(kW, kH, counter);
        const uint64_t got = ring.collect(counter, grid);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return got;
    }

    // The frame whose picture the grid holds; 0 when untouched, -1 when mixed.
    int gridFrame() const {
        if (grid.bytes[0] == kUntouched) return 0;
        for (const uint8_t b : grid.bytes) {
            if (b != grid.bytes[0]) return -1;
        }
        return grid.bytes[0] / 10;
    }

    qx::RenderTarget target;
    CoverageReadback ring;
    ScriptedPoll poll;
    CoverageGrid grid;
};

TEST_F(ReadbackTest, PreviousFrameIsCollectedInTheNextFrame) {
    EXPECT_EQ(frame(1), 0u);
    EXPECT_TRUE(poll.polled.empty()) << "the current frame's read-back is never looked at";
    for (uint64_t counter = 2; counter <= 6; ++counter) {
        EXPECT_EQ(frame(counter), counter - 1);
        EXPECT_EQ(gridFrame(), int(counter - 1));
        EXPECT_EQ(ring.lastConsumed(), counter - 1);
    }
}

TEST_F(ReadbackTest, LatePreviousFrameFallsBackToTwoFramesAgo) {
    poll.answers[1] = GL_TIMEOUT_EXPIRED;
    EXPECT_EQ(frame(1), 0u);
    EXPECT_EQ(frame(2), 0u) << "frame 1 is not ready yet";
    EXPECT_EQ(gridFrame(), 0) << "nothing is copied while the fence has not signalled";

    poll.answers[1] = GL_ALREADY_SIGNALED;
    poll.answers[2] = GL_TIMEOUT_EXPIRED;
    poll.polled.clear();
    EXPECT_EQ(frame(3), 1u) << "frame 2 is late, frame 1 has finished";
    EXPECT_EQ(poll.polled, (std::vector<uint64_t>{2, 1})) << "the newer read-back is asked first";
    EXPECT_EQ(gridFrame(), 1);

    // Frame 3 is late too; the late frame 2 can still be handed on one frame later.
    poll.answers[2] = GL_CONDITION_SATISFIED;
    poll.answers[3] = GL_TIMEOUT_EXPIRED;
    EXPECT_EQ(frame(4), 2u);
    EXPECT_EQ(gridFrame(), 2);

    poll.answers[3] = GL_ALREADY_SIGNALED;
    EXPECT_EQ(frame(5), 4u) << "the newest finished read-back wins";
    poll.polled.clear();
    EXPECT_EQ(frame(6), 5u);
    EXPECT_EQ(poll.polled, (std::vector<uint64_t>{5})) << "the newest read-back ends the search";
}

TEST_F(ReadbackTest, ReadBackNeverFinishedIsDroppedOnReuse) {
    poll.answers[1] = GL_TIMEOUT_EXPIRED;
    poll.answers[2] = GL_TIMEOUT_EXPIRED;
    poll.answers[3] = GL_TIMEOUT_EXPIRED;
    EXPECT_EQ(frame(1), 0u);
    EXPECT_EQ(frame(2), 0u);
    EXPECT_EQ(frame(3), 0u);
    ASSERT_EQ(poll.fences.count(1), 1u);
    const GLsync first = poll.fences[1];
    EXPECT_TRUE(glIsSync(first));

    poll.answers.clear();
    poll.polled.clear();
    EXPECT_EQ(frame(4), 3u) << "frame 4 reuses frame 1's buffer";
    const bool firstStillNamed = glIsSync(first);
    EXPECT_EQ(poll.polled, (std::vector<uint64_t>{3}));
    EXPECT_EQ(gridFrame(), 3);
    // Frame 4's new fence, the only one made since, may take the deleted fence's address once
    // the driver has freed it; frame 5 asks about frame 4's fence, which tells the two apart.
    EXPECT_EQ(frame(5), 4u);
    ASSERT_EQ(poll.fences.count(4), 1u);
    EXPECT_TRUE(!firstStillNamed || poll.fences[4] == first)
        << "the unfinished fence is deleted on reuse";
}

TEST_F(ReadbackTest, NothingIsMappedWhileNoFenceHasSignalled) {
    poll.fallback = GL_TIMEOUT_EXPIRED;
    for (uint64_t counter = 1; counter <= 8; ++counter) {
        EXPECT_EQ(frame(counter), 0u) << "frame " << counter;
        GLint bound = -1;
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
    }
    EXPECT_EQ(gridFrame(), 0) << "the grid was never written";
    EXPECT_EQ(ring.lastConsumed(), 0u);
    // Each frame asked about the two earlier read-backs, never waited on any.
    EXPECT_EQ(poll.polled.size(), 1u + 2 * 6);
}

TEST_F(ReadbackTest, FailedFencesAreNeverTaken) {
    poll.fallback = GL_WAIT_FAILED;
    for (uint64_t counter = 1; counter <= 4; ++counter)
        EXPECT_EQ(frame(counter), 0u);
    EXPECT_EQ(gridFrame(), 0);
}

TEST_F(ReadbackTest, DroppingInFlightIgnoresEveryEarlierReadBack) {
    poll.fallback = GL_TIMEOUT_EXPIRED;
    frame(1);
    frame(2);
    poll.fallback = GL_ALREADY_SIGNALED;
    // A reset in frame 3 before its read-back: frames 1 and 2 and frame 3 itself are never used.
    ring.dropInFlight(3);
    EXPECT_EQ(ring.lastConsumed(), 3u);
    EXPECT_EQ(frame(3), 0u);
    EXPECT_EQ(frame(4), 0u) << "frame 3's read-back carries the reset's frame number";
    EXPECT_EQ(frame(5), 4u);
    EXPECT_EQ(gridFrame(), 4);
}

TEST_F(ReadbackTest, RealFencesSignalWithoutWaiting) {
    ring.setFencePoll(nullptr);
    uint64_t collected = 0;
    for (uint64_t counter = 1; counter <= 6 && collected == 0; ++counter) {
        collected = frame(counter);
        // The test, as a host that shows its frames, lets the GPU finish; the ring only polls.
        if (collected == 0) qxhost::waitForSubmittedFrame(qxhost::kFrameWaitMilliseconds);
    }
    EXPECT_NE(collected, 0u) << "no read-back completed within six frames";
    EXPECT_EQ(gridFrame(), int(collected));
}

TEST_F(ReadbackTest, ReleaseIsSafeTwiceAndDeletesFences) {
    poll.fallback = GL_TIMEOUT_EXPIRED;
    frame(1);
    frame(2);
    ASSERT_EQ(poll.fences.count(1), 1u);
    ring.release();
    EXPECT_FALSE(glIsSync(poll.fences[1]));
    ring.release();
}

// The ring is moved out and back in, and each emptied ring released: had a move copied the
// buffers or fences, those releases would delete the read-backs still in flight.
TEST_F(ReadbackTest, AMovedRingKeepsItsReadBacksInFlightAndTheEmptiedOneReleasesNothing) {
    poll.fallback = GL_TIMEOUT_EXPIRED;
    EXPECT_EQ(frame(1), 0u);
    EXPECT_EQ(frame(2), 0u);
    ASSERT_EQ(poll.fences.count(1), 1u);

    CoverageReadback moved(std::move(ring));
    ring.release();
    EXPECT_EQ(ring.lastConsumed(), 0u);
    ring = std::move(moved);
    moved.release();
    EXPECT_TRUE(glIsSync(poll.fences[1])) << "frame 1's fence survives";

    poll.fallback = GL_ALREADY_SIGNALED;
    poll.polled.clear();
    EXPECT_EQ(frame(3), 2u) << "frame 2's read-back, issued before the moves, is collected";
    EXPECT_EQ(gridFrame(), 2);
    EXPECT_EQ(poll.polled, (std::vector<uint64_t>{2})) << "the fence poll moved with the ring";
    EXPECT_EQ(frame(4), 3u);
    EXPECT_EQ(gridFrame(), 3);
}

} // namespace
} // namespace panefill
