#!/bin/sh
# Makes a test installation of the hall in APPFOLDER: the skins of the login, registration and message box
# dialogs, login.vxp with their scripts and the server, region and word lists, a hall pack whose lobby fills
# the window with rgb(30,58,95), and the settings files that point at vxserver's login and registration ports.
# Usage: make_login_installation.sh VXPACK APPFOLDER LOGINPORT REGISTERPORT
set -eu
vxpack=$1
app=$2
login_port=$3
register_port=$4
src=$(mktemp -d)
trap 'rm -rf "$src"' EXIT
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
mkdir -p "$app/Login" "$src/login" "$src/hall/Hall/Script"

# Pictures: a panel with cut (magenta) corners and a title, button strips of four cells with their caption.
panel() {  # panel FILE WIDTH HEIGHT COLOUR TITLE
  convert -size "$2x$3" "xc:$4" -fill magenta \
    -draw "polygon 0,0 8,0 0,8" -draw "polygon $(($2 - 9)),0 $(($2 - 1)),0 $(($2 - 1)),8" \
    -draw "polygon 0,$(($3 - 9)) 0,$(($3 - 1)) 8,$(($3 - 1))" \
    -draw "polygon $(($2 - 1)),$(($3 - 9)) $(($2 - 1)),$(($3 - 1)) $(($2 - 9)),$(($3 - 1))" \
    -font "$font" -pointsize 18 -fill white -annotate +20+28 "$5" -alpha off "BMP3:$1"
}
strip() {  # strip FILE CELLWIDTH HEIGHT CAPTION
  convert -size "$(($2 * 4))x$3" xc:magenta \
    -fill 'rgb(200,120,40)' -draw "rectangle 1,0 $(($2 - 2)),$(($3 - 1))" \
    -fill 'rgb(230,150,60)' -draw "rectangle $(($2 + 1)),0 $(($2 * 2 - 2)),$(($3 - 1))" \
    -fill 'rgb(160,90,30)' -draw "rectangle $(($2 * 2 + 1)),0 $(($2 * 3 - 2)),$(($3 - 1))" \
    -fill 'rgb(150,150,150)' -draw "rectangle $(($2 * 3 + 1)),0 $(($2 * 4 - 2)),$(($3 - 1))" \
    -font "$font" -pointsize 14 -fill white -gravity west \
    -annotate "+$(($2 / 2 - 14))+0" "$4" -annotate "+$(($2 + $2 / 2 - 14))+0" "$4" \
    -annotate "+$(($2 * 2 + $2 / 2 - 14))+0" "$4" -annotate "+$(($2 * 3 + $2 / 2 - 14))+0" "$4" \
    -alpha off "BMP3:$1"
}
panel "$app/Login/login_bg.bmp" 560 330 'rgb(40,90,160)' '游戏大厅 登录'
convert "$app/Login/login_bg.bmp" -font "$font" -pointsize 14 -fill white \
  -annotate +80+208 '帐号' -annotate +80+244 '密码' -annotate +172+276 '记住密码' -annotate +292+276 '自动登录' \
  -alpha off "BMP3:$app/Login/login_bg.bmp"
convert -size 120x32 'xc:rgb(250,210,60)' -font "$font" -pointsize 16 -fill 'rgb(40,40,40)' \
  -annotate +8+22 '休闲游戏' -alpha off "BMP3:$app/Login/logo.bmp"
panel "$app/Login/reg_bg.bmp" 440 380 'rgb(235,225,200)' '注册新帐号'
convert "$app/Login/reg_bg.bmp" -font "$font" -pointsize 14 -fill 'rgb(60,40,20)' \
  -annotate +20+58 '地区' -annotate +20+94 '帐号' -annotate +20+124 '密码' -annotate +20+154 '确认密码' \
  -annotate +20+184 '昵称' -annotate +20+214 '性别' -annotate +20+246 '推荐人' -annotate +20+280 '验证码' \
  -alpha off "BMP3:$app/Login/reg_bg.bmp"
panel "$app/Login/box_bg.bmp" 260 150 'rgb(250,244,228)' ''
strip "$app/Login/small_btn.bmp" 22 18 ''
strip "$app/Login/login_btn.bmp" 100 40 '登 录'
strip "$app/Login/register_btn.bmp" 100 30 '注 册'
strip "$app/Login/ok_btn.bmp" 100 30 '确 定'
strip "$app/Login/code_btn.bmp" 100 26 '验证码'
strip "$app/Login/reset_btn.bmp" 100 30 '重 置'

