// The login servers of `server.luac`: groups of addresses named by a prefix and an index (DX1, DX2 ...).
#pragma once

#include <map>
#include <string>

// Server name to its "host:port" text (ANSI).
using ServerTable = std::map<std::u16string, std::string>;

// Adds every server of the pack's `server.luac` to the table; a name already there keeps its address.
// False when the pack cannot be opened or has no such entry.
bool LoadServerList(const std::u16string& packPath, ServerTable& table);
