#include "window_areas.h"

#include "compositing_geometry.h"
#include "mark_reach.h"
#include "motion_plan.h"
#include "slot_box.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace panefill {

namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// Whether the convex quadrilateral misses every pixel centre of r by more than a pixel: a line
// along one of the two shapes' sides separates them (the axes of the output and the normals of
// the quadrilateral's sides).
bool quadMisses(const Point (&corner)[4], const PixelRect& r) {
    const Point rc[4] = {{r.x0 - 0.5, r.y0 - 0.5},
                         {r.x1 + 0.5, r.y0 - 0.5},
                         {r.x1 + 0.5, r.y1 + 0.5},
                         {r.x0 - 0.5, r.y1 + 0.5}};
    const auto separated = [&](double nx, double ny) {
        double q0 = kUnbounded, q1 = -kUnbounded, r0 = kUnbounded, r1 = -kUnbounded;
        for (int k = 0; k < 4; ++k) {
            const double q = nx * corner[k].x + ny * corner[k].y;
            const double p = nx * rc[k].x + ny * rc[k].y;
            q0 = std::min(q0, q), q1 = std::max(q1, q);
            r0 = std::min(r0, p), r1 = std::max(r1, p);
        }
        return q1 < r0 || r1 < q0;
    };
    if (separated(1, 0) || separated(0, 1)) return true;
    for (int k = 0; k < 4; ++k) {
        const Point& p = corner[k];
        const Point& q = corner[(k + 1) % 4];
        if (separated(q.y - p.y, p.x - q.x)) return true;
    }
    return false;
}

// The box of slot s, at least a pixel on each side, grown by grow pixels. False when it cannot
// be worked out.
bool grownCorners(const SlotUniforms& u, int s, double grow, Point (&corner)[4]) {
    const double lx = std::max(double(u.e[s][0]), 1.0) + grow;
    const double ly = std::max(double(u.e[s][1]), 1.0) + grow;
    return boxCorners(u, s, lx, ly, corner);
}

// Each slot's box grown by the claim's margin and, where soft edges are claimed, the soft edge's
// reach: beyond it no pixel can be claimed, by a label, a box or a soft edge. Worked out once a
// frame.
struct ClaimReach {
    std::array<bool, kWindowSlots> known{};
    Point corner[kWindowSlots][4];
};

ClaimReach claimReach(const SlotUniforms& slots, double grow) {
    ClaimReach reach;
    for (int t = 0; t < kWindowSlots; ++t)
        reach.known[size_t(t)] = grownCorners(slots, t, grow, reach.corner[t]);
    return reach;
}

// Whether no slot that may claim holds a pixel of r within its claim's reach.
bool claimsMiss(const SlotUniforms& slots, const ClaimReach& reach, const PixelRect& r) {
    for (int t = 0; t < kWindowSlots; ++t) {
        if (!slots.mayClaim(t)) continue;
        if (!reach.known[size_t(t)] || !quadMisses(reach.corner[t], r)) return false;
    }
    return true;
}

// The claimed parts of an area's bands, in band order, and whether each is shown clear of the
// slot's own outline (all are when no marks are shown).
struct BandClaims {
    std::array<PixelRect, kAreaBands> parts{};
    std::array<bool, kAreaBands> outlineClear{};
    int count = 0;
};

// The middle row of r as the bands run: a pixel row for columns, else a pixel column.
int middleRow(const PixelRect& r, bool columns) {
    return columns ? (r.y0 + r.y1) / 2 : (r.x0 + r.x1) / 2;
}

