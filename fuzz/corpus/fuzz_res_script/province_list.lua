PROVINCE_LIST = { { NAME = "x", CODE = "1", CITY = { { NAME = "y", CODE = "2" } } } }
BOX_BK_IMG = { Rect = "0,0,10,10" }
