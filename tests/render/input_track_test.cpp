// How an input plays over the output's time: picking the picture due at each output frame,
// holding or looping past the end, and telling stills from clips.
#include "inputs/input_track.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using qxrender::InputTrack;
using qxrender::Picture;
using qxrender::PictureSource;
using qxrender::SourceInfo;

// count pictures at fps; each picture's first byte is its number, so the test can see which one
// is shown. failAfter >= 0 makes the read after that many pictures fail.
class CountingSource : public PictureSource {
public:
    CountingSource(int count, double fps, int failAfter = -1, std::atomic<int>* reads = nullptr)
        : count_(count), failAfter_(failAfter), reads_(reads) {
        info_.fps = fps;
        info_.description = "counting source";
    }
    const SourceInfo& info() const override { return info_; }
    void condition(const qxrender::Conditioning& conditioning) override {
        info_.width = conditioning.width;
        info_.height = conditioning.height;
    }
    Read read(Picture* picture, double* seconds, std::string* error) override {
        if (reads_) ++*reads_;
        if (next_ == failAfter_) {
            *error = "broken at " + std::to_string(next_);
            return Read::Failed;
        }
        if (next_ >= count_) return Read::End;
        picture->resize(2, 1);
        picture->rgba[0] = static_cast<uint8_t>(next_);
        *seconds = info_.fps > 0 ? next_ / info_.fps : next_ * 0.1;
        ++next_;
        return Read::Picture;
    }
    bool rewind(std::string*) override {
        next_ = 0;
        return true;
    }

private:
    SourceInfo info_;
    int count_;
    int failAfter_;
    std::atomic<int>* reads_;
    int next_ = 0;
};

struct Step {
    double t;
    int shown;
    bool ended;
    int pass = -1; // the pass of the shown picture; -1: not checked
};

void play(InputTrack& track, const std::vector<Step>& steps) {
    track.start({2, 1});
    for (const Step& s : steps) {
        std::string error;
        ASSERT_TRUE(track.advance(s.t, &error)) << "t " << s.t << ": " << error;
        EXPECT_EQ(track.picture().rgba[0], s.shown) << "t " << s.t;
        EXPECT_EQ(track.ended(), s.ended) << "t " << s.t;
        if (s.pass >= 0) {
            EXPECT_EQ(track.pass(), s.pass) << "t " << s.t;
        }
    }
}

TEST(RenderInputTrack, PicksThePictureDueAtEachOutputTime) {
    // A 10 fps source under a 30 fps output: each picture shows for three output frames; one
    // exactly due at the output's time counts as due despite rounding.
    InputTrack track(std::make_unique<CountingSource>(4, 10), false, 30);
    play(track, {{0, 0, false},
                 {1 / 30.0, 0, false},
                 {0.1, 1, false},
                 {0.3000000001, 3, true},
                 {0.35, 3, true},
                 {5.0, 3, true}});
    EXPECT_FALSE(track.still());
    EXPECT_DOUBLE_EQ(track.length(), 0.4); // the last picture lasts one period of its own rate
}

TEST(RenderInputTrack, FasterSourceSkipsPicturesItHasNoFrameFor) {
    InputTrack track(std::make_unique<CountingSource>(10, 60), false, 30);
    play(track, {{0, 0, false}, {1 / 30.0, 2, false}, {2 / 30.0, 4, false}});
}

TEST(RenderInputTrack, LoopingStartsOverAfterOnePass) {
    InputTrack track(std::make_unique<CountingSource>(3, 10), true, 30);
    play(track, {{0, 0, false, 0},
                 {0.25, 2, true, 0},
                 {0.3, 0, true, 1},
                 {0.45, 1, true, 1},
                 {0.61, 0, true, 2}});
    EXPECT_DOUBLE_EQ(track.length(), 0.3);
}

TEST(RenderInputTrack, OnePictureIsAStillThatHolds) {
    for (bool loop : {false, true}) {
        InputTrack track(std::make_unique<CountingSource>(1, 25), loop, 30);
        play(track, {{0, 0, true}, {100, 0, true}});
        EXPECT_TRUE(track.still()) << "loop " << loop;
    }
}

TEST(RenderInputTrack, SourceWithoutRateAdvancesAtItsOwnTimes) {
    // No frame rate: the last picture lasts one period of the fallback rate.
    InputTrack track(std::make_unique<CountingSource>(3, 0), false, 20);
    play(track, {{0, 0, false}, {0.15, 1, false}, {0.2, 2, true}});
    EXPECT_DOUBLE_EQ(track.length(), 0.25);
}

TEST(RenderInputTrack, FailureAndEmptySourceAreErrors) {
    {
        InputTrack track(std::make_unique<CountingSource>(5, 10, 2), false, 30);
        track.start({2, 1});
        std::string error;
        EXPECT_TRUE(track.advance(0, &error)) << error;
        EXPECT_FALSE(track.advance(0.5, &error));
        EXPECT_EQ(error, "broken at 2");
    }
    InputTrack empty(std::make_unique<CountingSource>(0, 10), false, 30);
    empty.start({2, 1});
    std::string error;
    EXPECT_FALSE(empty.advance(0, &error));
    EXPECT_NE(error.find("no picture"), std::string::npos) << error;
}

TEST(RenderInputTrack, DecodesOnlyAFewPicturesAheadAndStopsWhenDropped) {
    // However long the source, the decoding thread runs only as far ahead as its queue allows,
    // and dropping the track midway stops it.
    std::atomic<int> reads{0};
    auto track = std::make_unique<InputTrack>(
        std::make_unique<CountingSource>(1000000, 30, -1, &reads), true, 30, 3);
    track->start({2, 1});
    std::string error;
    ASSERT_TRUE(track->advance(0, &error)) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(reads.load(), 6); // one shown, one looked ahead, three queued, one waiting
    track.reset();
    const int atStop = reads.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(reads.load(), atStop);
}

} // namespace
