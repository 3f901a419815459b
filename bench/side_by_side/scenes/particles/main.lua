-- 10 particle systems, each holding 500 live particles, their emitters moving, over the 200 sprites of the
-- sprites200 scene: the hall's scene with LÖVE's ParticleSystem.
local dot
local tick = 0
local systems = {}
function love.load()
  dot = love.graphics.newImage("dot.png")
  for i = 1, 10 do
    local ps = love.graphics.newParticleSystem(dot, 500)
    ps:setEmissionRate(600)
    ps:setEmitterLifetime(-1)
    ps:setParticleLifetime(1, 1)
    ps:setDirection(-math.pi / 2)
    ps:setSpread(6.2831855)
    ps:setSpeed(40, 80)
    ps:setSizes(1, 0.5)
    ps:setSpin(0, 2)
    ps:setColors(1, 0.6, 0.2, 1, 1, 0.1, 0, 0)
    ps:setPosition(100 * i - 30, 362)
    ps:start()
    systems[i] = ps
  end
end
function love.update(dt)
  tick = tick + 1
  for i = 1, 10 do
    local phase = (tick * 4 + i * 97) % 800
    local y = phase < 400 and phase or 800 - phase
    systems[i]:moveTo(100 * i - 30, 162 + y)
    systems[i]:update(dt)
  end
end
function love.draw()
  for i = 0, 199 do
    love.graphics.setColor(((i * 37) % 256) / 255, ((i * 91) % 256) / 255, ((i * 53) % 256) / 255, 1)
    local scale = 1 + (i % 4) * 0.5
    love.graphics.draw(dot, (i * 97 + tick) % 1024, (i * 61 + tick) % 724, i * 0.05 + tick * 0.02, scale,
                       scale, 8, 8)
  end
  love.graphics.setColor(1, 1, 1, 1)
  for i = 1, 10 do love.graphics.draw(systems[i]) end
end