# The scripts of login.vxp, in the ANSI code page.
gbk() { iconv -f UTF-8 -t GBK > "$1"; }
gbk "$src/login/Login.lua" <<'LUA'
LOGIN_MAIN_BG = { Rect = "0,0,560,330", TexFile = "Login\\login_bg.bmp" }
LOGIN_IMAGE = { Rect = "420,6,120,32", TexFile = "Login\\logo.bmp" }
LOGIN_MIN_BTN = { Rect = "508,290,22,18", TexFile = "Login\\small_btn.bmp", TexWidth = 22,
                  Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_CLOSE_BTN = { Rect = "532,290,22,18", TexFile = "Login\\small_btn.bmp", TexWidth = 22,
                    Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_LOGIN_BTN = { Rect = "400,190,100,40", TexFile = "Login\\login_btn.bmp", TexWidth = 100,
                    Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_REISTER_BTN = { Rect = "400,240,100,30", TexFile = "Login\\register_btn.bmp", TexWidth = 100,
                      Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_USERNAME_WND = { Rect = "150,190,200,26" }
LOGIN_PASSWORD_WND = { Rect = "150,226,200,26" }
LOGIN_SAVEPASSWORD = { Rect = "150,262,18,18" }
LOGIN_AUTOLOGIN = { Rect = "270,262,18,18" }
LUA
gbk "$src/login/reg.lua" <<'LUA'
REG_IMG_BK = { Rect = "0,0,440,380", TexFile = "Login\\reg_bg.bmp" }
REG_OK_BTN = { Rect = "90,330,100,30", TexFile = "Login\\register_btn.bmp", TexWidth = 100,
               Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
REG_CLEAR_BTN = { Rect = "250,330,100,30", TexFile = "Login\\reset_btn.bmp", TexWidth = 100,
                  Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
REG_CLOSE_BTN = { Rect = "412,6,22,18", TexFile = "Login\\small_btn.bmp", TexWidth = 22,
                  Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
REG_CHECK_BTN = { Rect = "250,262,100,26", TexFile = "Login\\code_btn.bmp", TexWidth = 100,
                  Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
REG_PRO_WND = { Rect = "100,40,100,26" }
REG_CITY_WND = { Rect = "204,40,110,26" }
REG_COUN_WND = { Rect = "318,40,110,26" }
REG_USERNAME_WND = { Rect = "100,76,200,24" }
REG_PASSWD1_WND = { Rect = "100,106,200,24" }
REG_PASSWD2_WND = { Rect = "100,136,200,24" }
REG_NICKNAME_WND = { Rect = "100,166,200,24" }
REG_SEX = { Rect = "100,196,80,26" }
REG_REC_WND = { Rect = "100,228,200,24" }
REG_CHECK_WND = { Rect = "100,262,140,24" }
REG_SUREINFO_CHECK = { Rect = "100,296,120,20" }
LUA
gbk "$src/login/msgRes.lua" <<'LUA'
BOX_BK_IMG = { Rect = "0,0,260,150", TexFile = "Login\\box_bg.bmp" }
BOX_0K_BTN = { Rect = "80,108,100,30", TexFile = "Login\\ok_btn.bmp", TexWidth = 100,
               Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
BOX_CANCEL_BTN = { Rect = "300,300,1,1", TexFile = "Login\\small_btn.bmp", TexWidth = 22 }
LUA
printf 'Login_Server = { { EnName = "DX", Count = 1, Address1 = "127.0.0.1:%s" } }\n' "$login_port" \
  > "$src/login/server.lua"
gbk "$src/login/ProvinceList.lua" <<'LUA'
PROVINCE_LIST = {
  { NAME = "北京", CODE = "11", CITY = {
      { NAME = "北京市", CODE = "1100", CITY = { { NAME = "东城区", CODE = "110101" } } } } },
  { NAME = "广东", CODE = "44", CITY = {
      { NAME = "广州", CODE = "4401", CITY = { { NAME = "天河区", CODE = "440106" } } } } },
}
LUA
gbk "$src/login/CharList.lua" <<'LUA'
CHARLIST = { "坏蛋", "admin" }
LUA
"$vxpack" create "$app/login.vxp" "$src/login" >/dev/null

# The hall: a lobby that fills its window and writes its account.
printf 'Hall\\Script\\lobby.lua\r\n' > "$src/hall/Hall/Script/GameWnd.ll"
gbk "$src/hall/Hall/Script/lobby.lua" <<'LUA'
l_GameWnd = {}
function l_GameWnd:lf_BeginRender()
  VXEngine.FillRect(0, 0, 1024, 724, 0xFF1E3A5F)
  VXEngine.DrawText('游戏大厅', 40, 20, 40, 0xFFFFD700)
  return true
end
LUA
mkdir -p "$app/hall/Script"
"$vxpack" create "$app/hall/Script/script.vxp" "$src/hall" >/dev/null

printf '[Name]\r\nName=游戏大厅 %%s\r\n[URL]\r\nHttp=\r\n' | iconv -f UTF-8 -t GBK > "$app/local.ini"
printf '[VERSION]\r\nversion=1.0.0\r\n' > "$app/game.ini"
printf '[REG]\r\nIP=127.0.0.1\r\nPORT=%s\r\n' "$register_port" > "$app/update.ini"
