// The VXPacket script table: packets by handle, and typed fields read and written at their positions.
#pragma once

#include <cstdint>

#include "hall/net/packet.h"

struct lua_State;

// Registers the global table VXPacket with its twelve type constants and functions.
void RegisterVXPacket(lua_State* L);

// Writes the script value at stack index `valueIndex` into `packet` as a field of `type` (the Write of
// VXPacket, also used by the field lists of VXSocket). A type outside 0..11, or a GAMECODE or TIME value that
// is not a table, writes nothing.
void WritePacketField(lua_State* L, CVXPacket& packet, std::int32_t type, std::int32_t length,
                      int valueIndex);
