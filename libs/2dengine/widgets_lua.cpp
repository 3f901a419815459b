// VXEngine's lobby widgets: check boxes, lists, scroll bars, combo boxes, multi-line edits with selection,
// z-order, groups and element rectangles.
#include <algorithm>
#include <cmath>

#include "libs/2dengine/binding_helpers.h"
#include "libs/2dengine/table_parts.h"
#include "platform/text.h"

namespace vx2d {
namespace {

using binding::Call;
using binding::PushBool;
using binding::PushIdOrNil;

// The text limit that CreateTextBox hands to each edit it makes.
constexpr std::size_t kTextBoxLimit = 65535;

// Reads x, y, width and height from four consecutive arguments and turns them into edges. It
// checks nothing itself, so Create validates arguments 1 to 4 first. A negative width or height
// counts as 0, which keeps right and bottom from lying before left and top: x 10 with width -5
// gives left 10 and right 10.
CVXRect RectAt(const Call& call, int first) {
  const auto& args = call.args();
  const float x = args.Float(first), y = args.Float(first + 1);
  return CVXRect(x, y, x + std::max(args.Float(first + 2), 0.0f), y + std::max(args.Float(first + 3), 0.0f));
}

// Turns the id in the given argument into a widget, or null when there is no engine, the argument
// is not a number or the id is unknown. A non-null result therefore proves that the engine exists,
// which is why callers use call.engine() without a test of their own once they have an element.
Widget* ElementAt(const Call& call, int position) {
  if (call.engine() == nullptr || !call.Numbers({position})) return nullptr;
  Widget* element = call.engine()->gui().Find(call.args().Integer(position));
  if (element == nullptr) call.Fail("no element " + std::to_string(call.args().Integer(position)));
  return element;
}

// Adds a check of the kind to ElementAt, with the id always taken from argument 1. The text in
// `what` finishes the logged sentence, so it needs its article: "a list" gives "the element is not
// a list".
Widget* ElementOf(const Call& call, std::initializer_list<GuiKind> kinds, const char* what) {
  Widget* element = ElementAt(call, 1);
  if (element == nullptr) return nullptr;
  if (std::find(kinds.begin(), kinds.end(), element->kind()) != kinds.end()) return element;
  call.Fail(std::string("the element is not ") + what);
  return nullptr;
}

// x, y, w, h and, at `sizeAt`, the text size: a new element of the kind.
Widget* Create(const Call& call, GuiKind kind, int sizeAt) {
  // A `sizeAt` of 0 means that the caller takes no text size, so only the four rectangle numbers
  // are checked. The checks come before the element is made, so a bad argument leaves nothing
  // behind in the GUI.
  if (call.engine() == nullptr || !call.NumberRange(1, 4) || (sizeAt != 0 && !call.Numbers({sizeAt})))
    return nullptr;
  Widget* element = call.engine()->gui().Create(kind, RectAt(call, 1));
  // A size outside the limits is moved to the nearest one; it does not make the call fail.
  if (sizeAt != 0) element->SetTextSize(std::clamp(call.args().Integer(sizeAt), kMinTextSize, kMaxTextSize));
  return element;
}

// The caption is checked before Create, because a failure afterwards would leave a box on screen
// whose id the script never got. Failure paths pass id 0, which reaches the script as nil.
int CreateCheckBox(lua_State* L) {
  const Call call(L, "CreateCheckBox", 5);
  if (!call.Text(5)) return PushIdOrNil(L, 0);
  Widget* box = Create(call, GuiKind::kCheckBox, 0);
  if (box == nullptr) return PushIdOrNil(L, 0);
  box->SetText(platform::AnsiToWide(*call.args().Text(5)));
  return PushIdOrNil(L, box->Id());
}

int CreateList(lua_State* L) {
  const Call call(L, "CreateList", 5);
  Widget* list = Create(call, GuiKind::kList, 5);
  return PushIdOrNil(L, list != nullptr ? list->Id() : 0);
}

int CreateScrollBar(lua_State* L) {
  const Call call(L, "CreateScrollBar", 4);
  Widget* bar = Create(call, GuiKind::kScrollBar, 0);
  return PushIdOrNil(L, bar != nullptr ? bar->Id() : 0);
}

int CreateCombo(lua_State* L) {
  const Call call(L, "CreateCombo", 5);
  Widget* combo = Create(call, GuiKind::kCombo, 5);
  return PushIdOrNil(L, combo != nullptr ? combo->Id() : 0);
}

// The element is an ordinary kEdit switched to several lines, so the functions that ask for kEdit,
// such as GetSelection, accept it too.
int CreateTextBox(lua_State* L) {
  const Call call(L, "CreateTextBox", 5);
  Widget* edit = Create(call, GuiKind::kEdit, 5);
  if (edit == nullptr) return PushIdOrNil(L, 0);
  edit->SetMultiline(true);
  edit->SetLimit(kTextBoxLimit);
  return PushIdOrNil(L, edit->Id());
}

// Lists and combo boxes count items from 1 for scripts; 0 is none.
int GetElementValue(lua_State* L) {
  const Call call(L, "GetElementValue", 1);
  const Widget* element =
      ElementOf(call, {GuiKind::kCheckBox, GuiKind::kList, GuiKind::kCombo, GuiKind::kScrollBar},
                "a check box, list, combo box or scroll bar");
  // Lists and combo boxes hold an index from 0, with -1 for no selection, so adding 1 gives the
  // script's numbering: the third item is held as 2 and returned as 3, and no selection comes out
  // as 0. Check boxes and scroll bars return their value unchanged.
  std::int32_t value = element != nullptr ? element->value() : 0;
  if (element != nullptr && (element->kind() == GuiKind::kList || element->kind() == GuiKind::kCombo))
    value += 1;
  lua_pushinteger(L, value);
  return 1;
}

int SetElementValue(lua_State* L) {
  const Call call(L, "SetElementValue", 2);
  Widget* element =
      ElementOf(call, {GuiKind::kCheckBox, GuiKind::kList, GuiKind::kCombo, GuiKind::kScrollBar},
                "a check box, list, combo box or scroll bar");
  if (element == nullptr || !call.Numbers({2})) return PushBool(L, false);
  const std::int32_t value = call.args().Integer(2);
  if (element->kind() == GuiKind::kList || element->kind() == GuiKind::kCombo) {
    // With three items the values 0 to 3 pass, and 0 becomes -1 for Select, which is no selection.
    // The negative test must come before the cast, which would turn -1 into a huge unsigned
    // number.
    if (value < 0 || static_cast<std::size_t>(value) > element->items().size())
      return PushBool(L, call.Fail("no such item"));
    return PushBool(L, call.engine()->gui().Select(*element, value - 1));
  }
  element->SetValue(value);
  return PushBool(L, true);
}

Widget* ItemsOf(const Call& call) {
  return ElementOf(call, {GuiKind::kList, GuiKind::kCombo}, "a list or combo box");
}

// Returns the item count after the call, which is also the new item's number when it was added. A
// wrong element or a missing text returns 0.
int AddItem(lua_State* L) {
  const Call call(L, "AddItem", 2);
  Widget* element = ItemsOf(call);
  if (element == nullptr || !call.Text(2)) {
    lua_pushinteger(L, 0);
    return 1;
  }
  if (!element->AddItem(platform::AnsiToWide(*call.args().Text(2))))
    call.Fail("a list holds at most 1000000 items");
  lua_pushinteger(L, static_cast<lua_Integer>(element->items().size()));
  return 1;
}

int RemoveItem(lua_State* L) {
  const Call call(L, "RemoveItem", 2);
  Widget* element = ItemsOf(call);
  if (element == nullptr || !call.Numbers({2})) return PushBool(L, false);
  const std::int32_t index = call.args().Integer(2);
  // The test against 1 runs before the subtraction and the cast, because index 0 would otherwise
  // wrap to a huge position. The upper bound is left to the element's own RemoveItem. If either
  // refuses, Fail logs the reason and its false becomes the script's result.
  return PushBool(L, (index >= 1 && element->RemoveItem(static_cast<std::size_t>(index - 1))) ||
                         call.Fail("no such item"));
}

int ClearItems(lua_State* L) {
  const Call call(L, "ClearItems", 1);
  Widget* element = ItemsOf(call);
  if (element != nullptr) element->ClearItems();
  return PushBool(L, element != nullptr);
}

// A failure gives the script an empty text and not nil, so the result can be joined to other text
// without a check. An item that is really empty looks the same; only the log line tells them
// apart.
int GetItemText(lua_State* L) {
  const Call call(L, "GetItemText", 2);
  const Widget* element = ItemsOf(call);
  std::string text;
  if (element != nullptr && call.Numbers({2})) {
    const std::int32_t index = call.args().Integer(2);
    if (index >= 1 && static_cast<std::size_t>(index) <= element->items().size()) {
      text = platform::WideToAnsi(element->items()[static_cast<std::size_t>(index - 1)]);
    } else {
      call.Fail("no such item");
    }
  }
  luabind::PushAnsi(L, text);
  return 1;
}

int GetItemCount(lua_State* L) {
  const Call call(L, "GetItemCount", 1);
  const Widget* element = ItemsOf(call);
  lua_pushinteger(L, element != nullptr ? static_cast<lua_Integer>(element->items().size()) : 0);
  return 1;
}

// list, row: scrolls the list so that the row (from 1) is its top one, as far as it goes.
int SetListTop(lua_State* L) {
  const Call call(L, "SetListTop", 2);
  Widget* list = ElementOf(call, {GuiKind::kList}, "a list");
  if (list == nullptr || !call.Numbers({2})) return PushBool(L, false);
  const float row = call.engine()->gui().RowHeight(*list);
  // Passes the wanted offset, the height of all rows and the visible height, from which the scroll
  // can be limited. With rows 16 high, row 4 asks for offset 48. Rows below 1 count as 1, so the
  // offset is not negative.
  list->SetScrollY(row * static_cast<float>(std::max(call.args().Integer(2), 1) - 1),
                   row * static_cast<float>(list->items().size()), list->rect().GetHeight());
  return PushBool(L, true);
}

// list -> the first row it shows (from 1).
int GetListTop(lua_State* L) {
  const Call call(L, "GetListTop", 1);
  const Widget* list = ElementOf(call, {GuiKind::kList}, "a list");
  const float row = list != nullptr ? call.engine()->gui().RowHeight(*list) : 1;
  // The reverse of SetListTop: offset 48 with rows 16 high is 3 whole rows passed, so row 4 is on
  // top. Rounding down means that a row cut off by the top edge still counts as shown. Without a
  // list the answer is 0.
  lua_pushinteger(L, list != nullptr ? static_cast<lua_Integer>(std::floor(list->scrollY() / row)) + 1 : 0);
  return 1;
}

// bar, maximum, page: positions 0..maximum, a page the part one view shows.
int SetScrollRange(lua_State* L) {
  const Call call(L, "SetScrollRange", 3);
  Widget* bar = ElementOf(call, {GuiKind::kScrollBar}, "a scroll bar");
  if (bar == nullptr || !call.Numbers({2, 3})) return PushBool(L, false);
  bar->SetRange(call.args().Integer(2), call.args().Integer(3));
  return PushBool(L, true);
}

int SetElementZ(lua_State* L) {
  const Call call(L, "SetElementZ", 2);
  Widget* element = ElementAt(call, 1);
  if (element == nullptr || !call.Numbers({2})) return PushBool(L, false);
  call.engine()->gui().SetZ(*element, call.args().Integer(2));
  return PushBool(L, true);
}

int SetElementGroup(lua_State* L) {
  const Call call(L, "SetElementGroup", 2);
  Widget* element = ElementAt(call, 1);
  if (element == nullptr || !call.Numbers({2})) return PushBool(L, false);
  element->SetGroup(call.args().Integer(2));
  return PushBool(L, true);
}

// group, shown -> how many elements it reached.
int ShowGroup(lua_State* L) {
  const Call call(L, "ShowGroup", 2);
  if (call.engine() == nullptr || !call.Numbers({1})) {
    lua_pushinteger(L, 0);
    return 1;
  }
  // Only the group number is validated above; the second argument is read as a boolean without a
  // check here.
  lua_pushinteger(L, static_cast<lua_Integer>(
                         call.engine()->gui().ShowGroup(call.args().Integer(1), call.args().Boolean(2))));
  return 1;
}

// Pushes x, y, width and height, not the four edges, in the order the Create functions take them.
// A failed lookup still returns four values, all 0, so a multiple assignment in the script gets
// numbers.
int GetElementRect(lua_State* L) {
  const Call call(L, "GetElementRect", 1);
  const Widget* element = ElementAt(call, 1);
  const CVXRect rect = element != nullptr ? element->rect() : CVXRect(0, 0, 0, 0);
  for (const float value : {rect.left, rect.top, rect.GetWidth(), rect.GetHeight()}) lua_pushnumber(L, value);
  return 4;
}

// Selection positions count characters before them (UTF-16 units, as SetEditLimit does).
int GetSelection(lua_State* L) {
  const Call call(L, "GetSelection", 1);
  const Widget* edit = ElementOf(call, {GuiKind::kEdit}, "an edit");
  lua_pushinteger(L, edit != nullptr ? static_cast<lua_Integer>(edit->SelectionStart()) : 0);
  lua_pushinteger(L, edit != nullptr ? static_cast<lua_Integer>(edit->SelectionEnd()) : 0);
  return 2;
}

int SetSelection(lua_State* L) {
  const Call call(L, "SetSelection", 3);
  Widget* edit = ElementOf(call, {GuiKind::kEdit}, "an edit");
  if (edit == nullptr || !call.Numbers({2, 3})) return PushBool(L, false);
  // Negative positions become 0 before the cast to an unsigned type, where -1 would turn into a
  // huge position.
  const auto position = [&](int at) {
    return static_cast<std::size_t>(std::max(call.args().Integer(at), 0));
  };
  // The order matters: the first call sets the caret and with it the fixed end of the selection,
  // and the second moves the caret while extending from there. Equal positions leave an empty
  // selection.
  edit->PlaceCaret(position(2));
  edit->PlaceCaret(position(3), true);
  return PushBool(L, true);
}

// The names scripts call, each beside its function. The null pair ends the list, so new entries go
// before it.
constexpr luaL_Reg kFunctions[] = {
    {"CreateCheckBox", CreateCheckBox},   {"CreateList", CreateList},
    {"CreateScrollBar", CreateScrollBar}, {"CreateCombo", CreateCombo},
    {"CreateTextBox", CreateTextBox},     {"GetElementValue", GetElementValue},
    {"SetElementValue", SetElementValue}, {"AddItem", AddItem},
    {"RemoveItem", RemoveItem},           {"ClearItems", ClearItems},
    {"GetItemText", GetItemText},         {"GetItemCount", GetItemCount},
    {"SetListTop", SetListTop},           {"GetListTop", GetListTop},
    {"SetScrollRange", SetScrollRange},   {"SetElementZ", SetElementZ},
    {"SetElementGroup", SetElementGroup}, {"ShowGroup", ShowGroup},
    {"GetElementRect", GetElementRect},   {"GetSelection", GetSelection},
    {"SetSelection", SetSelection},       {nullptr, nullptr},
};

}  // namespace

// Adds to the VXEngine table, along with the event code that scripts compare against when an
// element's value changes.
void RegisterWidgetFunctions(lua_State* L, SdlEngine& engine) {
  luabind::ExtendTable(L, "VXEngine", kFunctions, {{"GUI_VALUE_CHANGED", kGuiValueChanged}},
                       engine.scriptId());
}

}  // namespace vx2d
