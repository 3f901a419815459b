-- The demo lobby: the player's nickname, money and head picture, the hall server's rooms in a scrolling list,
-- a chat pane with wrapped text and an input line, background music, click sounds and sparks.
-- Written for the hall's script state: VXEngine, VXSocket and VXPacket always; VXGame, JMMusic, JMParticle and
-- the engine's fonts where the hall has them (each use checks first, so the lobby runs on every build).

l_GameWnd = {}

local W, H = 1024, 724
local ROOM_LIST_REQUEST, ROOM_LIST, CHAT_SEND, CHAT_MESSAGE = 1000, 1001, 1010, 1011
local PICTURE_REQUEST, PICTURE = 2000, 2001
local WHEEL = 0x020A

local ui = {}
local player = { nick = '游客', money = 0, id = 0 }
local rooms, roomTop, roomSelected = {}, 1, 0
local ROOM_ROWS, ROOM_ROW_H = 12, 36
local ROOM_PANE = { x = 30, y = 150, w = 330, h = 12 * 36 }
local chat = {}
local CHAT = { x = 390, y = 150, w = 604, h = 432 }
local ticks, roomsAsked, pictureAsked = 0, -100, -100
local headName, headImage, headShown = nil, nil, false
local background, music, fountain, font, fontSmall

-- The player record, as the login filled it.
local function ReadPlayer()
  if not (VXGame and VXGame.LocalPlayer) then return end
  local record = VXGame.LocalPlayer()
  if not record then return end
  if record.NickName and record.NickName ~= '' then player.nick = record.NickName end
  player.money = record.Money or 0
  player.id = record.SYLID or 0
end

local function Click()
  if not (JMMusic and VXGame and VXGame.GetAppPath) then return end
  local id = JMMusic.Create(VXGame.GetAppPath() .. 'hall\\sound\\click.wav')
  if id then JMMusic.Play(id) end
end

local function Sparks(x, y)
  if fountain and JMParticle then JMParticle.FireAt(fountain, x, y) end
end

local SYSTEM = '系统'

