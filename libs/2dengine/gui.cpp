#include "libs/2dengine/gui.h"

#include <algorithm>
#include <cmath>

#include "platform/text.h"

namespace vx2d {
namespace {

constexpr float kEditPadding = 4;
constexpr double kCaretPeriodMs = 1000;

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Lighter (amount > 0) or darker shade of a colour, alpha kept.
std::uint32_t Shade(std::uint32_t argb, int amount) {
  std::uint32_t out = argb & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int channel = std::clamp(static_cast<int>((argb >> shift) & 0xFF) + amount, 0, 255);
    out |= static_cast<std::uint32_t>(channel) << shift;
  }
  return out;
}

bool EditTakesKey(std::uint16_t virtualKey, bool alt) {
  constexpr std::uint16_t kVkEscape = 0x1B, kVkPause = 0x13, kVkPrintScreen = 0x2C, kVkF1 = 0x70,
                          kVkF24 = 0x87;
  if (alt) return false;
  return virtualKey != kVkEscape && virtualKey != kVkPause && virtualKey != kVkPrintScreen &&
         !(virtualKey >= kVkF1 && virtualKey <= kVkF24);
}

}  // namespace

Widget::Widget(std::int32_t id, GuiKind kind, const CVXRect& rect) : id_(id), kind_(kind), rect_(rect) {
  if (kind == GuiKind::kEdit) {
    textColor_ = 0xFF000000;
    backColor_ = 0xFFFFFFFF;
  }
}

void Widget::SyncUtf8() {
  utf8_ = platform::WideToUtf8(text_);
}

void Widget::SetText(std::u16string text) {
  text_.clear();
  caret_ = 0;
  if (kind_ == GuiKind::kEdit) {
    Insert(text);
    return;
  }
  text_ = std::move(text);
  caret_ = text_.size();
  SyncUtf8();
}

void Widget::SetLimit(std::size_t limit) {
  limit_ = limit;
  if (text_.size() <= limit_) return;
  std::size_t keep = limit_;
  if (keep > 0 && IsHighSurrogate(text_[keep - 1])) --keep;
  text_.resize(keep);
  caret_ = std::min(caret_, text_.size());
  SyncUtf8();
}

bool Widget::Insert(std::u16string_view text) {
  std::u16string accepted;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit < 0x20 || unit == 0x7F) continue;
    const bool pair = IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
    if ((IsHighSurrogate(unit) || IsLowSurrogate(unit)) && !pair) continue;
    const std::size_t width = pair ? 2 : 1;
    if (text_.size() + accepted.size() + width > limit_) break;
    accepted += unit;
    if (pair) accepted += text[++i];
  }
  if (accepted.empty()) return false;
  text_.insert(caret_, accepted);
  caret_ += accepted.size();
  SyncUtf8();
  return true;
}

bool Widget::EraseBefore() {
  if (caret_ == 0) return false;
  std::size_t from = caret_ - 1;
  if (from > 0 && IsLowSurrogate(text_[from]) && IsHighSurrogate(text_[from - 1])) --from;
  text_.erase(from, caret_ - from);
  caret_ = from;
  SyncUtf8();
  return true;
}

bool Widget::EraseAfter() {
  if (caret_ >= text_.size()) return false;
  std::size_t count = 1;
  if (IsHighSurrogate(text_[caret_]) && caret_ + 1 < text_.size() && IsLowSurrogate(text_[caret_ + 1]))
    count = 2;
  text_.erase(caret_, count);
  SyncUtf8();
  return true;
}

void Widget::MoveCaret(int direction) {
  if (direction < 0 && caret_ > 0) {
    --caret_;
    if (caret_ > 0 && IsLowSurrogate(text_[caret_]) && IsHighSurrogate(text_[caret_ - 1])) --caret_;
  } else if (direction > 0 && caret_ < text_.size()) {
    ++caret_;
    if (caret_ < text_.size() && IsLowSurrogate(text_[caret_]) && IsHighSurrogate(text_[caret_ - 1]))
      ++caret_;
  }
}

