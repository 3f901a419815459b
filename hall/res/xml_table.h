// XML text to script tables. Each child node of an element becomes one entry, in document order:
//   key   - the integer value of its attribute "i" when it has attributes (its name when none is "i"), else
//           its node name (the element name, #text, #cdata-section, #comment)
//   value - a table of its own children when its first child is not text; else the text of that first
//           child; "" when it has no child
// A later entry with the same key replaces an earlier one. The document element's table is the result.
#pragma once

#include <cstddef>
#include <string_view>

struct lua_State;

namespace vxxml {

// Larger documents are refused rather than parsed (the parser's memory grows with the text).
inline constexpr std::size_t kMaxDocumentBytes = 4u << 20;
// Levels of elements below the document element that a table may have.
inline constexpr std::size_t kMaxDepth = 127;

// Pushes the table of the ANSI text's document element and returns true; leaves the stack as it was and
// returns false when the text is not well-formed XML, has no document element, is larger than
// kMaxDocumentBytes or nests deeper than kMaxDepth. Parse errors write a trace line.
bool PushXmlTable(lua_State* L, std::string_view ansiText);

}  // namespace vxxml
