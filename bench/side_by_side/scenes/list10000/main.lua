-- A list of 10,000 rows of mixed Chinese and Latin text, scrolled by a row and selected anew every tick:
-- the rows it shows, a selection bar, a scroll bar and a border, cut to the list's box, as a LÖVE author
-- writes a list.
local tick = 0
local rows = {}
local font
local x, y, w, h = 20, 10, 480, 704
function love.load()
  local file = io.open('/usr/share/fonts/truetype/wqy/wqy-microhei.ttc', 'rb')
  font = love.graphics.newFont(love.filesystem.newFileData(file:read('*a'), 'wqy-microhei.ttc'), 14)
  file:close()
  for i = 1, 10000 do rows[i] = '房间 ' .. i .. '  Room ' .. i .. '  (' .. (i % 4) .. '/4 玩家)' end
end
function love.update()
  tick = tick + 1
end
function love.draw()
  local rowHeight = font:getHeight() + 4
  local top, selected = tick % 9960 + 1, tick % 9960 + 5
  love.graphics.clear(32 / 255, 48 / 255, 64 / 255)
  love.graphics.setColor(1, 1, 1)
  love.graphics.rectangle('fill', x, y, w, h)
  love.graphics.setScissor(x, y, w - 12, h)
  love.graphics.setFont(font)
  for i = top, math.min(#rows, top + math.ceil(h / rowHeight)) do
    local rowY = y + (i - top) * rowHeight
    if i == selected then
      love.graphics.setColor(0.2, 0.6, 1)
      love.graphics.rectangle('fill', x, rowY, w - 12, rowHeight)
      love.graphics.setColor(1, 1, 1)
    else
      love.graphics.setColor(0, 0, 0)
    end
    love.graphics.print(rows[i], x + 4, rowY + 2)
  end
  love.graphics.setScissor()
  local content = #rows * rowHeight
  local thumb = math.max(12, h * h / content)
  local thumbY = y + (h - thumb) * ((top - 1) * rowHeight) / (content - h)
  love.graphics.setColor(0.88, 0.88, 0.88)
  love.graphics.rectangle('fill', x + w - 12, y, 12, h)
  love.graphics.setColor(0.56, 0.56, 0.56)
  love.graphics.rectangle('fill', x + w - 10, thumbY, 8, thumb)
  love.graphics.setColor(0.5, 0.5, 0.5)
  love.graphics.rectangle('line', x + 0.5, y + 0.5, w - 1, h - 1)
end