std::u16string Widget::Shown() const {
  if (!password_) return text_;
  std::size_t characters = 0;
  for (char16_t unit : text_) characters += IsLowSurrogate(unit) ? 0 : 1;
  return std::u16string(characters, u'*');
}

Widget* Gui::Create(GuiKind kind, const CVXRect& rect) {
  const std::int32_t id = nextId_++;
  auto element = std::make_unique<Widget>(id, kind, rect);
  Widget* created = element.get();
  elements_.emplace(id, std::move(element));
  order_.push_back(id);
  return created;
}

Widget* Gui::Find(std::int32_t id) const {
  auto found = elements_.find(id);
  return found == elements_.end() ? nullptr : found->second.get();
}

void Gui::Destroy(std::int32_t id) {
  auto found = elements_.find(id);
  if (found == elements_.end()) return;
  graveyard_.push_back(std::move(found->second));
  elements_.erase(found);
  std::erase(order_, id);
  if (hover_ == id) hover_ = 0;
  // pressed_ stays: the press goes on, and its release is still the GUI's, without a click.
  if (focus_ == id) {
    focus_ = 0;
    composition_.clear();
    host_.TextInputFocus(nullptr);
  }
}

Widget* Gui::At(float x, float y) const {
  for (auto id = order_.rbegin(); id != order_.rend(); ++id) {
    Widget* element = Find(*id);
    if (element->TakesPointer() && element->rect().Contains(x, y)) return element;
  }
  return nullptr;
}

Widget* Gui::FocusedEdit() const {
  Widget* element = Find(focus_);
  return element != nullptr && element->visible() && element->enabled() ? element : nullptr;
}

void Gui::PointerMove(float x, float y) {
  Widget* over = At(x, y);
  const std::int32_t overId = over != nullptr ? over->Id() : 0;
  if (overId == hover_) return;
  Widget* left = Find(hover_);
  hover_ = overId;
  if (left != nullptr) host_.RaiseGuiEvent(left, over, kGuiMouseLeave);
  // The handler of the leave event may have destroyed the element now under the pointer.
  if (over != nullptr && Find(overId) == over) host_.RaiseGuiEvent(over, left, kGuiMouseEnter);
}

bool Gui::PointerDown(float x, float y) {
  Widget* target = At(x, y);
  SetFocus(target != nullptr && target->kind() == GuiKind::kEdit ? target->Id() : 0);
  target = At(x, y);
  if (target == nullptr) return false;
  pressed_ = target->Id();
  host_.RaiseGuiEvent(target, nullptr, kGuiPressed);
  return true;
}

bool Gui::PointerUp(float x, float y) {
  if (pressed_ == 0) return false;
  Widget* pressed = Find(pressed_);
  pressed_ = 0;
  if (pressed != nullptr && pressed->TakesPointer() && pressed->rect().Contains(x, y)) {
    host_.RaiseGuiEvent(pressed, nullptr, kGuiClicked);
  }
  return true;
}

void Gui::SetFocus(std::int32_t id) {
  Widget* next = Find(id);
  if (next != nullptr && next->kind() != GuiKind::kEdit) next = nullptr;
  const std::int32_t nextId = next != nullptr ? next->Id() : 0;
  if (nextId == focus_) return;
  Widget* previous = Find(focus_);
  focus_ = nextId;
  composition_.clear();
  caretSince_ = -1;
  host_.TextInputFocus(next != nullptr ? &next->rect() : nullptr);
  if (previous != nullptr) host_.RaiseGuiEvent(previous, next, kGuiFocusLost);
  if (next != nullptr && Find(nextId) == next) host_.RaiseGuiEvent(next, previous, kGuiFocusGained);
}

void Gui::TextChanged(Widget& edit) {
  caretSince_ = -1;
  host_.RaiseGuiEvent(&edit, nullptr, kGuiTextChanged);
}

bool Gui::KeyUp(std::uint16_t virtualKey, bool alt) {
  return FocusedEdit() != nullptr && EditTakesKey(virtualKey, alt);
}

