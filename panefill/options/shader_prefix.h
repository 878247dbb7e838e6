// What the build puts in front of the effect's shaders: the option codes and the slot count
// (option_codes.h), and the compositing geometry (compositing_geometry.h).
#pragma once

#include "compositing_geometry.h"
#include "option_codes.h"

#define PANEFILL_SHADER_PREFIX PANEFILL_SHADER_CODES PANEFILL_GEOMETRY_CODES
