-- Every scene's conf.lua in LÖVE: a borderless 1024 x 724 window like the hall's, in the middle of the screen
-- (the hall's stands at the top-left corner; both cover the centre), and a loop at the hall's fixed 40 ms tick (no vertical sync: the tick sets the pace) that ends after
-- VXBENCH_TICKS ticks. Each tick handles events, calls love.update(0.04), clears, calls love.draw and
-- presents, as LÖVE's own loop does.
function love.conf(t)
  t.identity = "vxbench"
  t.window.title = "vxbench"
  t.window.width = 1024
  t.window.height = 724
  t.window.borderless = true
  t.window.vsync = 0
end

function love.run()
  local ticks = tonumber(os.getenv("VXBENCH_TICKS")) or 0
  if love.load then love.load(love.arg.parseGameArguments(arg), arg) end
  local period = 0.04
  local deadline = love.timer.getTime()
  local done = 0
  return function()
    love.event.pump()
    for name, a, b, c, d, e, f in love.event.poll() do
      if name == "quit" then return a or 0 end
      love.handlers[name](a, b, c, d, e, f)
    end
    if love.update then love.update(period) end
    if love.graphics.isActive() then
      love.graphics.origin()
      love.graphics.clear(love.graphics.getBackgroundColor())
      if love.draw then love.draw() end
      love.graphics.present()
    end
    done = done + 1
    if ticks > 0 and done >= ticks then return 0 end
    deadline = deadline + period
    local now = love.timer.getTime()
    if deadline > now then
      love.timer.sleep(deadline - now)
    else
      deadline = now -- late: the next tick is one period from now, never a burst of catch-up ticks
    end
  end
end
