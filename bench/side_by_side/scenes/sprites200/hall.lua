-- 200 sprites of dot.png, each turned, scaled and tinted on its own, moving every tick.
l_GameWnd = {}
local tick = 0
function l_GameWnd:lf_InitWindow()
  dot = VXEngine.CreateSprite('dot.png', 0, 0, 16, 16)
  VXEngine.SetSpriteHotSpot(dot, 8, 8)
end
function l_GameWnd:lf_FrameUpdate()
  tick = tick + 1
  return true
end
function l_GameWnd:lf_BeginRender()
  for i = 0, 199 do
    local colour = 0xFF000000 + ((i * 37) % 256) * 65536 + ((i * 91) % 256) * 256 + (i * 53) % 256
    VXEngine.SetSpriteColor(dot, colour)
    VXEngine.DrawSprite(dot, (i * 97 + tick) % 1024, (i * 61 + tick) % 724, i * 0.05 + tick * 0.02,
                        1 + (i % 4) * 0.5, 0)
  end
  return true
end
