// The compositing program's geometry that the planning on the CPU reproduces, to show where each
// specialised program draws the same pixels as the general one: named once for C++ and, as the
// `const float` lines of PANEFILL_GEOMETRY_CODES, for GLSL, which the build puts in front of the
// effect's shaders with the option codes (shader_prefix.h). Plain C++ with no GL.
//
// - Claim margin: a window's box claims the pixels within kClaimMarginCells of an analysis cell
//   plus kClaimMarginPixels beyond each edge, where a label names the window.
// - Soft-edge reach: beyond that margin, the partly see-through pixels no label claims within
//   kSoftEdgeReach pixels. At the default threshold the box's edge lies in the middle of a soft
//   edge, so half of the widest one filled whole (16 pixels) lies beyond it; the margin and a
//   pixel more cover the box's measuring error.
// - Outline: the pixels from kOutlineInside inside a window's edge to kOutlineOutside beyond it.
//   A window in perspective is measured only within its box grown by kPerspectivePad pixels, so
//   that its edges' extensions and its horizon never show.
// - Number: glyph pixels of kNumberScale of the box's smaller half size, held to
//   kNumberMinSize .. kNumberMaxSize output pixels; a two-digit number is kTwoDigitWidth glyph
//   pixels wide; its dark backing reaches kNumberBackPad glyph pixels beyond the text across and
//   kNumberBackHalfHeight from the centre up and down.
#pragma once

// X(name, value), value a literal that C++ and GLSL read alike.
#define PANEFILL_GEOMETRY(X)                                                                       \
    X(kClaimMarginCells, 0.35)                                                                     \
    X(kClaimMarginPixels, 1.0)                                                                     \
    X(kSoftEdgeReach, 8.0)                                                                         \
    X(kOutlineInside, 2.5)                                                                         \
    X(kOutlineOutside, 0.5)                                                                        \
    X(kPerspectivePad, 4.0)                                                                        \
    X(kNumberScale, 0.12)                                                                          \
    X(kNumberMinSize, 4.0)                                                                         \
    X(kNumberMaxSize, 40.0)                                                                        \
    X(kTwoDigitWidth, 7.0)                                                                         \
    X(kNumberBackPad, 1.0)                                                                         \
    X(kNumberBackHalfHeight, 3.5)

#define PANEFILL_GLSL_FLOAT(name, value) "const float " #name " = " #value ";\n"
#define PANEFILL_GEOMETRY_CODES PANEFILL_GEOMETRY(PANEFILL_GLSL_FLOAT)

namespace panefill {

#define PANEFILL_GEOMETRY_CONSTANT(name, value) constexpr double name = value;
PANEFILL_GEOMETRY(PANEFILL_GEOMETRY_CONSTANT)
#undef PANEFILL_GEOMETRY_CONSTANT

// The claim's margin beyond a box's edge, in pixels, for analysis cells cellWidth pixels wide.
constexpr double claimMargin(double cellWidth) {
    return kClaimMarginCells * cellWidth + kClaimMarginPixels;
}

} // namespace panefill
