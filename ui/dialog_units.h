// Dialog templates give their places in dialog units: a quarter of the font's average character width
// across, an eighth of its height down.
#pragma once

#include "ui/geometry.h"

struct DialogBaseUnits {
  int width;
  int height;
};

// "MS Shell Dlg" 8 point at 96 dots per inch.
inline constexpr DialogBaseUnits kShellDlg8{6, 13};
// "宋体" 9 point at 96 dots per inch, the font of the login and registration templates.
inline constexpr DialogBaseUnits kSongTi9{6, 12};

constexpr int DialogUnitsX(int units, DialogBaseUnits base) {
  return units * base.width / 4;
}
constexpr int DialogUnitsY(int units, DialogBaseUnits base) {
  return units * base.height / 8;
}
constexpr ui::Rect DialogUnitRect(int x, int y, int width, int height, DialogBaseUnits base) {
  return ui::Rect::FromSize(DialogUnitsX(x, base), DialogUnitsY(y, base), DialogUnitsX(width, base),
                            DialogUnitsY(height, base));
}
constexpr ui::Size DialogUnitSize(int width, int height, DialogBaseUnits base) {
  return {DialogUnitsX(width, base), DialogUnitsY(height, base)};
}