// Cuts the quadrilateral into bands across the axis its edges lie closest to (columns for a
// window turned by less than 45°, rows otherwise), so that the long edges cross the bands
// steeply: kBoxBands of equal width across the inner quadrilateral, which it holds, and one
// either side over the rest. Covers each band by one rectangle: the extreme positions, along the
// band, of the corners within the band and of the edges where they cross its borders. The
// rectangle goes to the area as its claimed part and the pieces either side; with marks, the
// claimed part keeps to the rows the outline cannot reach, if its middle is such a row. The
// claimed part is worked out on held, the boxes that hold only pixels the drawn window's box
// holds, and the outline on the analysed window whose points move by up to moved pixels.
void addBands(const Point (&corner)[4], const Point (&inner)[4], bool columns, int w, int h,
              const SlotUniforms& held, const SlotUniforms& analysed, float moved,
              const std::array<float, 4>& out, const LabelView& labels, bool marks,
              WindowArea& area, BandClaims& claims) {
    // Worked out as rows of (across, along) = (y, x) for rows and (x, y) for columns.
    const auto across = [columns](const Point& p) { return columns ? p.x : p.y; };
    const auto along = [columns](const Point& p) { return columns ? p.y : p.x; };
    const auto acrossRange = [&](const Point(&q)[4]) {
        std::pair<double, double> range{across(q[0]), across(q[0])};
        for (const Point& p : q) {
            range.first = std::min(range.first, across(p));
            range.second = std::max(range.second, across(p));
        }
        return range;
    };
    const auto [low, high] = acrossRange(corner);
    const auto [innerLow, innerHigh] = acrossRange(inner);
    std::array<double, kAreaBands + 1> border{};
    border[0] = low;
    for (int k = 0; k <= kBoxBands; ++k)
        border[size_t(k + 1)] = innerLow + (innerHigh - innerLow) * k / kBoxBands;
    border[kBoxBands + 1] = innerHigh;
    border[kAreaBands] = high;
    for (int band = 0; band < kAreaBands; ++band) {
        const double a0 = border[size_t(band)];
        const double a1 = border[size_t(band + 1)];
        if (!(a1 > a0)) continue;
        double b0 = std::numeric_limits<double>::infinity();
        double b1 = -b0;
        const auto take = [&](double b) {
            b0 = std::min(b0, b);
            b1 = std::max(b1, b);
        };
        for (int k = 0; k < 4; ++k) {
            const Point& p = corner[k];
            const Point& q = corner[(k + 1) % 4];
            if (across(p) >= a0 && across(p) <= a1) take(along(p));
            for (const double a : {a0, a1}) {
                const double pa = across(p), qa = across(q);
                if (pa == qa || a < std::min(pa, qa) || a > std::max(pa, qa)) continue;
                take(along(p) + (a - pa) * (along(q) - along(p)) / (qa - pa));
            }
        }
        const PixelRect r =
            columns ? pixelsCovering(a0, b0, a1, b1, w, h) : pixelsCovering(b0, a0, b1, a1, w, h);
        if (empty(r)) continue;
        PixelRect claimed = claimedPart(held, area.slot, out, labels, r, columns);
        bool clear = !marks;
        if (marks) {
            const PixelRect run =
                runAround(claimed, columns, middleRow(claimed, columns), [&](const PixelRect& p) {
                    return outlineClear(analysed, area.slot, p, moved);
                });
            if (!empty(run)) {
                claimed = run;
                clear = true;
            }
        }
        if (!empty(claimed)) {
            claims.parts[size_t(claims.count)] = claimed;
            claims.outlineClear[size_t(claims.count++)] = clear;
        }
        PixelRect pieces[4];
        const int n = subtract(r, claimed, pieces);
        for (int i = 0; i < n; ++i)
            area.rects[size_t(area.rectCount++)] = pieces[i];
    }
}

// Along one axis of the turned frame: how far the outline can reach. Flat: where
// (|l| − 1)·e < kOutlineOutside; perspective: within the box enlarged by kPerspectivePad.
double outlineReach(double e) {
    const double boxSide = std::max(e, 1.0);
    if (!(e > 0)) return kUnbounded;
    return std::max(boxSide * (1 + kOutlineOutside / e), boxSide + kPerspectivePad);
}

