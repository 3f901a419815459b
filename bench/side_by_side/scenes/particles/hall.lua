-- 10 particle systems, each holding 500 live particles, their emitters circling, over the 200 sprites of
-- the sprites200 scene. The description file is written here, field by field, as an effect editor would.
l_GameWnd = {}
local tick = 0
local systems = {}

-- The bits of a float as the 32-bit integer WriteFileInt takes (normal numbers and 0).
local function FloatBits(value)
  if value == 0 then return 0 end
  local sign = 0
  if value < 0 then sign, value = 2147483648, -value end
  local mantissa, exponent = math.frexp(value)  -- value = mantissa * 2^exponent, 0.5 <= mantissa < 1
  return sign + (exponent + 126) * 8388608 + math.floor((mantissa * 2 - 1) * 8388608 + 0.5)
end

local function WriteDescription(path)
  local words = {
    131072,  -- alpha blending
    600,     -- particles a second: more than 500 live ones with a life of 1 s
  }
  local floats = {
    -1,               -- emits endlessly
    1, 1,             -- particle life
    0, 6.2831855,     -- direction, spread: all round
  }
  local file = VXGame.CreateFile(path, 1)
  for _, w in ipairs(words) do VXGame.WriteFileInt(file, w) end
  for _, f in ipairs(floats) do VXGame.WriteFileInt(file, FloatBits(f)) end
  VXGame.WriteFileInt(file, 0)  -- not relative
  local rest = {
    40, 80,                  -- speed
    0, 0, 0, 0, 0, 0,        -- gravity, radial and tangential acceleration
    1, 0.5, 0,               -- size start, end, variation
    0, 2, 0,                 -- spin start, end, variation
    1, 0.6, 0.2, 1,          -- start colour
    1, 0.1, 0, 0,            -- end colour
    0, 0,                    -- colour and alpha variation
  }
  for _, f in ipairs(rest) do VXGame.WriteFileInt(file, FloatBits(f)) end
  VXGame.CloseFile(file)
end

function l_GameWnd:lf_InitWindow()
  dot = VXEngine.CreateSprite('dot.png', 0, 0, 16, 16)
  VXEngine.SetSpriteHotSpot(dot, 8, 8)
  WriteDescription(VXGame.GetAppPath() .. 'spark.psi')
  for i = 1, 10 do
    systems[i] = JMParticle.AddPS('spark.psi', 'dot.png', '0,0,16,16', 8, 8)
    JMParticle.FireAt(systems[i], 100 * i, 362)
  end
end

function l_GameWnd:lf_FrameUpdate()
  tick = tick + 1
  for i = 1, 10 do
    local angle = tick * 0.05 + i
    JMParticle.MoveTo(systems[i], math.floor(100 * i - 30 + 60 * math.cos(angle)),
                      math.floor(362 + 200 * math.sin(angle)), false)
  end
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
