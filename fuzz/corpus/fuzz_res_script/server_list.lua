Login_Server = { { EnName = "DX", Count = 2, Address1 = "a:1", Address2 = "b:2" } }