bool Gui::KeyDown(std::uint16_t virtualKey, bool control, bool alt) {
  Widget* edit = FocusedEdit();
  if (edit == nullptr || !EditTakesKey(virtualKey, alt)) return false;
  if (!composition_.empty()) return true;  // the input method has the keys while it composes
  switch (virtualKey) {
    case kVkBack:
      if (edit->EraseBefore()) TextChanged(*edit);
      return true;
    case kVkDelete:
      if (edit->EraseAfter()) TextChanged(*edit);
      return true;
    case kVkLeft:
    case kVkRight:
      edit->MoveCaret(virtualKey == kVkLeft ? -1 : 1);
      caretSince_ = -1;
      return true;
    case kVkHome:
      edit->CaretHome();
      return true;
    case kVkEnd:
      edit->CaretEnd();
      return true;
    case kVkReturn:
      host_.RaiseGuiEvent(edit, nullptr, kGuiTextEnter);
      return true;
    case kVkTab: {
      // The next edit after this one in creation order, wrapping around.
      auto at = std::find(order_.begin(), order_.end(), edit->Id());
      for (std::size_t step = 1; step < order_.size(); ++step) {
        const std::size_t index = (static_cast<std::size_t>(at - order_.begin()) + step) % order_.size();
        Widget* candidate = Find(order_[index]);
        if (candidate->kind() == GuiKind::kEdit && candidate->visible() && candidate->enabled()) {
          SetFocus(candidate->Id());
          return true;
        }
      }
      return true;
    }
    case kVkV:
      if (!control) return true;
      {
        const std::u16string pasted = host_.ClipboardText();
        return SendText(std::u16string_view(pasted).substr(0, pasted.find_first_of(u"\r\n")));
      }
    case kVkC:
      if (!control) return true;
      if (!edit->password()) host_.SetClipboardText(edit->text());
      return true;
  }
  return true;
}

bool Gui::Character(char16_t unit) {
  Widget* edit = FocusedEdit();
  if (edit == nullptr) return false;
  composition_.clear();
  if (edit->Insert(std::u16string_view(&unit, 1))) TextChanged(*edit);
  return true;
}

bool Gui::SendText(std::u16string_view text) {
  Widget* edit = FocusedEdit();
  if (edit == nullptr) return false;
  if (edit->Insert(text)) TextChanged(*edit);
  return true;
}

void Gui::DropImages() {
  for (auto& [id, element] : elements_) element->SetImage(nullptr);
  graveyard_.clear();
}

void Gui::Deactivate() {
  pressed_ = 0;
  composition_.clear();
}

void Gui::DrawButton(Canvas& canvas, const Widget& element) {
  const CVXRect& rect = element.rect();
  if (const Texture* image = element.image()) {
    // The image holds four cells side by side: normal, hover, pushed, disabled.
    int cell = 0;
    if (!element.enabled()) {
      cell = 3;
    } else if (pressed_ == element.Id() && hover_ == element.Id()) {
      cell = 2;
    } else if (hover_ == element.Id()) {
      cell = 1;
    }
    const float cellWidth = static_cast<float>(image->width / 4);
    const CVXRect source(cellWidth * cell, 0, cellWidth * (cell + 1), static_cast<float>(image->height));
    canvas.Draw(*image, source, rect);
  } else {
    std::uint32_t back = element.backColor();
    if (!element.enabled()) {
      back = (back & 0x00FFFFFF) | 0x80000000u;
    } else if (pressed_ == element.Id() && hover_ == element.Id()) {
      back = Shade(back, -40);
    } else if (hover_ == element.Id()) {
      back = Shade(back, 30);
    }
    canvas.FillRect(rect.left, rect.top, rect.GetWidth(), rect.GetHeight(), back);
  }
  if (element.utf8().empty()) return;
  int width = 0, height = 0;
  canvas.MeasureText(element.utf8(), element.textSize(), &width, &height);
  canvas.DrawText(element.utf8(), std::floor(rect.left + (rect.GetWidth() - static_cast<float>(width)) / 2),
                  std::floor(rect.top + (rect.GetHeight() - static_cast<float>(height)) / 2),
                  element.textSize(),
                  element.enabled() ? element.textColor() : Shade(element.textColor(), -90));
}

