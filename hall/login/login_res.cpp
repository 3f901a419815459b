#include "hall/login/login_res.h"

#include <algorithm>
#include <memory>

#include "platform/paths.h"
#include "ui/image.h"

namespace {

// Skin places are whole pixels held in floats. Past 2^24 a float no longer holds every whole number, and
// past the int range the cut to an integer is undefined (a far right place came out far left); no screen
// comes near either, so a place beyond stops at the farthest pixel on its own side.
constexpr float kFarthestPixel = 1 << 24;

int ToPixel(float value) {
  return static_cast<int>(std::clamp(value, -kFarthestPixel, kFarthestPixel));
}

ui::Rect ToPixels(const CVXRect& rect) {
  return {ToPixel(rect.left), ToPixel(rect.top), ToPixel(rect.right), ToPixel(rect.bottom)};
}

// The skin file named by the table's `TexFile`, below the application folder; null when it does not load.
std::shared_ptr<const ui::Image> LoadSkinFile(CResScript& script) {
  const std::u16string name = script.GetString("TexFile", u"");
  if (name.empty()) return nullptr;
  return ui::Image::LoadBmp(platform::ResolveWide(AppFolder() + name));
}

}  // namespace

std::u16string LoginPackPath() {
  return AppFolder() + u"login.vxp";
}

CVXLoginRes::~CVXLoginRes() {
  script_.Close();
}

bool CVXLoginRes::Load(const std::u16string& packPath, std::string_view scriptName) {
  script_.Close();
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  if (!loader_.Open(packPath) || !loader_.Load(scriptName, &data, &size)) return false;
  return script_.Run(data, size, scriptName);
}

bool CVXLoginRes::PlaceWindow(std::string_view tableName, ui::ControlRef window) {
  if (!script_.OpenTable(tableName)) return false;
  CVXRect rect;
  if (script_.GetRect("Rect", rect)) {
    // A text with fewer than four numbers leaves the far edges at 0; such a control gets no size rather than
    // a negative one.
    const ui::Rect place = ToPixels(rect);
    window.Move(
        {place.left, place.top, std::max(place.left, place.right), std::max(place.top, place.bottom)});
    window.Show(true);
  }
  script_.Pop();
  return false;
}

bool CVXLoginRes::LoadImageSkin(std::string_view tableName, CVXImage& image) {
  if (!script_.OpenTable(tableName)) return false;
  CVXRect rect;
  script_.GetRect("Rect", rect);
  image.Setup(LoadSkinFile(script_), ToPixels(rect));
  script_.Pop();
  return true;
}

bool CVXLoginRes::LoadButtonSkin(std::string_view tableName, controls::SkinButton& button) {
  if (button.IsWindow()) PlaceWindow(tableName, button.Window());
  if (!script_.OpenTable(tableName)) return false;
  const int cellWidth = script_.GetInt("TexWidth", 0);
  button.SetImageList(LoadSkinFile(script_), cellWidth);

  ui::ButtonCells cells = button.GetImages();
  const auto take = [&](const char* field, int& index) {
    const int value = script_.GetInt(field, 0);
    if (value != -1) index = value;
  };
  take("Btn_Normal", cells.normal);
  take("Btn_Hover", cells.hover);
  take("Btn_Pushed", cells.pushed);
  take("Btn_Disable", cells.disabled);
  button.SetImages(cells);
  script_.Pop();
  return true;
}
