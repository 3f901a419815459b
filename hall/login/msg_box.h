// CVXBoxDlg: the skinned message box of the login and registration dialogs, from template 205 and the skin
// `msgRes.luac` of `login.vxp`. Every box looks the same apart from its message.
#pragma once

#include <string>
#include <string_view>

#include "hall/controls/skin_button.h"
#include "hall/controls/skin_image.h"
#include "ui/dialog.h"

inline constexpr int kBoxMessageText = 1011;
inline constexpr int kBoxTitleLabel = 1012;
inline constexpr int kBoxOk = 1;
inline constexpr int kBoxCancel = 1010;
inline constexpr int kBoxClose = 2;

class CVXBoxDlg : public ui::Dialog {
 public:
  CVXBoxDlg(std::u16string_view title, std::u16string_view text) : title_(title), text_(text) {}

  // Runs the box modally over `owner`: kBoxOk, kBoxCancel or kBoxClose.
  int DoModal(ui::Handle owner);
  static const ui::DialogTemplate& Template();

  const std::u16string& Title() const { return title_; }
  const std::u16string& Text() const { return text_; }
  const CVXImage& Background() const { return background_; }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, int code) override;
  void OnPaint(ui::Canvas& canvas) override;

 private:
  controls::SkinButton ok_;
  controls::SkinButton cancel_;
  CVXImage background_;
  std::u16string title_;
  std::u16string text_;
};

// The popup message the network side and the form checks post to a dialog: runs a box with the title in
// `wParam` and the text in `lParam` (static texts, each const char16_t* or null) over `owner`.
int ShowPopupMessage(ui::Handle owner, std::intptr_t wParam, std::intptr_t lParam);
// Posts that popup message to `dialog` (any thread); the texts must outlive the message (static texts).
void PostPopupMessage(ui::Handle dialog, const char16_t* title, const char16_t* text);
