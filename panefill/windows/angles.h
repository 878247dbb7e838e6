// Angle constants. M_PI is not standard C++, and Windows toolchains in strict mode lack it.
#pragma once

namespace panefill {

constexpr double kPi = 3.14159265358979323846;

} // namespace panefill