void Gui::DrawEdit(Canvas& canvas, const Widget& element, double clockMs) {
  const CVXRect& rect = element.rect();
  canvas.FillRect(rect.left, rect.top, rect.GetWidth(), rect.GetHeight(), element.backColor());
  const bool focused = focus_ == element.Id();
  const std::uint32_t border =
      focused ? element.textColor() : ((element.textColor() & 0x00FFFFFF) | 0x60000000u);
  canvas.FillRect(rect.left, rect.top, rect.GetWidth(), 1, border);
  canvas.FillRect(rect.left, rect.bottom - 1, rect.GetWidth(), 1, border);
  canvas.FillRect(rect.left, rect.top, 1, rect.GetHeight(), border);
  canvas.FillRect(rect.right - 1, rect.top, 1, rect.GetHeight(), border);

  const std::u16string shown = element.Shown();
  std::size_t caretShown = element.caret();
  if (element.password()) {
    caretShown = static_cast<std::size_t>(std::count_if(element.text().begin(),
                                                        element.text().begin() + element.caret(),
                                                        [](char16_t unit) { return !IsLowSurrogate(unit); }));
  }
  const std::u16string beforeCaret = shown.substr(0, std::min(caretShown, shown.size()));
  const std::string composition = focused ? platform::WideToUtf8(composition_) : std::string();
  int caretX = 0, height = 0, compositionWidth = 0, unused = 0;
  canvas.MeasureText(platform::WideToUtf8(beforeCaret), element.textSize(), &caretX, &height);
  canvas.MeasureText(composition, element.textSize(), &compositionWidth, &unused);

  // Scroll so that the caret and the composition stay inside the box.
  const float inner = rect.GetWidth() - 2 * kEditPadding;
  const float needed = static_cast<float>(caretX + compositionWidth);
  const float scroll = needed > inner ? needed - inner : 0;
  const float textX = rect.left + kEditPadding - scroll;
  const float textY = std::floor(rect.top + (rect.GetHeight() - static_cast<float>(height)) / 2);

  CVXRect clip(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1);
  canvas.SetClip(clip);
  const std::u16string afterCaret = shown.substr(beforeCaret.size());
  canvas.DrawText(platform::WideToUtf8(beforeCaret), textX, textY, element.textSize(), element.textColor());
  const float compositionX = textX + static_cast<float>(caretX);
  if (!composition.empty()) {
    canvas.DrawText(composition, compositionX, textY, element.textSize(), element.textColor());
    canvas.FillRect(compositionX, textY + static_cast<float>(height) - 1,
                    static_cast<float>(compositionWidth), 1, element.textColor());
  }
  canvas.DrawText(platform::WideToUtf8(afterCaret), compositionX + static_cast<float>(compositionWidth),
                  textY, element.textSize(), element.textColor());
  if (focused) {
    if (caretSince_ < 0) caretSince_ = clockMs;
    if (std::fmod(clockMs - caretSince_, kCaretPeriodMs) < kCaretPeriodMs / 2) {
      canvas.FillRect(compositionX + static_cast<float>(compositionWidth), textY, 1,
                      static_cast<float>(height), element.textColor());
    }
  }
  canvas.ClearClip();
}

void Gui::Draw(Canvas& canvas, double clockMs) {
  for (std::int32_t id : order_) {
    const Widget* element = Find(id);
    if (!element->visible()) continue;
    const CVXRect& rect = element->rect();
    switch (element->kind()) {
      case GuiKind::kLabel:
        canvas.DrawText(element->utf8(), rect.left, rect.top, element->textSize(), element->textColor());
        break;
      case GuiKind::kImage:
        if (const Texture* image = element->image()) {
          const CVXRect source(0, 0, static_cast<float>(image->width), static_cast<float>(image->height));
          canvas.Draw(*image, source, rect);
        }
        break;
      case GuiKind::kButton:
        DrawButton(canvas, *element);
        break;
      case GuiKind::kEdit:
        DrawEdit(canvas, *element, clockMs);
        break;
    }
  }
}

}  // namespace vx2d
