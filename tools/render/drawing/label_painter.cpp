/*
 * Draws text labels into pictures with FreeType glyphs from the font fontconfig matches for
 * sans-serif. create finds the font file, then opens a FreeType library and face at the requested
 * pixel height and keeps them in Fonts, which is freed with the painter; it returns null if any
 * step fails. box measures text from glyph advances and the face's ascender and descender, plus
 * padding. draw uses the same measures to shade the box and then composite each glyph's coverage
 * over it with premultiplied "over", counting y from the picture's last row.
 */
#include "label_painter.h"

#include <algorithm>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace qxrender {
namespace {

// A configuration of its own, freed again, rather than fontconfig's process-wide one.
std::string sansSerifFile() {
    // An empty result means no font was found, and create treats that as failure.
    std::string file;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return file;
    // The family name is parsed as a pattern and given the configuration's and the default
    // substitutions, so the match is the font the configuration would pick for that family.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        FcChar8* path = nullptr;
        // The path belongs to the match pattern, so it is copied into file before the match is
        // destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
            file = reinterpret_cast<const char*>(path);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return file;
}

// Premultiplied "over": the source colour plus the destination times what the source leaves.
void over(uint8_t* dst, const uint8_t src[4]) {
    // keep is what the source's alpha leaves, rounded by adding 127 before dividing. At alpha 170,
    // keep is 85, and a destination channel of 200 under a zero source channel becomes
    // (200*85+127)/255 = 67. The sum stays within 255 as long as no source channel exceeds its
    // alpha, which shade and draw's ink keep.
    const unsigned keep = 255 - src[3];
    for (int c = 0; c < 4; ++c)
        dst[c] = static_cast<uint8_t>(src[c] + (dst[c] * keep + 127) / 255);
}

} // namespace

struct LabelPainter::Fonts {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face is released before the library it was opened from.
    ~Fonts() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

LabelPainter::~LabelPainter() = default;

std::unique_ptr<LabelPainter> LabelPainter::create(int pixelHeight, std::string* error) {
    std::unique_ptr<LabelPainter> painter(new LabelPainter());
    painter->fonts_ = std::make_unique<Fonts>();
    // Heights below 6 pixels are raised to 6.
    painter->pixelHeight_ = std::max(6, pixelHeight);
    const std::string file = sansSerifFile();
    Fonts& f = *painter->fonts_;
    // The steps short-circuit. On failure, whatever was opened is freed through Fonts when the
    // painter is dropped.
    if (file.empty() || FT_Init_FreeType(&f.library) != 0 ||
        FT_New_Face(f.library, file.c_str(), 0, &f.face) != 0 ||
        FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(painter->pixelHeight_)) != 0) {
        if (error)
            *error = "no sans-serif font for labels" + (file.empty() ? "" : " (" + file + ")");
        return nullptr;
    }
    return painter;
}

LabelBox LabelPainter::box(const std::string& text) const {
    FT_Face face = fonts_->face;
    // The padding is a third of the height: 18 px text gets 6 px on every side.
    const int pad = pixelHeight_ / 3;
    int width = 0;
    for (unsigned char c : text) {
        // Advances are in 26.6 fixed point, so shifting right by 6 gives whole pixels. A byte
        // whose glyph fails to load adds nothing, and draw skips it in the same way, so the
        // measured width matches the drawn text.
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) width += face->glyph->advance.x >> 6;
    }
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    // FreeType gives the descender as a negative offset below the baseline, so it is negated to
    // get the depth.
    const int descender = static_cast<int>(-face->size->metrics.descender >> 6);
    return {width + 2 * pad, ascender + descender + 2 * pad};
}

void LabelPainter::draw(Picture* picture, int x, int y, const std::string& text,
                        const LabelColour& colour) {
    FT_Face face = fonts_->face;
    const int pad = pixelHeight_ / 3;
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    const LabelBox size = box(text);
    const int boxW = size.width, boxH = size.height;

    // Returns null for points outside the picture, so the shade and the glyphs are both clipped
    // without bounds checks below.
    auto pixel = [picture](int px, int py) -> uint8_t* {
        if (px < 0 || py < 0 || px >= picture->width || py >= picture->height) return nullptr;
        return picture->row(picture->height - 1 - py) + static_cast<size_t>(px) * 4;
    };
    // Black at alpha 170, already premultiplied, so the colour channels are zero.
    const uint8_t shade[4] = {0, 0, 0, 170};
    for (int py = y; py < y + boxH; ++py) {
        for (int px = x; px < x + boxW; ++px) {
            if (uint8_t* p = pixel(px, py)) over(p, shade);
        }
    }
    int penX = x + pad;
    // The baseline sits one ascender below the top padding. Each glyph is then placed by
    // bitmap_left from the pen and bitmap_top above the baseline.
    const int baseline = y + pad + ascender;
    for (unsigned char c : text) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        for (unsigned row = 0; row < g->bitmap.rows; ++row) {
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                // Each rendered bitmap byte is the glyph's coverage at that pixel. Rows are pitch
                // bytes apart, which can differ from the width.
                const uint8_t coverage = g->bitmap.buffer[row * g->bitmap.pitch + col];
                uint8_t* p = pixel(penX + g->bitmap_left + static_cast<int>(col),
                                   baseline - g->bitmap_top + static_cast<int>(row));
                if (p == nullptr || coverage == 0) continue;
                const auto share = [coverage](uint8_t c) {
                    return static_cast<uint8_t>((c * coverage + 127) / 255);
                };
                // The colour is scaled by coverage so that the ink is premultiplied for over:
                // white at coverage 128 becomes (128, 128, 128, 128).
                const uint8_t ink[4] = {share(colour.r), share(colour.g), share(colour.b),
                                        coverage};
                over(p, ink);
            }
        }
        // The pen moves by the glyph's own advance, in whole pixels as in box.
        penX += static_cast<int>(g->advance.x >> 6);
    }
}

} // namespace qxrender
