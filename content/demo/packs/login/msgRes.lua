-- The message box's skin (BOX_0K_BTN with the digit zero, as the box asks for it).
BOX_BK_IMG = { Rect = '0,0,320,180', TexFile = 'res\\box\\box_bg.bmp' }
BOX_0K_BTN = { Rect = '70,136,80,28', TexFile = 'res\\box\\btn_ok.bmp', TexWidth = 80,
               Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
BOX_CANCEL_BTN = { Rect = '170,136,80,28', TexFile = 'res\\box\\btn_cancel.bmp', TexWidth = 80,
                   Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