local function AddChat(who, text, mine)
  chat[#chat + 1] = { who = who, text = text, mine = mine, system = who == SYSTEM }
  if #chat > 200 then
    local kept = {}
    for i = #chat - 149, #chat do kept[#kept + 1] = chat[i] end
    chat = kept
  end
end

local function SendChat()
  local text = VXEngine.GetElementText(ui.input)
  if text == nil or text == '' then return end
  -- A WCHAR field of as many units as the text has bytes: never fewer than its characters, zero-filled after.
  VXSocket.SendHall(CHAT_SEND, 0, { { T = 'WCHAR', L = #text, V = text } })
  VXEngine.SetElementText(ui.input, '')
  Click()
end

local function AskForRooms()
  VXSocket.SendHall(ROOM_LIST_REQUEST, 0, {})
  roomsAsked = ticks
end

local function AskForHead()
  local packet = VXPacket.New(PICTURE_REQUEST, 0)
  if packet == nil or packet == 0 then return end
  VXPacket.Write(packet, VXPacket.ACHAR, #headName, headName)
  VXSocket.TCPSend(VXSocket.SOCKET_PIC, packet)
  VXPacket.Delete(packet)
  pictureAsked = ticks
end

local function ScrollRooms(rows)
  local last = #rooms - ROOM_ROWS + 1
  if last < 1 then last = 1 end
  roomTop = roomTop + rows
  if roomTop > last then roomTop = last end
  if roomTop < 1 then roomTop = 1 end
end

function l_GameWnd:lf_InitWindow()
  ReadPlayer()
  headName = 'head' .. (player.id % 3 + 1) .. '.png'
  background = VXEngine.LoadImage('Hall\\Image\\lobby_bg.png')
  headImage = VXEngine.LoadImage('Hall\\Image\\head0.png')
  if VXEngine.LoadFont then
    font = VXEngine.LoadFont('', 16, false)
    fontSmall = VXEngine.LoadFont('', 14, false)
  end
  VXEngine.SetDragArea(0, 0, W, 100)

  ui.refresh = VXEngine.CreateButton(30, 600, 150, 40, '刷新房间')
  ui.enter = VXEngine.CreateButton(210, 600, 150, 40, '进入房间')
  ui.input = VXEngine.CreateEdit(390, 604, 480, 34, 18)
  ui.send = VXEngine.CreateButton(884, 600, 110, 40, '发送')
  ui.relogin = VXEngine.CreateButton(780, 30, 100, 36, '换帐号')
  ui.quit = VXEngine.CreateButton(894, 30, 100, 36, '退出')
  local buttons = { ui.refresh, ui.enter, ui.send, ui.relogin, ui.quit }
  for i = 1, #buttons do
    VXEngine.SetElementImage(buttons[i], 'Hall\\Image\\button.png')
    VXEngine.SetElementColor(buttons[i], 0xFFFFFFFF, 0x00000000)
  end
  VXEngine.SetEditLimit(ui.input, 60)

  if JMMusic and VXGame and VXGame.GetAppPath then
    music = JMMusic.Create(VXGame.GetAppPath() .. 'hall\\sound\\bgm.wav')
    if music then JMMusic.LoopPlay(music) end
  end
  if JMParticle then
    fountain = JMParticle.AddPS('Hall\\Image\\spark.psi', 'Hall\\Image\\spark.png', '0,0,32,32', 16, 16)
    if fountain == -1 then fountain = nil end
    Sparks(512, 700)
  end
  AddChat(SYSTEM, '欢迎 ' .. player.nick .. ' 来到游戏大厅！在下面输入文字，按回车或“发送”和大家聊天。', false)
end

function l_GameWnd:lf_GUIEvent(code, sender, other)
  if code == VXEngine.GUI_CLICKED then
    if sender == ui.send then
      SendChat()
    elseif sender == ui.refresh then
      Click()
      AskForRooms()
    elseif sender == ui.enter then
      Click()
      if roomSelected > 0 then
        AddChat(SYSTEM, '你进入了“' .. rooms[roomSelected].name .. '”，本演示没有牌桌，欢迎继续聊天。', false)
        Sparks(ROOM_PANE.x + ROOM_PANE.w / 2, ROOM_PANE.y + 40)
      else
        AddChat(SYSTEM, '请先在左边的房间列表里选一个房间。', false)
      end
    elseif sender == ui.relogin and VXGame and VXGame.MainMessage then
      VXGame.MainMessage(1, 3, 0, 0, '')
    elseif sender == ui.quit and VXGame and VXGame.MainMessage then
      VXGame.MainMessage(1, 1, 0, 0, '')
    end
    return true
  end
  if code == VXEngine.GUI_TEXT_ENTER and sender == ui.input then
    SendChat()
    return true
  end
  return false
end

-- The row under a height inside the list, without the math library (the hall's state may have none).
local function RowAt(dy)
  local row = 0
  while dy >= ROOM_ROW_H do
    dy = dy - ROOM_ROW_H
    row = row + 1
  end
  return row
end

function l_GameWnd:lf_MouseEvent(code, x, y, turn)
  local inside = x >= ROOM_PANE.x and x < ROOM_PANE.x + ROOM_PANE.w and y >= ROOM_PANE.y and
                     y < ROOM_PANE.y + ROOM_PANE.h
  if code == WHEEL and inside then
    if turn > 0 then ScrollRooms(-3) else ScrollRooms(3) end
    return true
  end
  if code == 0x0201 and inside then
    local row = roomTop + RowAt(y - ROOM_PANE.y)
    if rooms[row] then
      roomSelected = row
      Click()
    end
    return true
  end
  if code == 0x0201 then Sparks(x, y) end
  return false
end

function l_GameWnd:lf_PacketMessage(command, packet)
  if command == ROOM_LIST then
    local count = VXPacket.Read(packet, VXPacket.UINT16, 0) or 0
    rooms = {}
    for i = 1, count do
      local id = VXPacket.Read(packet, VXPacket.UINT16, 0)
      local name = VXPacket.Read(packet, VXPacket.WCHAR, 16)
      rooms[i] = { id = id, name = name, players = (id * 37) % 120 + 3 }
    end
    ScrollRooms(0)
    return true
  elseif command == CHAT_MESSAGE then
    local id = VXPacket.Read(packet, VXPacket.INT32, 0)
    local nick = VXPacket.Read(packet, VXPacket.WCHAR, 13)
    local units = VXPacket.Read(packet, VXPacket.UINT16, 0) or 0
    local text = VXPacket.Read(packet, VXPacket.WCHAR, units + 1)
    AddChat(nick, text, id == player.id)
    if id ~= player.id then Click() end
    return true
  elseif command == PICTURE then
    local status = VXPacket.Read(packet, VXPacket.UINT16, 0)
    VXPacket.Read(packet, VXPacket.ACHAR, 64)
    local length = VXPacket.Read(packet, VXPacket.INT32, 0) or 0
    -- Saved under the name asked for: the reply's slot holds the name and its zero padding.
    if status == 0 and VXSocket.SaveToFile(0, headName, length, packet) then
      local image = VXEngine.LoadImage('DownLoad\\Head\\' .. headName)
      if image then
        headImage = image
        headShown = true
      end
    end
    return true
  end
  return false
end

function l_GameWnd:lf_FrameUpdate()
  ticks = ticks + 1
  -- Asked again until answered: the first ask may come before the server has identified the connection.
  if #rooms == 0 and ticks - roomsAsked >= 25 then AskForRooms() end
  if not headShown and ticks - pictureAsked >= 25 then AskForHead() end
  if fountain and ticks % 150 == 0 then Sparks(200 + (ticks / 150 % 4) * 200, 700) end
  return true
end

local function Text(text, x, y, size, colour)
  VXEngine.DrawText(text, x, y, size, colour)
end

-- A message wrapped into the pane's width where the engine lays text out; one line otherwise.
local function ChatLine(entry, y)
  local who = entry.who .. '：'
  -- Names: one's own in gold, other players' in light blue, the lobby's own notes in grey.
  local colour = entry.mine and 0xFFFFE08A or (entry.system and 0xFF8FA8C8 or 0xFF9FD3FF)
  if font and VXEngine.DrawTextBox then
    local used = VXEngine.DrawTextBox(fontSmall, who, CHAT.x + 14, y, 120, VXEngine.ALIGN_LEFT, colour) or 18
    local height = VXEngine.DrawTextBox(font, entry.text, CHAT.x + 14, y + used, CHAT.w - 28,
                                        VXEngine.ALIGN_LEFT, 0xFFFFFFFF) or 20
    return used + height + 8
  end
  Text(who .. entry.text, CHAT.x + 14, y, 16, colour)
  return 26
end

local function ChatHeight(entry)
  if font and VXEngine.MeasureTextBox then
    local _, whoHeight = VXEngine.MeasureTextBox(fontSmall, entry.who, 120)
    local _, height = VXEngine.MeasureTextBox(font, entry.text, CHAT.w - 28)
    return (whoHeight or 18) + (height or 20) + 8
  end
  return 26
end

function l_GameWnd:lf_BeginRender()
  if background then VXEngine.DrawImage(background, 0, 0) else VXEngine.FillRect(0, 0, W, H, 0xFF1E3A5F) end
  -- The top bar: head picture, nickname, money.
  VXEngine.FillRect(0, 0, W, 100, 0xCC0F2540)
  if headImage then VXEngine.DrawImageRect(headImage, 0, 0, 64, 64, 24, 18, 64, 64) end
  Text(player.nick, 104, 22, 26, 0xFFFFD700)
  Text('金币：' .. player.money, 104, 60, 18, 0xFFCCDDEE)
  Text('游戏大厅', 440, 28, 36, 0xFFFFFFFF)

  -- The room list: the rows that fit, from roomTop, and a scroll bar.
  VXEngine.FillRect(ROOM_PANE.x - 6, ROOM_PANE.y - 40, ROOM_PANE.w + 12, ROOM_PANE.h + 46, 0xAA0B1A2C)
  Text('房间列表', ROOM_PANE.x, ROOM_PANE.y - 32, 20, 0xFFFFFFFF)
  if #rooms == 0 then Text('正在获取房间……', ROOM_PANE.x + 10, ROOM_PANE.y + 10, 18, 0xFFB0C4DE) end
  for row = 0, ROOM_ROWS - 1 do
    local room = rooms[roomTop + row]
    if room then
      local y = ROOM_PANE.y + row * ROOM_ROW_H
      local colour = (roomTop + row == roomSelected) and 0xFF3A86D8 or ((row % 2 == 0) and 0xFF1F446C or 0xFF19395B)
      VXEngine.FillRect(ROOM_PANE.x, y, ROOM_PANE.w - 14, ROOM_ROW_H - 2, colour)
      Text(room.name, ROOM_PANE.x + 12, y + 8, 18, 0xFFFFFFFF)
      Text(room.players .. ' 人', ROOM_PANE.x + 240, y + 9, 16, 0xFFB0C4DE)
    end
  end
  if #rooms > ROOM_ROWS then
    local barH = ROOM_PANE.h * ROOM_ROWS / #rooms
    local barY = ROOM_PANE.y + (ROOM_PANE.h - barH) * (roomTop - 1) / (#rooms - ROOM_ROWS)
    VXEngine.FillRect(ROOM_PANE.x + ROOM_PANE.w - 10, ROOM_PANE.y, 8, ROOM_PANE.h, 0xFF0B1A2C)
    VXEngine.FillRect(ROOM_PANE.x + ROOM_PANE.w - 10, barY, 8, barH, 0xFF7FB2E5)
  end

  -- The chat pane: the newest messages that fit, from the bottom up.
  VXEngine.FillRect(CHAT.x - 6, CHAT.y - 40, CHAT.w + 12, CHAT.h + 46, 0xAA0B1A2C)
  Text('聊天', CHAT.x, CHAT.y - 32, 20, 0xFFFFFFFF)
  VXEngine.FillRect(CHAT.x, CHAT.y, CHAT.w, CHAT.h, 0xFF10233A)
  local first, used = #chat + 1, 0
  while first > 1 and used + ChatHeight(chat[first - 1]) <= CHAT.h - 8 do
    first = first - 1
    used = used + ChatHeight(chat[first])
  end
  local y = CHAT.y + 6
  for i = first, #chat do y = y + ChatLine(chat[i], y) end

  Text('右键点托盘图标可返回登录或退出游戏', 30, 680, 14, 0xFF8FA8C8)
  return true
end

function l_GameWnd:lf_EndRender()
  return true
end
