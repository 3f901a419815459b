// The GUI's lists, scroll bars, check boxes and combo boxes: how the pointer and the wheel move them, and how
// they are drawn. A list draws only the rows it shows, so that it holds thousands without slowing the frame.
#include <algorithm>
#include <cmath>

#include "libs/2dengine/gui.h"

namespace vx2d {
namespace {

constexpr float kBarWidth = 12;
// Keeps the thumb large enough to grab when the content is far longer than the view.
constexpr float kMinThumb = 12;
constexpr float kTextInset = 4;
// A drop-down with more items than this keeps the height of eight rows and scrolls.
constexpr std::size_t kDropDownRows = 8;
constexpr float kWheelRows = 3;  // rows a wheel notch scrolls
constexpr std::uint32_t kSelectedBack = 0xFF3399FF;
constexpr std::uint32_t kSelectedText = 0xFFFFFFFF;
constexpr std::uint32_t kTrack = 0xFFE0E0E0;
constexpr std::uint32_t kThumb = 0xFF909090;
constexpr std::uint32_t kBorder = 0xFF808080;

// A bar's direction follows from its shape; a square one counts as vertical.
bool Vertical(const Widget& bar) {
  return bar.rect().GetHeight() >= bar.rect().GetWidth();
}

// A list's scroll bar, when its rows pass its height.
std::optional<CVXRect> ListBar(const Widget& list, float rowHeight) {
  const CVXRect& rect = list.rect();
  // Rows that fit exactly need no bar: with rows of 20 in a height of 100, five give none and six
  // give one. Whenever a bar is returned, content minus view is therefore above zero, which the
  // thumb calculations of the callers build on.
  if (rowHeight * static_cast<float>(list.items().size()) <= rect.GetHeight()) return std::nullopt;
  return CVXRect(rect.right - kBarWidth, rect.top, rect.right, rect.bottom);
}

float ListContent(const Widget& list, float rowHeight) {
  return rowHeight * static_cast<float>(list.items().size());
}

}  // namespace

CVXRect ScrollThumb(const CVXRect& track, bool vertical, float maximum, float page, float value) {
  const float length = vertical ? track.GetHeight() : track.GetWidth();
  // `maximum` is the furthest scroll position, so the whole is that plus one page; lists pass
  // content minus view and view, which adds up to the content. The floor of 1 keeps the division
  // below from dividing by zero.
  const float whole = std::max(maximum + page, 1.0f);
  // For a track of 100 with maximum 100 and page 10 the share is about 9.1, raised to 12; value 50
  // then gives an offset of 88 / 2 = 44. The inner minimum keeps the lower bound from passing the
  // upper one in a track shorter than 12, which std::clamp requires.
  const float thumb = std::clamp(length * page / whole, std::min(kMinThumb, length), length);
  const float offset = maximum > 0 ? (length - thumb) * std::clamp(value / maximum, 0.0f, 1.0f) : 0;
  if (vertical) return CVXRect(track.left, track.top + offset, track.right, track.top + offset + thumb);
  return CVXRect(track.left + offset, track.top, track.left + offset + thumb, track.bottom);
}

// --- the pointer and the wheel ---

bool Gui::PressList(Widget& list, float x, float y) {
  const float row = RowHeight(list);
  const float view = list.rect().GetHeight(), content = ListContent(list, row);
  // The bar is tested before the rows because it covers their right edge; otherwise a press on it
  // would select the row beneath.
  if (const auto bar = ListBar(list, row); bar && bar->Contains(x, y)) {
    const CVXRect thumb = ScrollThumb(*bar, true, content - view, view, list.scrollY());
    if (thumb.Contains(x, y)) {
      drag_ = DragKind::kThumb;
      // Remembers where within the thumb it was grabbed, so that Drag can keep that point under
      // the pointer instead of making the thumb jump.
      dragOffset_ = y - thumb.top;
    } else {
      // A press on the track beside the thumb scrolls by one view towards the pointer.
      list.SetScrollY(list.scrollY() + (y < thumb.top ? -view : view), content, view);
    }
    return true;
  }
  // With rows of 20 scrolled by 30, a press 25 below the top gives 55 / 20 = 2.75, so row 2.
  // Rounding down, not towards zero, keeps a position just above the first row negative, so the
  // check below rejects it.
  const auto index = static_cast<std::int64_t>(std::floor((y - list.rect().top + list.scrollY()) / row));
  // A press below the last row leaves the selection as it is, and pressing the row already
  // selected raises no event, since SetValue reports changes only. The list takes the press either
  // way.
  if (index >= 0 && index < static_cast<std::int64_t>(list.items().size()) &&
      list.SetValue(static_cast<std::int32_t>(index))) {
    ValueChanged(list);
  }
  return true;
}

bool Gui::PressScrollBar(Widget& bar, float x, float y) {
  const bool vertical = Vertical(bar);
  const CVXRect thumb = ScrollThumb(bar.rect(), vertical, static_cast<float>(bar.scrollMax()),
                                    static_cast<float>(bar.page()), static_cast<float>(bar.value()));
  if (thumb.Contains(x, y)) {
    drag_ = DragKind::kThumb;
    dragOffset_ = vertical ? y - thumb.top : x - thumb.left;
    return true;
  }
  const bool before = vertical ? y < thumb.top : x < thumb.left;
  // The sum is made in 64 bits so that a large value plus a large page cannot overflow, and is
  // clamped before it is narrowed again. At value 5 with page 10, a press before the thumb gives
  // -5, held to 0.
  const std::int64_t next = static_cast<std::int64_t>(bar.value()) + (before ? -bar.page() : bar.page());
  if (bar.SetValue(static_cast<std::int32_t>(std::clamp<std::int64_t>(next, 0, kMaxScroll))))
    ValueChanged(bar);
  return true;
}

bool Gui::PressDropDown(Widget& combo, float x, float y) {
  const CVXRect area = DropDownRect(combo);
  // Only the height picks the row, measured from the same rectangle that DrawDropDown paints, so
  // the row pressed is the row seen.
  const auto index =
      static_cast<std::int64_t>(std::floor((y - area.top + combo.scrollY()) / RowHeight(combo)));
  (void)x;
  if (index >= 0 && index < static_cast<std::int64_t>(combo.items().size()) &&
      combo.SetValue(static_cast<std::int32_t>(index))) {
    ValueChanged(combo);
  }
  return true;
}

void Gui::Drag(float x, float y) {
  // Looked up by id on every move, because an event handler may have destroyed the element during
  // the drag.
  Widget* element = Find(pressed_);
  if (element == nullptr) return;
  if (drag_ == DragKind::kSelection && element->kind() == GuiKind::kEdit) {
    // Selecting keeps the anchor where the press put it, so the selection grows or shrinks with
    // the caret.
    element->PlaceCaret(PositionAt(*element, x, y), true);
    ScrollToCaret(*element);
    return;
  }
  if (drag_ != DragKind::kThumb) return;
  if (element->kind() == GuiKind::kList) {
    const float row = RowHeight(*element);
    const auto bar = ListBar(*element, row);
    // The bar can vanish in mid-drag when items are removed; the list then has nothing to scroll.
    if (!bar) return;
    const float view = element->rect().GetHeight(), content = ListContent(*element, row);
    const CVXRect thumb = ScrollThumb(*bar, true, content - view, view, element->scrollY());
    const float room = bar->GetHeight() - thumb.GetHeight();
    // The thumb's wanted top, as a share of the room it can travel, becomes the same share of the
    // scroll range. With content 400 and view 100 the thumb is 25 long and has 75 of room, so a
    // top at 30 scrolls to 30 / 75 * 300 = 120. No room means a thumb that fills its track, and
    // the division is skipped.
    if (room > 0) element->SetScrollY((y - dragOffset_ - bar->top) / room * (content - view), content, view);
    return;
  }
  if (element->kind() == GuiKind::kScrollBar) {
    const bool vertical = Vertical(*element);
    const CVXRect& track = element->rect();
    const CVXRect thumb =
        ScrollThumb(track, vertical, static_cast<float>(element->scrollMax()),
                    static_cast<float>(element->page()), static_cast<float>(element->value()));
    const float room = vertical ? track.GetHeight() - thumb.GetHeight() : track.GetWidth() - thumb.GetWidth();
    if (room <= 0) return;
    const float along = vertical ? y - dragOffset_ - track.top : x - dragOffset_ - track.left;
    // Rounds to the nearest whole position: 44 along a room of 88 with a maximum of 100 gives 50.
    // The clamp holds the value at the ends when the pointer runs past the track, and movement
    // within one position raises no event.
    const double value =
        std::round(std::clamp(along / room, 0.0f, 1.0f) * static_cast<double>(element->scrollMax()));
    if (element->SetValue(static_cast<std::int32_t>(value))) ValueChanged(*element);
  }
}

bool Gui::WheelOn(Widget& element, float turn) {
  // A turn away from the user is positive and is subtracted below, as scrolling up lowers the
  // position. Parts of a notch scroll lists, drop-downs and edits by parts of a row.
  const float notches = turn / 120;
  switch (element.kind()) {
    case GuiKind::kList: {
      const float row = RowHeight(element);
      element.SetScrollY(element.scrollY() - notches * kWheelRows * row, ListContent(element, row),
                         element.rect().GetHeight());
      return true;
    }
    case GuiKind::kCombo: {
      // A closed combo box leaves the wheel untaken instead of changing its selection.
      if (!element.open()) return false;
      const float row = RowHeight(element);
      element.SetScrollY(element.scrollY() - notches * kWheelRows * row, ListContent(element, row),
                         DropDownRect(element).GetHeight());
      return true;
    }
    case GuiKind::kScrollBar: {
      // A bar moves in whole positions, so the step is rounded: a full notch moves it by 3, a
      // third of one by 1. Clamping as a double comes first, since converting a number outside the
      // integer's range would be undefined.
      const double next = static_cast<double>(element.value()) - std::round(notches * kWheelRows);
      if (element.SetValue(static_cast<std::int32_t>(std::clamp(next, 0.0, static_cast<double>(kMaxScroll)))))
        ValueChanged(element);
      return true;
    }
    case GuiKind::kEdit: {
      if (!element.multiline()) return false;
      const float line = host_.LineHeight(element.textSize());
      // Counts the lines as laid out, which is what the scrolled height depends on.
      const float lines = static_cast<float>(EditLines(element).size());
      element.SetScrollY(element.scrollY() - notches * kWheelRows * line, line * lines,
                         element.rect().GetHeight() - 8);
      return true;
    }
    default:
      return false;
  }
}

CVXRect Gui::DropDownRect(const Widget& combo) const {
  const CVXRect& rect = combo.rect();
  // Thirty items at a row height of 20 give a box of 160, three give 60, and an empty combo box
  // gives one of no height. The wheel, the press and the drawing all take their area from here.
  const float rows = static_cast<float>(std::min(combo.items().size(), kDropDownRows));
  return CVXRect(rect.left, rect.bottom, rect.right, rect.bottom + rows * RowHeight(combo));
}

// --- drawing ---

void Gui::DrawCheckBox(Canvas& canvas, const Widget& element) {
  const CVXRect& rect = element.rect();
  const float box = std::min(rect.GetHeight(), 16.0f);
  // Centres the box in the element's height and rounds down, so that its edges fall on whole
  // pixels when the element's left edge does.
  const float top = std::floor(rect.top + (rect.GetHeight() - box) / 2);
  canvas.FillRect(rect.left, top, box, box, 0xFFFFFFFF);
  canvas.DrawRectOutline(rect.left, top, box, box, 1, element.enabled() ? 0xFF404040 : kBorder);
  if (element.value() != 0) {
    // a tick: down from the left third, then up to the top right
    const float x = rect.left, unit = box / 8;
    canvas.DrawLine(x + 2 * unit, top + 4 * unit, x + 3.5f * unit, top + 5.5f * unit, std::max(1.0f, unit),
                    0xFF202020);
    canvas.DrawLine(x + 3.5f * unit, top + 5.5f * unit, x + 6 * unit, top + 2 * unit, std::max(1.0f, unit),
                    0xFF202020);
  }
  if (element.utf8().empty()) return;
  const float lineHeight = host_.LineHeight(element.textSize());
  canvas.DrawText(element.utf8(), rect.left + box + 6,
                  std::floor(rect.top + (rect.GetHeight() - lineHeight) / 2), element.textSize(),
                  element.textColor());
}

void Gui::DrawList(Canvas& canvas, const Widget& element) {
  const CVXRect& rect = element.rect();
  canvas.FillRect(rect.left, rect.top, rect.GetWidth(), rect.GetHeight(), element.backColor());
  const float row = RowHeight(element);
  const auto bar = ListBar(element, row);
  const float textRight = bar ? bar->left : rect.right;
  // Long item texts are cut at the bar's left edge, or at the list's own when there is no bar.
  canvas.PushClip(CVXRect(rect.left, rect.top, textRight, rect.bottom));
  // Starts at the row that crosses the top edge: scrolled by 50 with rows of 20 that is row 2,
  // drawn 10 above the edge and clipped. The lower bound of 0 must come before the cast, as a
  // negative float has no valid unsigned value.
  const auto first = static_cast<std::size_t>(std::max(0.0f, std::floor(element.scrollY() / row)));
  const std::size_t count = element.items().size();
  for (std::size_t index = first; index < count; ++index) {
    const float y = rect.top + row * static_cast<float>(index) - element.scrollY();
    // The first row below the bottom edge ends the loop, so the cost depends on the rows in view
    // and not on the item count.
    if (y >= rect.bottom) break;
    // A value of -1, meaning no selection, matches no index.
    const bool selected = static_cast<std::int32_t>(index) == element.value();
    if (selected) canvas.FillRect(rect.left, y, textRight - rect.left, row, kSelectedBack);
    canvas.DrawText(element.ItemUtf8(index), rect.left + kTextInset, y + 2, element.textSize(),
                    selected ? kSelectedText : element.textColor());
  }
  canvas.PopClip();
  if (bar) {
    canvas.FillRect(bar->left, bar->top, bar->GetWidth(), bar->GetHeight(), kTrack);
    const float view = rect.GetHeight();
    const CVXRect thumb = ScrollThumb(*bar, true, ListContent(element, row) - view, view, element.scrollY());
    // The thumb is painted 2 narrower on each side than the area PressList tests, so the whole
    // width of the bar can be grabbed.
    canvas.FillRect(thumb.left + 2, thumb.top, thumb.GetWidth() - 4, thumb.GetHeight(), kThumb);
  }
  canvas.DrawRectOutline(rect.left, rect.top, rect.GetWidth(), rect.GetHeight(), 1, kBorder);
}

void Gui::DrawScrollBar(Canvas& canvas, const Widget& element) {
  const CVXRect& rect = element.rect();
  canvas.FillRect(rect.left, rect.top, rect.GetWidth(), rect.GetHeight(), kTrack);
  const CVXRect thumb = ScrollThumb(rect, Vertical(element), static_cast<float>(element.scrollMax()),
                                    static_cast<float>(element.page()), static_cast<float>(element.value()));
  // A disabled bar paints its thumb in the track's colour and so appears as an empty track.
  canvas.FillRect(thumb.left, thumb.top, thumb.GetWidth(), thumb.GetHeight(),
                  element.enabled() ? kThumb : kTrack);
}

void Gui::DrawCombo(Canvas& canvas, const Widget& element) {
  const CVXRect& rect = element.rect();
  canvas.FillRect(rect.left, rect.top, rect.GetWidth(), rect.GetHeight(), element.backColor());
  canvas.DrawRectOutline(rect.left, rect.top, rect.GetWidth(), rect.GetHeight(), 1, kBorder);
  const float lineHeight = host_.LineHeight(element.textSize());
  // Keeps the item's text out of the square at the right, as wide as the box is high, where the
  // arrow goes.
  canvas.PushClip(CVXRect(rect.left, rect.top, rect.right - rect.GetHeight(), rect.bottom));
  if (element.value() >= 0) {
    canvas.DrawText(element.ItemUtf8(static_cast<std::size_t>(element.value())), rect.left + kTextInset,
                    std::floor(rect.top + (rect.GetHeight() - lineHeight) / 2), element.textSize(),
                    element.textColor());
  }
  canvas.PopClip();
  // the arrow: a small triangle pointing down in the square at the right
  const float size = rect.GetHeight(), cx = rect.right - size / 2, cy = rect.top + size / 2;
  // The arrow scales with the height: at 30 its upper corners lie 6 to either side of the centre
  // and 3 above it, and its tip 5 below.
  const float points[] = {cx - size / 5, cy - size / 10, cx + size / 5, cy - size / 10, cx, cy + size / 6};
  canvas.FillPolygon(points, element.textColor());
}

void Gui::DrawDropDown(Canvas& canvas, const Widget& combo) {
  const CVXRect area = DropDownRect(combo);
  canvas.FillRect(area.left, area.top, area.GetWidth(), area.GetHeight(), combo.backColor());
  canvas.PushClip(area);
  const float row = RowHeight(combo);
  // Finds the first row in view just as DrawList does, and the loop likewise stops at the bottom
  // edge. No bar is drawn here, so the highlight spans the full width.
  const auto first = static_cast<std::size_t>(std::max(0.0f, std::floor(combo.scrollY() / row)));
  for (std::size_t index = first; index < combo.items().size(); ++index) {
    const float y = area.top + row * static_cast<float>(index) - combo.scrollY();
    if (y >= area.bottom) break;
    const bool selected = static_cast<std::int32_t>(index) == combo.value();
    if (selected) canvas.FillRect(area.left, y, area.GetWidth(), row, kSelectedBack);
    canvas.DrawText(combo.ItemUtf8(index), area.left + kTextInset, y + 2, combo.textSize(),
                    selected ? kSelectedText : combo.textColor());
  }
  canvas.PopClip();
  // Drawn after the clip is lifted and on top of the rows, so that a highlighted row does not
  // cover the border.
  canvas.DrawRectOutline(area.left, area.top, area.GetWidth(), area.GetHeight(), 1, kBorder);
}

}  // namespace vx2d
