// Drawing coverage grids for tests and benchmarks: cells from text, and polygons with exact
// anti-aliased coverage of the cells they cut.
#pragma once

#include "windows/coverage_grid.h"
#include "windows/grid_geometry.h"
#include "windows/point.h"

#include <string>
#include <vector>

namespace panefill::testing {

// An empty grid of width × height cells.
CoverageGrid emptyGrid(int width, int height);

// A grid from rows of text, the first string being the top row of the picture: '#' is a full
// window cell (255), '+' a cell at 128, '-' at 127, anything else 0.
CoverageGrid gridFromText(const std::vector<std::string>& rows);

// Sets the cell at column col, counted from the left, and row top, counted from the top.
void setCell(CoverageGrid& grid, int col, int top, uint8_t value);

// Fills a block of cols × rows cells whose top-left cell is (col, top).
void fillBlock(CoverageGrid& grid, int col, int top, int cols, int rows, uint8_t value = 255);

// Adds the coverage of a convex polygon (tracker coordinates, any winding) to every cell it
// touches: 255 × the exact share of the cell inside, rounded, saturating at 255.
void paintPolygon(CoverageGrid& grid, const GridGeometry& geometry,
                  const std::vector<Point>& polygon);

// The corners of a w × h rectangle centred at (cx, cy), its own x axis turned by angle (radians,
// towards +y).
std::vector<Point> rotatedRect(double cx, double cy, double w, double h, double angle);

} // namespace panefill::testing
