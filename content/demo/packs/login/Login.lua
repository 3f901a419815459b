-- The login dialog's skin: pictures and places (x,y,w,h in the dialog's client pixels).
LOGIN_MAIN_BG = { Rect = '0,0,550,340', TexFile = 'res\\login\\login_bg.bmp' }
LOGIN_IMAGE = { Rect = '14,4,220,30', TexFile = 'res\\login\\login_logo.bmp' }
LOGIN_MIN_BTN = { Rect = '490,8,24,22', TexFile = 'res\\login\\btn_min.bmp', TexWidth = 24,
                  Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_CLOSE_BTN = { Rect = '516,8,24,22', TexFile = 'res\\login\\btn_close.bmp', TexWidth = 24,
                    Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_LOGIN_BTN = { Rect = '150,288,105,34', TexFile = 'res\\login\\btn_login.bmp', TexWidth = 105,
                    Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_REISTER_BTN = { Rect = '265,288,105,34', TexFile = 'res\\login\\btn_register.bmp', TexWidth = 105,
                      Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_USERNAME_WND = { Rect = '150,190,220,24' }
LOGIN_PASSWORD_WND = { Rect = '150,225,220,24' }
LOGIN_SAVEPASSWORD = { Rect = '152,258,16,16' }
LOGIN_AUTOLOGIN = { Rect = '262,258,16,16' }