// The number of slot s where its centre may move by up to reach pixels; slots holds the grown
// boxes, from which the number takes its largest size.
PixelRect numberReach(const SlotUniforms& slots, int s, int w, int h, float reach) {
    PixelRect r = numberRect(slots, s, w, h);
    if (empty(r) || reach == 0) return r;
    if (!std::isfinite(reach)) return {0, 0, w, h};
    const int by = int(std::ceil(std::min(reach, 1.0e8f)));
    return intersect({r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}, {0, 0, w, h});
}

// Where slot s's outline and number can reach on a w × h output: the bounds of its box grown by
// the outline's reach, and its number's rectangle; the whole output when that is not finite.
PixelRect marksReach(const SlotUniforms& slots, int s, int w, int h, float reach) {
    Point corner[4];
    if (!boxCorners(slots, s, outlineReach(slots.e[s][0]), outlineReach(slots.e[s][1]), corner)) {
        return {0, 0, w, h};
    }
    double x0 = kUnbounded, y0 = kUnbounded, x1 = -kUnbounded, y1 = -kUnbounded;
    for (const Point& p : corner) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    return unite(pixelsCovering(x0, y0, x1, y1, w, h), numberReach(slots, s, w, h, reach));
}

// The output size comes from the host's viewport, which may be anything up to 2^32 - 1: it is
// limited while still a float, since converting a float beyond int's range is undefined.
int pixelCount(float side) {
    return side >= 1.0f ? int(std::min(side, 1.0e8f)) : 0;
}

PixelRect bounds(const WindowArea& a, const BandClaims& claims) {
    PixelRect r;
    for (int i = 0; i < claims.count; ++i)
        r = unite(r, claims.parts[size_t(i)]);
    for (int i = 0; i < a.rectCount; ++i)
        r = unite(r, a.rects[size_t(i)]);
    return r;
}

// Adds the number's rectangle less the area's claimed parts (which the claimed program with
// marks draws), or whole if the pieces would not fit.
void addNumber(const PixelRect& number, const BandClaims& claims, WindowArea& a) {
    const int room = kAreaRects - a.rectCount;
    std::array<PixelRect, kAreaRects> pieces{}, next{};
    pieces[0] = number;
    int count = 1;
    for (int c = 0; c < claims.count; ++c) {
        int nextCount = 0;
        for (int i = 0; i < count; ++i) {
            PixelRect cut[4];
            const int n = subtract(pieces[size_t(i)], claims.parts[size_t(c)], cut);
            if (nextCount + n > room) {
                a.rects[size_t(a.rectCount++)] = number;
                return;
            }
            for (int k = 0; k < n; ++k)
                next[size_t(nextCount++)] = cut[k];
        }
        pieces = next;
        count = nextCount;
    }
    for (int i = 0; i < count; ++i)
        a.rects[size_t(a.rectCount++)] = pieces[size_t(i)];
}

// The largest rectangle that claimed parts of consecutive bands cover together: the bands' span
// across, where each part meets or overlaps the next, by the range along that all of them hold.
PixelRect solidClaim(const BandClaims& claims, bool columns) {
    PixelRect best;
    long bestArea = 0;
    for (int i = 0; i < claims.count; ++i) {
        PixelRect r = claims.parts[size_t(i)];
        for (int j = i; j < claims.count; ++j) {
            const PixelRect& p = claims.parts[size_t(j)];
            if (j > i) {
                if (columns) {
                    if (p.x0 > r.x1) break;
                    r = {r.x0, std::max(r.y0, p.y0), std::max(r.x1, p.x1), std::min(r.y1, p.y1)};
                } else {
                    if (p.y0 > r.y1) break;
                    r = {std::max(r.x0, p.x0), r.y0, std::min(r.x1, p.x1), std::max(r.y1, p.y1)};
                }
            }
            if (empty(r)) break;
            const long area = long(r.x1 - r.x0) * (r.y1 - r.y0);
            if (area > bestArea) {
                bestArea = area;
                best = r;
            }
        }
    }
    return best;
}

