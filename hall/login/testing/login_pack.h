// Test fixtures: an application folder with a complete login.vxp (the login, registration and message box
// skins, the server, region and word lists) and the skin bitmaps it names, as an installation has them.
// Test code only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "hall/controls/test_bitmap.h"
#include "hall/res/test_pack.h"

namespace login_testing {

// The colours of the skin pictures, so that tests can find them on screen.
inline constexpr ui::Colour kLoginBackground{40, 90, 160};
inline constexpr ui::Colour kLoginLogo{250, 210, 60};
inline constexpr ui::Colour kRegisterBackground{235, 225, 200};
// The exact colour inside the first cell of a button strip; WriteButtonStrip derives the other
// three cells from it.
inline constexpr ui::Colour kButtonFace{200, 120, 40};
inline constexpr ui::Colour kBoxBackground{250, 244, 228};

// The skins below repeat these sizes as text ("0,0,560,330" and "0,0,440,380"), so a change here
// needs the same change in the Rect of LOGIN_MAIN_BG or REG_IMG_BK.
inline constexpr int kLoginWidth = 560;
inline constexpr int kLoginHeight = 330;
inline constexpr int kRegisterWidth = 440;
inline constexpr int kRegisterHeight = 380;

// A Rect is left, top, width, height: the logo's "20,6,120,32" fits its 120 by 32 bitmap. TexWidth
// is the width of one cell of the strip, and the Btn_ values number its cells from 0 to 3. The raw
// string passes both backslashes on to Lua, which reads them as one.
inline const char* const kLoginSkin = R"(
LOGIN_MAIN_BG = { Rect = "0,0,560,330", TexFile = "Login\\login_bg.bmp" }
LOGIN_IMAGE = { Rect = "20,6,120,32", TexFile = "Login\\logo.bmp" }
LOGIN_MIN_BTN = { Rect = "508,6,22,18", TexFile = "Login\\small_btn.bmp", TexWidth = 22,
                  Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_CLOSE_BTN = { Rect = "532,6,22,18", TexFile = "Login\\small_btn.bmp", TexWidth = 22,
                    Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_LOGIN_BTN = { Rect = "400,190,100,40", TexFile = "Login\\login_btn.bmp", TexWidth = 100,
                    Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_REISTER_BTN = { Rect = "400,240,100,30", TexFile = "Login\\register_btn.bmp", TexWidth = 100,
                      Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_USERNAME_WND = { Rect = "150,190,200,26" }
LOGIN_PASSWORD_WND = { Rect = "150,226,200,26" }
LOGIN_SAVEPASSWORD = { Rect = "150,262,18,18" }
LOGIN_AUTOLOGIN = { Rect = "270,262,18,18" }
)";

// REG_OK_BTN alone names its four cells; the other buttons give just a TexWidth. Four buttons
// share two strips, and REG_CHECK_BTN is 26 high although the cells of its strip are 30.
inline const char* const kRegisterSkin = R"(
REG_IMG_BK = { Rect = "0,0,440,380", TexFile = "Login\\reg_bg.bmp" }
REG_OK_BTN = { Rect = "90,330,100,30", TexFile = "Login\\register_btn.bmp", TexWidth = 100,
               Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
REG_CLEAR_BTN = { Rect = "250,330,100,30", TexFile = "Login\\register_btn.bmp", TexWidth = 100 }
REG_CLOSE_BTN = { Rect = "412,6,22,18", TexFile = "Login\\small_btn.bmp", TexWidth = 22 }
REG_CHECK_BTN = { Rect = "250,262,100,26", TexFile = "Login\\register_btn.bmp", TexWidth = 100 }
REG_PRO_WND = { Rect = "120,40,96,26" }
REG_CITY_WND = { Rect = "220,40,96,26" }
REG_COUN_WND = { Rect = "320,40,96,26" }
REG_USERNAME_WND = { Rect = "120,76,200,24" }
REG_PASSWD1_WND = { Rect = "120,106,200,24" }
REG_PASSWD2_WND = { Rect = "120,136,200,24" }
REG_NICKNAME_WND = { Rect = "120,166,200,24" }
REG_SEX = { Rect = "120,196,80,26" }
REG_REC_WND = { Rect = "120,228,200,24" }
REG_CHECK_WND = { Rect = "120,262,120,24" }
REG_SUREINFO_CHECK = { Rect = "120,296,120,20" }
)";

// The cancel button lies at 300,300, outside the 260 by 150 box, so it exists without being seen.
// BOX_0K_BTN is spelt with a zero, and a search for the letter O misses it.
inline const char* const kBoxSkin = R"(
BOX_BK_IMG = { Rect = "0,0,260,150", TexFile = "Login\\box_bg.bmp" }
BOX_0K_BTN = { Rect = "80,112,100,30", TexFile = "Login\\register_btn.bmp", TexWidth = 100,
               Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
BOX_CANCEL_BTN = { Rect = "300,300,1,1", TexFile = "Login\\small_btn.bmp", TexWidth = 22 }
)";

// Three levels, nested through CITY at both upper ones, where each code begins with its parent's:
// 44, then 4401, then 440106. The first province has one city with two districts, the second two
// cities with one district each, so a changed choice at either level can be told from the lists.
inline const char* const kProvinces = R"(
PROVINCE_LIST = {
  { NAME = "北京", CODE = "11", CITY = {
      { NAME = "北京市", CODE = "1100", CITY = {
          { NAME = "东城区", CODE = "110101" }, { NAME = "西城区", CODE = "110102" } } } } },
  { NAME = "广东", CODE = "44", CITY = {
      { NAME = "广州", CODE = "4401", CITY = { { NAME = "天河区", CODE = "440106" } } },
      { NAME = "深圳", CODE = "4403", CITY = { { NAME = "南山区", CODE = "440305" } } } } },
}
)";

// Neither word may be empty, because HasSensitiveWord finds an empty word in every nickname. The
// match is case-sensitive, so "admin" does not forbid "Admin".
inline const char* const kWords = R"(CHARLIST = { "坏蛋", "admin" })";

inline std::string ServerList(std::uint16_t port) {
  return "Login_Server = { { EnName = \"DX\", Count = 1, Address1 = \"127.0.0.1:" + std::to_string(port) +
         "\" } }";
}

// A strip of four cells, each a shade of the face with a one-pixel frame.
inline bool WriteButtonStrip(const std::filesystem::path& path, int cellWidth, int height) {
  return vxtest::WriteBmp(path, 4 * cellWidth, height, [&](int x, int y) {
    // For cells 22 wide, x = 23 is cell 1, column 1. The frame is tested by the column within the
    // cell, so each cell gets its own and not just the whole strip.
    const int cell = x / cellWidth;
    const int inCell = x % cellWidth;
    if (inCell == 0 || inCell == cellWidth - 1 || y == 0 || y == height - 1) return ui::Colour{90, 40, 0};
    // The shade grows by 20 a cell, up to 60 in the last, whose colour is 230, 120, 100. The sums
    // stay below 256, so the casts lose nothing; a brighter face or larger step must keep to that.
    const auto shade = static_cast<std::uint8_t>(cell * 20);
    return ui::Colour{static_cast<std::uint8_t>(kButtonFace.red + shade / 2), kButtonFace.green,
                      static_cast<std::uint8_t>(kButtonFace.blue + shade)};
  });
}

// A picture of one colour with cut (magenta) corners of `cut` pixels.
inline bool WritePanel(const std::filesystem::path& path, int width, int height, ui::Colour colour, int cut) {
  return vxtest::WriteBmp(path, width, height, [&](int x, int y) {
    // `dx` and `dy` are the distances to the nearest side and the nearest top or bottom edge, so
    // one test cuts all four corners. A cut of 6 takes 6 pixels from the outermost row, then 5,
    // down to 1; a cut of 0 takes none, as the sum is never negative.
    const int dx = std::min(x, width - 1 - x);
    const int dy = std::min(y, height - 1 - y);
    return dx + dy < cut ? ui::kMagenta : colour;
  });
}

// The skin bitmaps below `folder`/Login and, when `withPack`, login.vxp with every script; the login server
// of server.luac is DX1 at 127.0.0.1:`loginPort`.
inline bool WriteInstallation(const std::filesystem::path& folder, std::uint16_t loginPort,
                              bool withPack = true) {
  const std::filesystem::path skins = folder / "Login";
  // Bitmap sizes must fit the skins: a background its Rect, a strip cell the TexWidth. The chain
  // stops at the first file that fails, leaving the later ones unwritten.
  bool ok = WritePanel(skins / "login_bg.bmp", kLoginWidth, kLoginHeight, kLoginBackground, 6) &&
            WritePanel(skins / "logo.bmp", 120, 32, kLoginLogo, 0) &&
            WritePanel(skins / "reg_bg.bmp", kRegisterWidth, kRegisterHeight, kRegisterBackground, 6) &&
            WritePanel(skins / "box_bg.bmp", 260, 150, kBoxBackground, 4) &&
            WriteButtonStrip(skins / "small_btn.bmp", 22, 18) &&
            WriteButtonStrip(skins / "login_btn.bmp", 100, 40) &&
            WriteButtonStrip(skins / "register_btn.bmp", 100, 30);
  if (ok && withPack) {
    // The entry names are part of the fixture: LoadServerList asks for "server.luac" and
    // HasSensitiveWord for "CharList.luac". Without the pack, the result tells of the bitmaps
    // alone.
    ok = vxtest::WritePack(folder / "login.vxp", {{"Login.luac", kLoginSkin},
                                                  {"reg.luac", kRegisterSkin},
                                                  {"msgRes.luac", kBoxSkin},
                                                  {"server.luac", ServerList(loginPort)},
                                                  {"ProvinceList.luac", kProvinces},
                                                  {"CharList.luac", kWords}});
  }
  return ok;
}

}  // namespace login_testing
