-- A list widget of 10,000 rows of mixed Chinese and Latin text, scrolled by a row and selected anew every
-- tick.
l_GameWnd = {}
local tick = 0
local list
function l_GameWnd:lf_InitWindow()
  list = VXEngine.CreateList(20, 10, 480, 704, 14)
  for i = 1, 10000 do
    VXEngine.AddItem(list, '·¿¼ä ' .. i .. '  Room ' .. i .. '  (' .. (i % 4) .. '/4 Íæ¼Ò)')
  end
end
function l_GameWnd:lf_FrameUpdate()
  tick = tick + 1
  VXEngine.SetListTop(list, tick % 9960 + 1)
  VXEngine.SetElementValue(list, tick % 9960 + 5)
  return true
end
function l_GameWnd:lf_BeginRender()
  VXEngine.ClearCanvas(0xFF203040)
  return true
end
