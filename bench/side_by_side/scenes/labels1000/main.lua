-- 1,000 text labels of mixed Chinese and Latin text in 10 sizes, the whole set moving every tick. The same
-- CJK font as the hall's, read from the system's font folder.
local tick = 0
local fonts, texts = {}, {}
local words = {'房间', '大厅', '玩家', '积分', '在线', 'Room', 'Lobby', 'VIP', '欢迎', 'Score'}
function love.load()
  local file = io.open('/usr/share/fonts/truetype/wqy/wqy-microhei.ttc', 'rb')
  local data = love.filesystem.newFileData(file:read('*a'), 'wqy-microhei.ttc')
  file:close()
  for s = 1, 10 do fonts[s] = love.graphics.newFont(data, 10 + s * 2) end
  for i = 1, 1000 do
    texts[i] = words[i % 10 + 1] .. ' ' .. i .. ' ' .. words[(i * 7) % 10 + 1]
  end
end
function love.update()
  tick = tick + 1
end
function love.draw()
  local shift = tick % 20
  for i = 1, 1000 do
    local column, row = (i - 1) % 20, math.floor((i - 1) / 20)
    love.graphics.setColor(((i * 37) % 200 + 55) / 255, ((i * 91) % 200 + 55) / 255, ((i * 53) % 200 + 55) / 255, 1)
    love.graphics.setFont(fonts[i % 10 + 1])
    love.graphics.print(texts[i], column * 51 + shift, row * 14 + shift)
  end
end
