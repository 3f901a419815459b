// One hall frame on the engine, in the order the hall window draws it: time, begin, clear, render, the
// caller's drawing, end. Each call advances the frame clock by one 40 ms tick.
#pragma once

#include "libs/2dengine/engine.h"

namespace vxbench {

template <typename Draw>
void DrawEngineFrame(vx2d::Engine* engine, float& clock, Draw&& draw) {
  engine->Update(clock += 40);
  engine->BeginFrame(0);
  engine->ClearFrame(0);
  engine->RenderFrame();
  draw();
  engine->EndFrame();
}

}  // namespace vxbench
