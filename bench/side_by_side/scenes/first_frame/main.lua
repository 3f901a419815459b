-- The window filled with one colour (0x336699), the same frame every tick.
function love.load()
  love.graphics.setBackgroundColor(0x33 / 255, 0x66 / 255, 0x99 / 255)
end
function love.draw() end
