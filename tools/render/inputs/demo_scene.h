// The render tool's synthetic inputs: a moving test-pattern video and a frame clip with
// see-through windows that drift or bounce, so that fitting and tracking can be seen in the output.
#pragma once

#include <cstdint>
#include <vector>

namespace qxrender {

// Pictures are RGBA8 with premultiplied alpha, rows bottom first (GL texture order), so they
// upload as they are. Frame numbers start at 0; any frame can be made in any order.
class DemoScene {
public:
    // What the frame clip's windows are made of: transparent, or opaque black, white or green
    // for the keyed ways of finding windows.
    enum class Windows { Alpha, Black, White, Green };

    // Lays out what stays the same in every frame, at about the cost of one frame.
    DemoScene(int width, int height, Windows windows = Windows::Alpha);

    // Input 0: a grid of coloured cells numbered 1 to 32 in reading order, scrolling sideways
    // with slowly turning hues, and a white ball bouncing across. Fully opaque.
    void video(int frame, std::vector<uint8_t>* rgba) const;

    // Input 1: an opaque slate frame with kWindows windows (transparent, or of the key colour):
    // upright, rotated (two of them slowly turning) and one in perspective, each drifting a few
    // pixels a frame, but for one upright window that bounces sideways with an eased pace; none
    // touches the border or another. Window edges are anti-aliased.
    void clip(int frame, std::vector<uint8_t>* rgba) const;

    static constexpr int kWindows = 6;

private:
    int width_;
    int height_;
    Windows windows_;
    std::vector<uint8_t> cells_; // per pixel of the unscrolled video: 0 ink, else the cell number
    std::vector<uint8_t> slate_; // the clip without windows
};

} // namespace qxrender