// Whether no mark of the slots listed in a reaches r: the area's own slot by its outline and its
// number, any other by where its marks reach.
bool marksMiss(const SlotUniforms& slots, const std::array<PixelRect, kWindowSlots>& reach,
               const PixelRect& number, const WindowArea& a, const PixelRect& r) {
    for (int k = 0; k < a.markCount; ++k) {
        const int t = a.markSlots[size_t(k)];
        const bool miss = t == a.slot ? outlineClear(slots, t, r) && !overlap(number, r)
                                      : !overlap(reach[size_t(t)], r);
        if (!miss) return false;
    }
    return true;
}

// Shares the claimed parts out between claimed, with no mark, and markedClaimed: a part shown
// clear of its outline that no other slot's marks reach goes to claimed less the slot's number.
void leaveClaimedUnmarked(const std::array<PixelRect, kWindowSlots>& reach, const PixelRect& number,
                          const BandClaims& claims, WindowArea& a) {
    a.claimedCount = 0;
    a.markedClaimedCount = 0;
    for (int i = 0; i < claims.count; ++i) {
        const PixelRect& part = claims.parts[size_t(i)];
        bool clear = claims.outlineClear[size_t(i)];
        for (int k = 0; clear && k < a.markCount; ++k) {
            const int t = a.markSlots[size_t(k)];
            clear = t == a.slot || !overlap(reach[size_t(t)], part);
        }
        if (!clear) {
            a.markedClaimed[size_t(a.markedClaimedCount++)] = part;
            continue;
        }
        PixelRect pieces[4];
        const int n = subtract(part, a.markCount > 0 ? number : PixelRect{}, pieces);
        for (int k = 0; k < n; ++k)
            a.claimed[size_t(a.claimedCount++)] = pieces[k];
        const PixelRect marked = a.markCount > 0 ? intersect(part, number) : PixelRect{};
        if (!empty(marked)) a.markedClaimed[size_t(a.markedClaimedCount++)] = marked;
    }
}

// Runs shorter than this stay with the window program: the pieces either side would cost a draw
// more.
constexpr int kLeastUnclaimedRows = 4;

// Cuts out of each of the area's rectangles the longest run of its rows (as the bands run) where
// the claim gives no slot, neither by the labels nor by a box or a soft edge, and no mark
// reaches, if it starts at either end or in the middle of the rectangle. The base program draws the
// same pixels there, and the base rectangles hold them: they leave out only pixels of claimed
// parts, and those claim a slot.
void leaveUnclaimedToBase(const SlotUniforms& slots, const std::array<float, 4>& out,
                          const ClaimReach& claims, const LabelView& labels,
                          const std::array<PixelRect, kWindowSlots>& reach, const PixelRect& number,
                          WindowArea& a) {
    const bool columns = std::fabs(slots.c[a.slot][2]) >= std::fabs(slots.c[a.slot][3]);
    const auto rows = [columns](const PixelRect& r) { return columns ? r.y1 - r.y0 : r.x1 - r.x0; };
    const auto holds = [&](const PixelRect& r) {
        return claimsNothing(slots, out, labels, r) && claimsMiss(slots, claims, r) &&
               marksMiss(slots, reach, number, a, r);
    };
    const auto rects = a.rects;
    const int count = a.rectCount;
    a.rectCount = 0;
    for (int i = 0; i < count; ++i) {
        const PixelRect& r = rects[size_t(i)];
        const int lo = columns ? r.y0 : r.x0, hi = columns ? r.y1 : r.x1;
        PixelRect best;
        for (const int seed : {lo, hi - 1, lo + (hi - lo) / 2}) {
            const PixelRect run = runAround(r, columns, seed, holds);
            if (rows(run) > rows(best)) best = run;
        }
        if (rows(best) < kLeastUnclaimedRows) {
            a.rects[size_t(a.rectCount++)] = r;
            continue;
        }
        PixelRect pieces[4];
        const int n = subtract(r, best, pieces);
        for (int k = 0; k < n; ++k)
            a.rects[size_t(a.rectCount++)] = pieces[k];
    }
}

