// CVXLoginRes: the skins of the hall's dialogs: a resource script from `login.vxp` turned into control
// places, background pictures and button image strips. Use: Load, then one call per control.
#pragma once

#include <string>
#include <string_view>

#include "hall/controls/skin_button.h"
#include "hall/controls/skin_image.h"
#include "hall/res/pack_loader.h"
#include "hall/res/res_script.h"
#include "ui/control.h"

// The application folder's `login.vxp`.
std::u16string LoginPackPath();

class CVXLoginRes {
 public:
  CVXLoginRes() = default;
  CVXLoginRes(const CVXLoginRes&) = delete;
  CVXLoginRes& operator=(const CVXLoginRes&) = delete;
  virtual ~CVXLoginRes();

  // Opens the pack and runs the entry; false when the pack cannot be opened or the entry is missing (every
  // later call then finds no table and the dialog keeps its built-in layout).
  bool Load(const std::u16string& packPath, std::string_view scriptName);

  // Moves and sizes the control to the table's `Rect` and shows it. Always false, as callers expect.
  bool PlaceWindow(std::string_view tableName, ui::ControlRef window);
  // The picture `TexFile` at the place `Rect`; false when the table is missing.
  bool LoadImageSkin(std::string_view tableName, CVXImage& image);
  // Place, image strip of `TexWidth`-wide cells and the four cell indices (-1 keeps the button's own index,
  // a missing one reads as 0); false when the table is missing.
  bool LoadButtonSkin(std::string_view tableName, controls::SkinButton& button);

  CResScript& Script() { return script_; }

 private:
  // Kept for the object's life, as the buffers it hands out are.
  CVXPFileLoader loader_;
  CResScript script_;
};
