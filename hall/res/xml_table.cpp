#include "hall/res/xml_table.h"

#include <lua.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "platform/debug_trace.h"
#include "platform/text.h"

namespace vxxml {

namespace {

// Comments and processing instructions are nodes as in the system's DOM; whitespace-only text between
// elements is not kept.
// Parsed as a fragment so that text and further elements beside the document element are seen, and refused.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_fragment;

void TraceBadXml(std::string_view ansiText) {
  DebugTrace(u"有异常的XML:%s！", platform::AnsiToWide(ansiText).c_str());
}

void PushAnsiOfUtf8(lua_State* L, const char* utf8) {
  const std::string ansi = platform::Utf8ToAnsi(utf8);
  lua_pushlstring(L, ansi.data(), ansi.size());
}

void PushKey(lua_State* L, const pugi::xml_node& node) {
  if (node.first_attribute()) {
    if (const pugi::xml_attribute index = node.attribute("i")) {
      lua_pushinteger(L, platform::ParseDecimal(index.value()));
      return;
    }
  }
  switch (node.type()) {
    case pugi::node_pcdata:
      lua_pushliteral(L, "#text");
      return;
    case pugi::node_cdata:
      lua_pushliteral(L, "#cdata-section");
      return;
    case pugi::node_comment:
      lua_pushliteral(L, "#comment");
      return;
    default:
      PushAnsiOfUtf8(L, node.name());
      return;
  }
}

// A lenient parser keeps what the system's DOM refuses; these checks refuse it too. True when every
// reference outside comments, character data and processing instructions names a predefined entity or a
// character (a document with an internal subset may declare its own entities and is not checked).
bool ReferencesAreWellFormed(std::string_view text) {
  static constexpr std::string_view kSkipped[][2] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
  static constexpr std::string_view kEntities[] = {"amp;", "lt;", "gt;", "quot;", "apos;"};
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<!DOCTYPE") && rest.substr(0, rest.find('>')).find('[') != std::string_view::npos)
      return true;
    bool skipped = false;
    for (const auto& [open, close] : kSkipped) {
      if (!rest.starts_with(open)) continue;
      const std::size_t end = rest.find(close, open.size());
      if (end == std::string_view::npos) return true;  // unterminated: the parser refuses it
      at += end + close.size() - 1;
      skipped = true;
      break;
    }
    if (skipped || text[at] != '&') continue;
    const std::string_view name = rest.substr(1);
    std::size_t digits = 0;
    if (name.starts_with("#x")) {
      while (2 + digits < name.size() && std::isxdigit(static_cast<unsigned char>(name[2 + digits])))
        ++digits;
      if (digits == 0 || name.substr(2 + digits, 1) != ";") return false;
    } else if (name.starts_with("#")) {
      while (1 + digits < name.size() && std::isdigit(static_cast<unsigned char>(name[1 + digits]))) ++digits;
      if (digits == 0 || name.substr(1 + digits, 1) != ";") return false;
    } else if (std::none_of(std::begin(kEntities), std::end(kEntities),
                            [name](std::string_view entity) { return name.starts_with(entity); })) {
      return false;
    }
  }
  return true;
}

// Exactly one element at the top of the document, beside comments, processing instructions and the
// declaration; no text (whitespace between them is not kept).
bool HasOneDocumentElement(const pugi::xml_document& document) {
  int elements = 0;
  for (const pugi::xml_node node : document.children()) {
    if (node.type() == pugi::node_element) {
      ++elements;
    } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
      return false;
    }
  }
  return elements == 1;
}

// The open levels of the walk: the next child of each element whose table is being filled.
struct Level {
  pugi::xml_node next;
};

}  // namespace

bool PushXmlTable(lua_State* L, std::string_view ansiText) {
  if (ansiText.size() > kMaxDocumentBytes) {
    TraceBadXml(ansiText.substr(0, 256));
    return false;
  }
  const std::string utf8 = platform::AnsiToUtf8(ansiText);
  pugi::xml_document document;
  if (!document.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8) ||
      !HasOneDocumentElement(document) || !ReferencesAreWellFormed(ansiText)) {
    TraceBadXml(ansiText);
    TraceBadXml(ansiText);  // as the system's converter did: once for the load, once for the failure
    return false;
  }
  const pugi::xml_node root = document.document_element();
  // Each open level holds a key and a table on the stack.
  if (!root || !lua_checkstack(L, static_cast<int>(2 * (kMaxDepth + 2)))) {
    TraceBadXml(ansiText);
    return false;
  }

  const int top = lua_gettop(L);
  std::vector<Level> levels;
  levels.reserve(kMaxDepth + 1);
  lua_newtable(L); /* the document element's table */
  levels.push_back({root.first_child()});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (!level.next) {
      levels.pop_back();
      if (!levels.empty()) lua_settable(L, -3); /* parent[key] = finished table */
      continue;
    }
    const pugi::xml_node child = level.next;
    level.next = child.next_sibling();
    PushKey(L, child); /* ..., table, key */
    const pugi::xml_node first = child.first_child();
    if (first && first.type() != pugi::node_pcdata) {
      if (levels.size() > kMaxDepth) {
        lua_settop(L, top);
        TraceBadXml(ansiText);
        return false;
      }
      lua_newtable(L); /* ..., table, key, child table */
      levels.push_back({first});
    } else {
      if (first) {
        PushAnsiOfUtf8(L, first.value());
      } else {
        lua_pushliteral(L, "");
      }
      lua_settable(L, -3); /* table[key] = value */
    }
  }
  return true;
}

}  // namespace vxxml