// Moves to oneWindowRects the rectangles that no other drawn slot's area meets: there neither its
// box nor its marks reach, so the claim can only give the area's slot and only its marks show.
void leaveOneWindowRects(const SlotUniforms& slots,
                         const std::array<PixelRect, kWindowSlots>& reach, WindowArea& a) {
    const auto built = a.rects;
    const int count = a.rectCount;
    a.rectCount = 0;
    a.oneWindowCount = 0;
    for (int i = 0; i < count; ++i) {
        const PixelRect& r = built[size_t(i)];
        bool alone = true;
        for (int t = 0; alone && t < kWindowSlots; ++t) {
            // A slot has an area when it is drawn.
            alone = t == a.slot || !slots.mayClaim(t) ||
                    (slots.drawn(t) && !overlap(reach[size_t(t)], r));
        }
        if (alone) {
            a.oneWindowRects[size_t(a.oneWindowCount++)] = r;
        } else {
            a.rects[size_t(a.rectCount++)] = r;
        }
    }
}

// Whether the area's own rectangles cover every pixel of the row or column strip.
bool covered(const WindowArea& a, const PixelRect& strip) {
    const bool row = strip.y1 - strip.y0 == 1;
    // Along the strip: the pieces of it the rectangles hold, merged in order of their start.
    std::array<std::pair<int, int>, 4 * kAreaRects + 5 * kAreaBands> spans{};
    int count = 0;
    const auto take = [&](const PixelRect& r) {
        if (!overlap(r, strip)) return;
        spans[size_t(count++)] = row ? std::pair{r.x0, r.x1} : std::pair{r.y0, r.y1};
    };
    for (int k = 0; k < a.claimedCount; ++k)
        take(a.claimed[size_t(k)]);
    for (int k = 0; k < a.markedClaimedCount; ++k)
        take(a.markedClaimed[size_t(k)]);
    for (int k = 0; k < a.rectCount; ++k)
        take(a.rects[size_t(k)]);
    for (int k = 0; k < a.oneWindowCount; ++k)
        take(a.oneWindowRects[size_t(k)]);
    std::sort(spans.begin(), spans.begin() + count);
    int reached = row ? strip.x0 : strip.y0;
    const int end = row ? strip.x1 : strip.y1;
    for (int k = 0; k < count && reached < end; ++k) {
        if (spans[size_t(k)].first > reached) return false;
        reached = std::max(reached, spans[size_t(k)].second);
    }
    return reached >= end;
}

// The hole grown a row or column at a time, up and down, then left and right, while the area's
// own rectangles cover what it takes in: the base program need not draw there.
PixelRect growHole(const WindowArea& a, PixelRect hole, int w, int h) {
    if (empty(hole)) return hole;
    while (hole.y1 < h && covered(a, {hole.x0, hole.y1, hole.x1, hole.y1 + 1}))
        ++hole.y1;
    while (hole.y0 > 0 && covered(a, {hole.x0, hole.y0 - 1, hole.x1, hole.y0}))
        --hole.y0;
    while (hole.x1 < w && covered(a, {hole.x1, hole.y0, hole.x1 + 1, hole.y1}))
        ++hole.x1;
    while (hole.x0 > 0 && covered(a, {hole.x0 - 1, hole.y0, hole.x0, hole.y1}))
        --hole.x0;
    return hole;
}

// The output less the solid claims, or the whole output if the pieces would not fit.
void findBase(const std::array<PixelRect, kWindowSlots>& solid, int w, int h, WindowAreas& areas) {
    auto& pieces = areas.base;
    pieces[0] = {0, 0, w, h};
    int count = 1;
    for (const PixelRect& hole : solid) {
        if (empty(hole)) continue;
        std::array<PixelRect, 8 * kWindowSlots> next{};
        int nextCount = 0;
        for (int i = 0; i < count; ++i) {
            PixelRect cut[4];
            const int n = subtract(pieces[size_t(i)], hole, cut);
            if (nextCount + n > int(next.size())) {
                pieces[0] = {0, 0, w, h};
                areas.baseCount = 1;
                return;
            }
            for (int k = 0; k < n; ++k)
                next[size_t(nextCount++)] = cut[k];
        }
        pieces = next;
        count = nextCount;
    }
    areas.baseCount = count;
}

} // namespace

