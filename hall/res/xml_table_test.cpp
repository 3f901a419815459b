/*
 * Checks the Lua function VXXml.XML2LuaTable from the script's side: XML text goes in, and the
 * table that comes back is compared as one line of text. Each test gets its own Lua state with the
 * standard libraries, the VXXml table and a small Lua renderer. Convert chains the two, so most
 * cases are just pairs of input and expected text. The cases cover how nodes turn into keys and
 * values, the code page of the text, documents that are refused, and arguments that hold no text.
 */
#include "hall/res/xml_table.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

#include "hall/res/xml_lua.h"
#include "platform/text.h"

namespace {

// Runs `XML2LuaTable` on the text in a fresh state and renders the result: a table as {key=value,...} with
// keys sorted, a string quoted.
class XmlTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    RegisterVXXml(L_);
    // The keys are compared through tostring because a result can mix number and string keys, as
    // {-7=...,row=...} does, and Lua's plain < raises an error on such a pair. Sorting also makes
    // the text independent of the order in which pairs visits the table.
    ASSERT_EQ(luaL_dostring(L_, R"(
      function render(v)
        if type(v) ~= 'table' then return type(v) == 'string' and ('"' .. v .. '"') or tostring(v) end
        local keys = {}
        for k in pairs(v) do keys[#keys + 1] = k end
        table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
        local parts = {}
        for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. render(v[k]) end
        return '{' .. table.concat(parts, ',') .. '}'
      end)"),
              0);
  }
  void TearDown() override { lua_close(L_); }

  // `render` is pushed first and stays below while the converter runs. The first call replaces the
  // converter and its argument with one result, which then lies right above `render` and becomes
  // the argument of the second call.
  std::string Convert(const std::string& ansi) {
    lua_getglobal(L_, "render");
    lua_getglobal(L_, "VXXml");
    lua_getfield(L_, -1, "XML2LuaTable");
    // Drops the VXXml table from between `render` and the converter; left there, it would be taken
    // for the function in the second call.
    lua_remove(L_, -2);
    lua_pushlstring(L_, ansi.data(), ansi.size());
    EXPECT_EQ(lua_pcall(L_, 1, 1, 0), 0);
    EXPECT_EQ(lua_pcall(L_, 1, 1, 0), 0);
    std::string shown = lua_tostring(L_, -1);
    lua_pop(L_, 1);
    return shown;
  }

  lua_State* L_ = nullptr;
};

// A repeated name keeps its last value, and an attribute `i` replaces the element's name with a
// number: " -7z" is read as -7, while `id` has no such effect and leaves the key `row`.
TEST_F(XmlTableTest, NodesBecomeEntries) {
  const struct {
    const char* xml;
    const char* table;
  } cases[] = {
      {"<r><a>1</a><a>2</a></r>", R"({a="2"})"},
      {R"(<r><row i="1">x</row><row i="2">y</row></r>)", R"({1="x",2="y"})"},
      {R"(<r><row i=" -7z">x</row><row id="3">y</row></r>)", R"({-7="x",row="y"})"},
      {"<r><empty/><b></b></r>", R"({b="",empty=""})"},
      {"<r><a>text<b>1</b></a></r>", R"({a="text"})"},
      {"<r><a><b><c>deep</c></b></a></r>", R"({a={b={c="deep"}}})"},
      {"<r>\n  <a> 1 </a>\n</r>", R"({a=" 1 "})"},
      {"<r><!--note--><a><![CDATA[<x>]]></a></r>", R"({#comment="",a={#cdata-section=""}})"},
      {"<r>loose</r>", R"({#text=""})"},
      {"<?xml version='1.0'?>\n<!--head--><r><a>&amp;&lt;&gt;&quot;&apos;&#65;&#x42;</a></r>\n<!--tail-->",
       R"({a="&<>"'AB"})"},
      {"<r><!-- & --><a><![CDATA[&]]></a><?pi & ?></r>", R"({#comment="",a={#cdata-section=""},pi=""})"},
  };
  for (const auto& c : cases) EXPECT_EQ(Convert(c.xml), c.table) << c.xml;
}

TEST_F(XmlTableTest, TextIsConvertedFromTheAnsiCodePage) {
  const std::string ansi = platform::Utf8ToAnsi("<r><名>你好</名></r>");
  EXPECT_EQ(Convert(ansi), platform::Utf8ToAnsi(R"({名="你好"})"));
}

// `deep` nests kMaxDepth + 1 elements and is still converted; `deepest` adds two more and comes
// back unchanged. `huge` passes the size limit by just its seven bytes of tags.
TEST_F(XmlTableTest, BadDocumentsGiveTheArgumentBack) {
  std::string deep, deepest;
  for (std::size_t i = 0; i < vxxml::kMaxDepth + 1; ++i) deep += "<a>";
  deep += "x";
  for (std::size_t i = 0; i < vxxml::kMaxDepth + 1; ++i) deep += "</a>";
  deepest = "<a><a>" + deep + "</a></a>";
  const std::string huge = "<r>" + std::string(vxxml::kMaxDocumentBytes, 'x') + "</r>";
  // Documents a lenient parser would take but that are not well-formed: two document elements, text beside
  // the document element, and references to no entity or a bare ampersand.
  for (const std::string& bad :
       {std::string("<r><a></r>"), std::string("just text"), std::string("<?xml version='1.0'?>"), deepest,
        huge, std::string("<a>1</a><b>2</b>"), std::string("x<r/>"), std::string("<r/>x"),
        std::string("<r>Tom & Jerry</r>"), std::string("<r>&nbsp;</r>"), std::string("<r a='&x'/>"),
        std::string("<r>&#;</r>"), std::string("<r>&#xZ;</r>")}) {
    const std::string shown = Convert(bad);
    EXPECT_EQ(shown, "\"" + bad + "\"") << bad.substr(0, 40);
  }
  EXPECT_EQ(Convert(deep).substr(0, 7), "{a={a={") << "the walk keeps 128 levels of tables";
}

// The number 42 counts as text here: it is no document, so it comes back like other bad text, as
// the string '42'.
TEST_F(XmlTableTest, NonTextArgumentsGiveAnEmptyTable) {
  ASSERT_EQ(luaL_dostring(L_, R"(
    assert(next(VXXml.XML2LuaTable()) == nil)
    assert(next(VXXml.XML2LuaTable('')) == nil)
    assert(next(VXXml.XML2LuaTable({})) == nil)
    assert(next(VXXml.XML2LuaTable(true)) == nil)
    assert(VXXml.XML2LuaTable(42) == '42')
  )"),
            0)
      << lua_tostring(L_, -1);
}

}  // namespace
