-- The registration dialog's skin. Rows of the form start at y 50, 34 pixels apart.
REG_IMG_BK = { Rect = '0,0,460,470', TexFile = 'res\\reg\\reg_bg.bmp' }
REG_CLOSE_BTN = { Rect = '428,8,24,22', TexFile = 'res\\reg\\btn_close.bmp', TexWidth = 24,
                  Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
REG_OK_BTN = { Rect = '120,424,96,32', TexFile = 'res\\reg\\btn_ok.bmp', TexWidth = 96,
               Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
REG_CLEAR_BTN = { Rect = '244,424,96,32', TexFile = 'res\\reg\\btn_clear.bmp', TexWidth = 96,
                  Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
REG_CHECK_BTN = { Rect = '260,356,70,24', TexFile = 'res\\reg\\btn_check.bmp', TexWidth = 70,
                  Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
REG_USERNAME_WND = { Rect = '130,50,200,24' }
REG_PASSWD1_WND = { Rect = '130,84,200,24' }
REG_PASSWD2_WND = { Rect = '130,118,200,24' }
REG_NICKNAME_WND = { Rect = '130,152,200,24' }
REG_SEX = { Rect = '130,186,200,24' }
REG_PRO_WND = { Rect = '130,220,200,24' }
REG_CITY_WND = { Rect = '130,254,200,24' }
REG_COUN_WND = { Rect = '130,288,200,24' }
REG_REC_WND = { Rect = '130,322,200,24' }
REG_CHECK_WND = { Rect = '130,356,120,24' }
REG_SUREINFO_CHECK = { Rect = '132,392,16,16' }
