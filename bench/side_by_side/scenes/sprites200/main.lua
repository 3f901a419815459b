-- 200 sprites of dot.png, each turned, scaled and tinted on its own, moving every tick.
local dot
local tick = 0
function love.load()
  dot = love.graphics.newImage("dot.png")
end
function love.update()
  tick = tick + 1
end
function love.draw()
  for i = 0, 199 do
    love.graphics.setColor(((i * 37) % 256) / 255, ((i * 91) % 256) / 255, ((i * 53) % 256) / 255, 1)
    local scale = 1 + (i % 4) * 0.5
    love.graphics.draw(dot, (i * 97 + tick) % 1024, (i * 61 + tick) % 724, i * 0.05 + tick * 0.02, scale,
                       scale, 8, 8)
  end
end
