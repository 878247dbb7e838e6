/*
 * Turns a slot's half sizes into its four box corners in output pixels, undoing the program's turn
 * by the transpose over c² + s².
 */
#include "slot_box.h"

#include <cmath>

namespace panefill {

bool boxCorners(const SlotUniforms& u, int s, double lx, double ly, Point (&corner)[4]) {
    const double c = u.c[s][2];
    const double sn = u.c[s][3];
    const double det = c * c + sn * sn;
    // A det near 0 would blow up the division, and the negated test also rejects a det that is
    // NaN.
    if (!(det > 0.5) || !std::isfinite(det) || !std::isfinite(lx) || !std::isfinite(ly)) {
        return false;
    }
    const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k) {
        const double a = signs[k][0] * lx;
        const double b = signs[k][1] * ly;
        corner[k] = {u.c[s][0] + (c * a - sn * b) / det, u.c[s][1] + (sn * a + c * b) / det};
    }
    return true;
}

} // namespace panefill
