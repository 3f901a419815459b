// The engine interface as the hall codes against it: the engine object, its events and helper classes, and
// the hall's CreateEngineObject, which reads the hall's `.vxp` packs.
#pragma once

#include "libs/2dengine/allocator.h"
#include "libs/2dengine/engine.h"
#include "libs/2dengine/engine_lua.h"
#include "libs/2dengine/event.h"
#include "libs/2dengine/log_manager.h"
#include "libs/2dengine/random.h"
#include "libs/2dengine/script_file.h"
#include "libs/2dengine/value_types.h"

// The hall's engine object for a client area of width x height, events to `owner`; null when the video system
// cannot start. `version` is 1. The platform's name: the hall window makes its engine through it.
vx2d::Engine* CreateEngineObject(int width, int height, int version, IEventReceiver* owner);

namespace hall_engine {

// The opener that reads `.vxp` packs through CVXPFileLoader.
vx2d::PackOpener VxpPackOpener();

}  // namespace hall_engine
