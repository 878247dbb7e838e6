// Text labels drawn into pictures with FreeType, in the system's sans-serif font (fontconfig).
#pragma once

#include "picture.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qxrender {

struct LabelColour {
    uint8_t r, g, b;
};

struct LabelBox {
    int width = 0;
    int height = 0;
};

// Thread-safety: one thread at a time per painter.
class LabelPainter {
public:
    // A painter for text of about pixelHeight pixels. Returns null with error filled when no
    // font can be found or loaded.
    static std::unique_ptr<LabelPainter> create(int pixelHeight, std::string* error);
    ~LabelPainter();
    LabelPainter(const LabelPainter&) = delete;
    LabelPainter& operator=(const LabelPainter&) = delete;

    // Text in colour (white unless given) on a dark translucent box whose top-left corner is at
    // (x, y), y counted from the top of the picture; whatever falls outside it is cut off.
    void draw(Picture* picture, int x, int y, const std::string& text,
              const LabelColour& colour = {255, 255, 255});
    // The size of the box draw fills for text.
    LabelBox box(const std::string& text) const;

private:
    LabelPainter() = default;
    struct Fonts;
    std::unique_ptr<Fonts> fonts_;
    int pixelHeight_ = 0;
};

} // namespace qxrender
