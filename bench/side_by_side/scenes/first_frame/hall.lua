-- The window filled with one colour (0x336699), the same frame every tick.
l_GameWnd = {}
function l_GameWnd:lf_BeginRender()
  VXEngine.FillRect(0, 0, 1024, 724, 0xFF336699)
  return true
end
