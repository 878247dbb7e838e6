// The rate of a run and how many frames it renders, from the options and what the inputs are.
#pragma once

#include "inputs/picture_source.h"
#include "render_options.h"

namespace qxrender {

constexpr double kDefaultFps = 30;

// The rate of the frame clip, else of the video below, else the default; stills have none.
double outputFps(const RenderOptions& o, const SourceInfo& below, const SourceInfo& clip);

// The frame shown at t seconds: the last that starts by then, allowing for rounding in t.
int frameAt(double t, double fps);

// The frames a run stops after whatever the inputs hold: --frames, the frames two stills take,
// and a still at --at, which needs nothing after its frame; 0 when only the inputs decide.
int frameLimit(const RenderOptions& o, bool stills, bool stillOutputsOnly, double fps);

// Frames to expect, for the progress line; 0 when unknown.
int expectedFrames(const RenderOptions& o, const SourceInfo& below, const SourceInfo& clip,
                   double fps, bool stillOutputsOnly);

} // namespace qxrender
