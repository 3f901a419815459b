-- 1,000 text labels of mixed Chinese and Latin text in 10 sizes, the whole set moving every tick.
l_GameWnd = {}
local tick = 0
local fonts, texts = {}, {}
local words = {'房间', '大厅', '玩家', '积分', '在线', 'Room', 'Lobby', 'VIP', '欢迎', 'Score'}
function l_GameWnd:lf_InitWindow()
  for s = 1, 10 do fonts[s] = VXEngine.LoadFont('宋体', 10 + s * 2, false) end
  for i = 1, 1000 do
    texts[i] = words[i % 10 + 1] .. ' ' .. i .. ' ' .. words[(i * 7) % 10 + 1]
  end
end
function l_GameWnd:lf_FrameUpdate()
  tick = tick + 1
  return true
end
function l_GameWnd:lf_BeginRender()
  local shift = tick % 20
  for i = 1, 1000 do
    local column, row = (i - 1) % 20, math.floor((i - 1) / 20)
    local colour = 0xFF000000 + ((i * 37) % 200 + 55) * 65536 + ((i * 91) % 200 + 55) * 256 + (i * 53) % 200 + 55
    VXEngine.DrawTextFont(fonts[i % 10 + 1], texts[i], column * 51 + shift, row * 14 + shift, colour)
  end
  return true
end
