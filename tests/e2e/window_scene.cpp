/*
 * Builds window scenes of known geometry and runs the module over them the way a host does.
 * Window::corners gives the four corners, either from a centre, half sizes and angle or as set
 * directly in perspective, and at maps window coordinates through them. frameClip cuts those
 * corners out of a grey clip, samples picks measuring points inside each window, and
 * placementError compares a shown pixel with at. SceneHost::open must succeed before draw, which
 * uploads a clip, runs one frame over the video and reads it back.
 */
#include "window_scene.h"

#include "gl_errors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace windowscene {

std::array<Point, 4> Window::corners() const {
    if (perspective) return corner;
    const double c = std::cos(angle), s = std::sin(angle);
    // Corner order top left, top right, bottom right, bottom left with y down; e.g. angle 0, cx
    // 100, hw 10 puts corner 0 at x 90, cy − hh.
    const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    std::array<Point, 4> out{};
    for (int k = 0; k < 4; ++k) {
        const double X = signs[k][0] * hw, Y = signs[k][1] * hh;
        out[size_t(k)] = {cx + c * X - s * Y, cy + s * X + c * Y};
    }
    return out;
}

Point Window::at(double u, double v) const {
    const std::array<Point, 4> q = corners();
    if (!perspective) {
        // u runs along the bottom edge (q[3]→q[2]) and the top edge (q[0]→q[1]); v then blends
        // bottom to top, so v 0 is the bottom even though y grows downwards.
        const Point bottom{q[3].x + u * (q[2].x - q[3].x), q[3].y + u * (q[2].y - q[3].y)};
        const Point top{q[0].x + u * (q[1].x - q[0].x), q[0].y + u * (q[1].y - q[0].y)};
        return {bottom.x + v * (top.x - bottom.x), bottom.y + v * (top.y - bottom.y)};
    }
    // Unit square (0,0), (1,0), (1,1), (0,1) onto bottom left, bottom right, top right, top
    // left: the textbook square-to-quad homography.
    const Point p0 = q[3], p1 = q[2], p2 = q[1], p3 = q[0];
    const double sx = p0.x - p1.x + p2.x - p3.x, sy = p0.y - p1.y + p2.y - p3.y;
    const double dx1 = p1.x - p2.x, dx2 = p3.x - p2.x, dy1 = p1.y - p2.y, dy2 = p3.y - p2.y;
    // For a parallelogram sx and sy are 0, so g and h are 0, w is 1 and the map falls back to
    // affine.
    const double den = dx1 * dy2 - dx2 * dy1;
    const double g = (sx * dy2 - dx2 * sy) / den, h = (dx1 * sy - sx * dy1) / den;
    const double a = p1.x - p0.x + g * p1.x, b = p3.x - p0.x + h * p3.x;
    const double d = p1.y - p0.y + g * p1.y, e = p3.y - p0.y + h * p3.y;
    const double w = g * u + h * v + 1;
    return {(a * u + b * v + p0.x) / w, (d * u + e * v + p0.y) / w};
}

Window box(double cx, double cy, double hw, double hh, double angle) {
    Window w;
    w.cx = cx, w.cy = cy, w.hw = hw, w.hh = hh, w.angle = angle;
    return w;
}

namespace {

// With corners clockwise on screen (y down), a point inside gives a non-negative cross product on
// every edge; points on an edge count as inside.
bool insideConvex(const std::array<Point, 4>& q, double x, double y) {
    for (int k = 0; k < 4; ++k) {
        const Point& a = q[size_t(k)];
        const Point& b = q[size_t((k + 1) % 4)];
        if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0) return false;
    }
    return true;
}

} // namespace