void findWindowAreas(const SlotUniforms& analysed, const std::array<float, kWindowSlots>& moved,
                     const std::array<float, 4>& out, bool marks, bool softEdges,
                     const LabelView& labels, WindowAreas& areas) {
    // Every pixel the drawn boxes can reach lies in the grown boxes, and every pixel of a held box
    // in the drawn one.
    const SlotUniforms slots = withReach(analysed, moved, 1);
    const SlotUniforms held = withReach(analysed, moved, -1);
    const int w = pixelCount(out[0]);
    const int h = pixelCount(out[1]);
    const double grow = claimMargin(double(out[3]));
    const double softReach = softEdges ? kSoftEdgeReach : 0;
    const ClaimReach claimQuads = claimReach(slots, grow + softReach);
    std::array<PixelRect, kWindowSlots> reach{};
    std::array<PixelRect, kWindowSlots> markReach{};
    std::array<PixelRect, kWindowSlots> solid{};
    std::array<BandClaims, kWindowSlots> claims{};
    areas.count = 0;
    for (int s = 0; s < kWindowSlots; ++s) {
        if (!slots.drawn(s)) continue;
        WindowArea& a = areas.areas[areas.count];
        BandClaims& bands = claims[size_t(areas.count)];
        a.slot = s;
        a.rectCount = 0;
        a.markCount = 0;
        // The claim: the box, at least a pixel on each side, grown by the claim's margin and
        // the soft edge's reach beyond it.
        double lx = std::max(double(slots.e[s][0]), 1.0) + grow + softReach;
        double ly = std::max(double(slots.e[s][1]), 1.0) + grow + softReach;
        if (marks) {
            lx = std::max(lx, outlineReach(slots.e[s][0]));
            ly = std::max(ly, outlineReach(slots.e[s][1]));
        }
        Point corner[4], inner[4];
        if (boxCorners(slots, s, lx, ly, corner) && grownCorners(slots, s, grow, inner)) {
            const bool columns = std::fabs(slots.c[s][2]) >= std::fabs(slots.c[s][3]);
            addBands(corner, inner, columns, w, h, held, analysed, moved[size_t(s)], out, labels,
                     marks, a, bands);
            solid[size_t(s)] = solidClaim(bands, columns);
        } else {
            a.rects[a.rectCount++] = {0, 0, w, h};
        }
        if (marks) {
            const PixelRect number = numberReach(slots, s, w, h, moved[size_t(s)]);
            if (!empty(number)) addNumber(number, bands, a);
        }
        reach[s] = bounds(a, bands);
        if (marks) markReach[s] = marksReach(slots, s, w, h, moved[size_t(s)]);
        if (a.rectCount > 0 || bands.count > 0) ++areas.count;
    }
    for (int i = 0; i < areas.count; ++i) {
        WindowArea& a = areas.areas[i];
        const PixelRect r = reach[size_t(a.slot)];
        for (int t = 0; marks && t < kWindowSlots; ++t) {
            if (slots.drawn(t) && overlap(markReach[t], r)) {
                a.markSlots[a.markCount++] = t;
            }
        }
        const PixelRect number = numberReach(slots, a.slot, w, h, moved[size_t(a.slot)]);
        leaveClaimedUnmarked(markReach, number, claims[size_t(i)], a);
        leaveUnclaimedToBase(slots, out, claimQuads, labels, markReach, number, a);
        leaveOneWindowRects(slots, reach, a);
        solid[size_t(a.slot)] = growHole(a, solid[size_t(a.slot)], w, h);
    }
    findBase(solid, w, h, areas);
}

} // namespace panefill
