#include "hall/login/msg_box.h"

#include "hall/login/login_messages.h"
#include "hall/login/login_res.h"
#include "ui/dialog_units.h"

namespace {

// Static texts of the box: red 200, green 62, blue 0 on a transparent background.
constexpr ui::Colour kBoxTextColour{200, 62, 0};
// "MS Shell Dlg" is 宋体 on the systems the skins are made for.
constexpr std::u16string_view kBoxFont = u"宋体";
constexpr int kBoxFontPixels = 12;
// Under the skin's key-colour pixels, and everywhere when there is no skin.
constexpr ui::Colour kBoxFace{240, 240, 240};

ui::DialogTemplate MakeTemplate() {
  const auto at = [](int x, int y, int w, int h) { return DialogUnitRect(x, y, w, h, kShellDlg8); };
  return {u"",
          DialogUnitSize(177, 97, kShellDlg8),
          {
              {kBoxMessageText, ui::ControlKind::StaticText, u"", at(10, 22, 157, 42),
               ui::kStyleCentre | ui::kStyleMultiline | ui::kStyleTransparent},
              {kBoxTitleLabel, ui::ControlKind::StaticText, u"", at(5, 3, 80, 8), ui::kStyleTransparent},
              {kBoxOk, ui::ControlKind::PushButton, u"确定", at(35, 73, 45, 14), ui::kStyleDefault},
              {kBoxCancel, ui::ControlKind::PushButton, u"取消", at(97, 73, 45, 14), 0},
              {kBoxClose, ui::ControlKind::PushButton, u"关闭", at(150, 3, 24, 12), ui::kStyleHidden},
          }};
}

}  // namespace

const ui::DialogTemplate& CVXBoxDlg::Template() {
  static const ui::DialogTemplate layout = MakeTemplate();
  return layout;
}

int CVXBoxDlg::DoModal(ui::Handle owner) {
  return RunModal(Template(), owner);
}

bool CVXBoxDlg::OnInitDialog() {
  ok_.SubclassWindow(Control(kBoxOk));
  cancel_.SubclassWindow(Control(kBoxCancel));
  {
    // The skin is read only while the box sets itself up; the picture and strips stay with the controls.
    CVXLoginRes skin;
    skin.Load(LoginPackPath(), "msgRes.luac");
    skin.LoadImageSkin("BOX_BK_IMG", background_);
    skin.LoadButtonSkin("BOX_0K_BTN", ok_);
    skin.LoadButtonSkin("BOX_CANCEL_BTN", cancel_);
  }
  // The box takes the size of its background's place; without a skin it keeps the template's size rather
  // than shrinking to nothing and leaving an invisible modal box.
  const ui::Rect place = background_.GetPlace();
  if (place.right > 0 && place.bottom > 0) Resize({place.right, place.bottom});
  CentreOverOwner();

  ui::ControlRef label = Control(kBoxTitleLabel);
  label.Move(label.GetRect().Offset(3 - label.GetRect().left, 1 - label.GetRect().top));
  for (const int id : {kBoxMessageText, kBoxTitleLabel}) {
    ui::ControlRef text = Control(id);
    text.SetTextColour(kBoxTextColour);
    text.SetTransparent(true);
    text.SetFont(kBoxFont, kBoxFontPixels);
  }
  Control(kBoxMessageText).SetText(text_);
  // The title shows nowhere in the box itself; the window manager's lists show it.
  SetTitle(title_);
  SetDragByBackground(true);
  CentreOverOwner();
  return true;
}

void CVXBoxDlg::OnCommand(int id, int) {
  if (id == kBoxOk || id == kBoxCancel || id == kBoxClose) EndDialog(id);
}

void CVXBoxDlg::OnPaint(ui::Canvas& canvas) {
  const ui::Size client = ClientSize();
  canvas.FillRect({0, 0, client.width, client.height}, kBoxFace);
  background_.Draw(canvas, ui::kMagenta);
}

int ShowPopupMessage(ui::Handle owner, std::intptr_t wParam, std::intptr_t lParam) {
  const auto text = [](std::intptr_t parameter) {
    const auto* units = reinterpret_cast<const char16_t*>(parameter);
    return units != nullptr ? std::u16string_view(units) : std::u16string_view();
  };
  CVXBoxDlg box(text(wParam), text(lParam));
  return box.DoModal(owner);
}

void PostPopupMessage(ui::Handle dialog, const char16_t* title, const char16_t* text) {
  ui::Post(dialog, WM_POPUP_MESSAGE, reinterpret_cast<std::intptr_t>(title),
           reinterpret_cast<std::intptr_t>(text));
}
