/*
 * Helpers that build and paint byte coverage grids for tests. A grid stores width × height bytes
 * with the bottom row first, while callers name cells by column and a row counted from the top, so
 * setCell and paintPolygon flip the row. gridFromText turns character art into cell values, and
 * paintPolygon rasterises a polygon given in geometry units. For each cell in the polygon's
 * bounding box it clips the polygon to that cell and adds the exact covered fraction, scaled to
 * 0..255. rotatedRect supplies such a polygon for a rotated rectangle.
 */
#include "coverage_painter.h"

#include <algorithm>
#include <cmath>

namespace panefill::testing {

namespace {

// Sutherland-Hodgman clipping against one half-plane: keeps points with inside(p) >= 0.
template <typename Inside>
std::vector<Point> clip(const std::vector<Point>& poly, Inside inside) {
    std::vector<Point> out;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const Point& a = poly[i];
        const Point& b = poly[(i + 1) % n];
        const double da = inside(a);
        const double db = inside(b);
        if (da >= 0) out.push_back(a);
        // On a crossing edge, da >= 0 and db < 0 (or the reverse), so da - db is never zero. The
        // intersection lies at t = da/(da-db) along a→b; for example, da=1 and db=-3 give t=0.25.
        if ((da >= 0) != (db >= 0)) {
            const double t = da / (da - db);
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return out;
}

double polygonArea(const std::vector<Point>& poly) {
    double twice = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Point& a = poly[i];
        const Point& b = poly[(i + 1) % poly.size()];
        // This is the shoelace sum; the absolute value below makes the area independent of the
        // winding direction.
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) * 0.5;
}

} // namespace

CoverageGrid emptyGrid(int width, int height) {
    CoverageGrid grid;
    grid.width = width;
    grid.height = height;
    grid.bytes.assign(size_t(width) * height, 0);
    return grid;
}

CoverageGrid gridFromText(const std::vector<std::string>& rows) {
    // The width comes from the first row, so every row must be at least that long. '#' gives 255,
    // '+' 128, '-' 127, and any other character 0.
    CoverageGrid grid = emptyGrid(int(rows.front().size()), int(rows.size()));
    for (int top = 0; top < grid.height; ++top) {
        for (int col = 0; col < grid.width; ++col) {
            const char c = rows[top][col];
            setCell(grid, col, top, c == '#' ? 255 : c == '+' ? 128 : c == '-' ? 127 : 0);
        }
    }
    return grid;
}

void setCell(CoverageGrid& grid, int col, int top, uint8_t value) {
    // Row 0 from the top is the last stored row, height - 1.
    grid.bytes[size_t(grid.height - 1 - top) * grid.width + col] = value;
}

void fillBlock(CoverageGrid& grid, int col, int top, int cols, int rows, uint8_t value) {
    for (int r = top; r < top + rows; ++r)
        for (int c = col; c < col + cols; ++c)
            setCell(grid, c, r, value);
}

void paintPolygon(CoverageGrid& grid, const GridGeometry& geometry,
                  const std::vector<Point>& polygon) {
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (const Point& p : polygon) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The cell range comes from the bounding box and is clamped to the grid, so parts of the
    // polygon outside it are dropped.
    const int col0 = std::max(0, int(std::floor(minX / geometry.cellW)));
    const int col1 = std::min(grid.width - 1, int(std::floor(maxX / geometry.cellW)));
    const int top0 = std::max(0, int(std::floor(minY / geometry.cellH)));
    const int top1 = std::min(grid.height - 1, int(std::floor(maxY / geometry.cellH)));
    const double cellArea = geometry.cellW * geometry.cellH;
    for (int top = top0; top <= top1; ++top) {
        for (int col = col0; col <= col1; ++col) {
            const double x0 = col * geometry.cellW, x1 = x0 + geometry.cellW;
            const double y0 = top * geometry.cellH, y1 = y0 + geometry.cellH;
            std::vector<Point> piece = polygon;
            piece = clip(piece, [&](const Point& p) { return p.x - x0; });
            piece = clip(piece, [&](const Point& p) { return x1 - p.x; });
            piece = clip(piece, [&](const Point& p) { return p.y - y0; });
            piece = clip(piece, [&](const Point& p) { return y1 - p.y; });
            // Fewer than three points left means the polygon does not overlap this cell with any
            // area.
            if (piece.size() < 3) continue;
            // A cell that is half covered gives lround(127.5) = 128.
            const long value = std::lround(255.0 * polygonArea(piece) / cellArea);
            uint8_t& byte = grid.bytes[size_t(grid.height - 1 - top) * grid.width + col];
            // Adding lets overlapping polygons accumulate, capped at 255.
            byte = uint8_t(std::min<long>(255, byte + value));
        }
    }
}

std::vector<Point> rotatedRect(double cx, double cy, double w, double h, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    std::vector<Point> corners;
    // The unit-square corners go counter-clockwise; each is scaled by w and h, rotated by angle
    // and moved to (cx, cy).
    const double units[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
    for (const auto& [u, v] : units)
        corners.push_back({cx + c * u * w - s * v * h, cy + s * u * w + c * v * h});
    return corners;
}

} // namespace panefill::testing