hosttest::Picture frameClip(const std::vector<Window>& windows, int outW, int outH) {
    hosttest::Picture p = hosttest::solidPicture(outW, outH, 60, 60, 60, 255);
    for (const Window& w : windows) {
        const std::array<Point, 4> q = w.corners();
        // The box starts inverted so the first corner sets it; the loop bounds below clamp it to
        // the output.
        double x0 = outW, y0 = outH, x1 = 0, y1 = 0;
        for (const Point& c : q) {
            x0 = std::min(x0, c.x), y0 = std::min(y0, c.y);
            x1 = std::max(x1, c.x), y1 = std::max(y1, c.y);
        }
        // One pixel of margin each side keeps pixels that int truncation would cut from the box.
        for (int y = std::max(0, int(y0) - 1); y < std::min(outH, int(y1) + 2); ++y) {
            for (int x = std::max(0, int(x0) - 1); x < std::min(outW, int(x1) + 2); ++x) {
                int in = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i)
                        in += insideConvex(q, x + (i + 0.5) / 4, y + (j + 0.5) / 4);
                if (in == 0) continue;
                // Points have y down, while the picture's rows are flipped.
                uint8_t* px = p.at(x, outH - 1 - y);
                // Premultiplied grey fading with coverage: 8 of 16 samples inside gives a = 0.5,
                // so grey 30 and alpha 128; a full pixel becomes fully clear.
                const double a = px[3] / 255.0 * (1 - in / 16.0);
                px[0] = px[1] = px[2] = uint8_t(std::lround(60 * a));
                px[3] = uint8_t(std::lround(255 * a));
            }
        }
    }
    return p;
}

std::vector<Sample> samples(const Window& window, int outW, int outH) {
    const std::array<Point, 4> q = window.corners();
    const double width = std::hypot(q[1].x - q[0].x, q[1].y - q[0].y);
    const double height = std::hypot(q[3].x - q[0].x, q[3].y - q[0].y);
    // iu is the share of the width that 3 pixels make, e.g. width 60 gives 0.05, so u runs 0.05 to
    // 0.95 in steps of 0.1125.
    const double iu = 3 / width, iv = 3 / height;
    std::vector<Sample> out;
    out.reserve(81);
    for (int j = 0; j < 9; ++j) {
        for (int i = 0; i < 9; ++i) {
            const double u = iu + (1 - 2 * iu) * i / 8, v = iv + (1 - 2 * iv) * j / 8;
            const Point p = window.at(u, v);
            out.push_back({u, v, std::clamp(int(std::floor(p.x)), 0, outW - 1),
                           std::clamp(int(std::floor(p.y)), 0, outH - 1)});
        }
    }
    return out;
}

double placementError(const Window& window, const Sample& s, double u, double v) {
    // The pixel shows the point of the video that the window really has at shown; it should be
    // at the pixel's centre.
    const Point shown = window.at(u, v);
    // A pixel's video point should land at its centre, hence the 0.5 offset.
    return std::hypot(shown.x - (s.x + 0.5), shown.y - (s.y + 0.5));
}

const char* modulePath() {
    const char* other = std::getenv("PANEFILL_MODULE");
    // An empty variable falls back to the built-in path, like an unset one.
    return other != nullptr && *other != '\0' ? other : PANEFILL_MODULE_PATH;
}

SceneHost::~SceneHost() {
    // The instance is destroyed before the textures handed to it in draw are released.
    instance_.reset();
    video_.release();
    clip_.release();
}

bool SceneHost::open(int width, int height, const hosttest::Picture& video, std::string* error) {
    if (!qxhost::glContextMade()) {
        *error = "no GL context";
        return false;
    }
    module_ = qxhost::Module::load(modulePath(), error);
    if (!module_ || !module_->initialise(error)) return false;
    std::vector<qxhost::ParamInfo> params;
    if (!module_->readParameters(&params, error)) return false;
    width_ = width;
    height_ = height;
    instance_ = qxhost::Instance::create(*module_, width, height, error);
    // Short-circuits: each texture and the parameter are set only when every earlier step
    // succeeded.
    return instance_ && video_.create(video.rgba.data(), video.width, video.height, error) &&
           clip_.create(nullptr, width, height, error) &&
           instance_->setParam("Fit", 2.0f, error); // Stretch
}

bool SceneHost::draw(const hosttest::Picture& clip, std::vector<uint8_t>* out, std::string* error) {
    if (!clip_.update(clip.rgba.data())) {
        *error = "no frame clip texture";
        return false;
    }
    return draw(clip_, out, error);
}

bool SceneHost::draw(const qxhost::InputTexture& clip, std::vector<uint8_t>* out,
                     std::string* error) {
    // Clears earlier GL errors so the check below reports only this frame's.
    qxhost::drainGLErrors();
    if (!instance_->process({&video_, &clip}, error)) return false;
    *error = qxhost::takeGLError("frame");
    if (!error->empty()) return false;
    *out = instance_->readRgba8();
    return true;
}

} // namespace windowscene
