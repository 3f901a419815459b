#pragma once

struct lua_State;

// Registers the global table VXXml: XML2LuaTable(text) gives the table of the text's document element, an
// empty table for nil, "" or a value that is no string or number, and the argument itself as text when it is
// not well-formed XML.
void RegisterVXXml(lua_State* L);
