-- 10 particle systems, each holding 500 live particles, their emitters moving, over the 200 sprites of the
-- sprites200 scene. The description file is written here, field by field, as an effect editor would; the
-- hall's script state has no standard library, so the floats are given as their bits.
l_GameWnd = {}
local tick = 0
local systems = {}

local description = {
  0x00020000,  -- alpha blending
  600,         -- particles a second: more than 500 live ones with a life of 1 s
  0xBF800000,  -- lifetime -1: emits endlessly
  0x3F800000, 0x3F800000,  -- particle life 1 .. 1 s
  0x00000000, 0x40C90FDB,  -- direction 0, spread 2 pi: all round
  0,                       -- not relative
  0x42200000, 0x42A00000,  -- speed 40 .. 80
  0, 0, 0, 0, 0, 0,        -- no gravity, radial or tangential acceleration
  0x3F800000, 0x3F000000, 0,  -- size 1 to 0.5, no variation
  0, 0x40000000, 0,           -- spin 0 to 2, no variation
  0x3F800000, 0x3F19999A, 0x3E4CCCCD, 0x3F800000,  -- start colour 1, 0.6, 0.2, alpha 1
  0x3F800000, 0x3DCCCCCD, 0, 0,                    -- end colour 1, 0.1, 0, alpha 0
  0, 0,                                            -- no colour or alpha variation
}

function l_GameWnd:lf_InitWindow()
  dot = VXEngine.CreateSprite('dot.png', 0, 0, 16, 16)
  VXEngine.SetSpriteHotSpot(dot, 8, 8)
  local file = VXGame.CreateFile(VXGame.GetAppPath() .. 'spark.psi', 1)
  for i = 1, #description do VXGame.WriteFileInt(file, description[i]) end
  VXGame.CloseFile(file)
  for i = 1, 10 do
    systems[i] = JMParticle.AddPS('spark.psi', 'dot.png', '0,0,16,16', 8, 8)
    JMParticle.FireAt(systems[i], 100 * i - 30, 362)
  end
end

-- Each emitter runs up and down a column of its own, 4 pixels a tick.
function l_GameWnd:lf_FrameUpdate()
  tick = tick + 1
  for i = 1, 10 do
    local phase = (tick * 4 + i * 97) % 800
    local y = phase < 400 and phase or 800 - phase
    JMParticle.MoveTo(systems[i], 100 * i - 30, 162 + y, false)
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
