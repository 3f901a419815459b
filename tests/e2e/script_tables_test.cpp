// The hall's script tables as scripts see them: small packs made here, run by the hallrun program without a
// display, each script a table of cases that prints every case that fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "hall/res/pack_writer.h"
#include "hall/script/test_packs.h"
#include "platform/test_folder.h"
#include "platform/text.h"
#include "tools/hallrun/testing/command_output.h"

namespace {

using platform::testing::TempFolder;

// check(name, got, want) counts a case and prints the ones that fail; same(name, {got...}, {want...})
// compares lists; done() prints the count. Scripts run with the standard libraries (print, pcall, string).
constexpr char kPrelude[] = R"(
  count, failures = 0, 0
  function show(v) return type(v) == 'string' and string.format('%q', v) or tostring(v) end
  function check(name, got, want)
    count = count + 1
    if got ~= want then
      failures = failures + 1
      print('FAIL ' .. name .. ': got ' .. show(got) .. ', want ' .. show(want))
    end
  end
  function same(name, got, want)
    check(name .. ' (count)', #got, #want)
    for i = 1, math.max(#got, #want) do check(name .. ' [' .. i .. ']', got[i], want[i]) end
  end
  function done() print('cases done ' .. count) end
  l_GameWnd = {}
)";

using RunResult = hallrun_testing::CommandOutput;

// Writes the script (UTF-8 here, GBK in the pack as scripts are saved) as the hall's only script and runs it.
RunResult RunScript(const TempFolder& app, const std::string& script, int ticks,
                    std::initializer_list<std::pair<std::string, std::string>> moreEntries = {}) {
  // The list names main.lua while the pack holds the compiled chunk under main.luac. The prelude
  // and the script are joined into one chunk, so check, same, done and the l_GameWnd table exist
  // before the script's first line runs. A test's script therefore adds its handlers to l_GameWnd
  // and must not create the table again.
  std::initializer_list<std::pair<std::string, std::string>> base = {
      {"Hall\\Script\\GameWnd.ll", "Hall\\Script\\main.lua\r\n"},
      {"Hall\\Script\\main.luac", script_testing::CompileChunk(platform::Utf8ToAnsi(kPrelude + script))}};
  // The views given to Add point into strings that live until this function returns, which is
  // after Write, so they stay valid for as long as the writer is used.
  res::PackWriter writer;
  for (const auto& [name, bytes] : base) writer.Add(name, std::string_view(bytes));
  for (const auto& [name, bytes] : moreEntries) writer.Add(name, std::string_view(bytes));
  // A folder that exists already is no error here, so one TempFolder can serve several runs: the
  // pack is written anew and whatever the earlier run saved beside it stays.
  std::filesystem::create_directories(app.path() / "hall/Script");
  // EXPECT and not ASSERT, because a fatal assertion can only return from a void function and this
  // one returns a result.
  EXPECT_TRUE(writer.Write(app.path() / "hall/Script/script.vxp"));

  // The run starts inside the app folder, so the program's "." and the relative paths in scripts,
  // such as 'abc.txt', mean that folder. The single quotes let paths hold spaces but not a single
  // quote. 2>&1 puts the program's error output into the same text, so that a failing expectation
  // can show it.
  const std::string command = "cd '" + app.path().string() +
                              "' && SDL_VIDEODRIVER=dummy '" HALLRUN_PROGRAM
                              "' --headless --stdlib --ticks " +
                              std::to_string(ticks) + " . 2>&1";
  return hallrun_testing::RunForOutput(command);
}

// Three signs are needed together. The exit status shows that the program ended in order, "cases
// done" that the script got as far as done(), since a script that broke off early would print no
// failure either, and the missing "FAIL" that no check differed. The search for "FAIL" covers the
// whole output, so a script must not print that word for another reason.
void ExpectAllCasesPass(const RunResult& run) {
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("cases done"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("FAIL"), std::string::npos) << run.output;
}

// Counts the functions by walking the VXGame table, so adding or removing one means changing the
// 46 here. Pointer is a number and stays out of the count. The other seven tables are only checked
// to be present. One tick is enough, as all the work is done in lf_InitWindow.
TEST(VXGameTableTest, TheFortySixFunctionsInPlace) {
  TempFolder app;
  ExpectAllCasesPass(RunScript(app, R"(
    function l_GameWnd:lf_InitWindow()
      local functions = 0
      for name, value in pairs(VXGame) do
        if type(value) == 'function' then functions = functions + 1 end
      end
      check('functions', functions, 46)
      check('Pointer is an opaque non-zero integer', type(VXGame.Pointer) == 'number' and VXGame.Pointer ~= 0, true)
      for _, t in ipairs({'VXEngine', 'VXXml', 'VXSocket', 'VXPacket', 'JMMusic', 'JMParticle', 'VXGeometry'}) do
        check(t, type(_G[t]), 'table')
      end
      done()
    end)",
                               1));
}

// Prepares files on disk and three entries in the pack, then compares the results of the file,
// text, time, buffer and script functions with fixed values. Several files exist in two forms or
// under another case on purpose, so that the result tells which one was used.
TEST(VXGameTableTest, FilesTextAndTime) {
  TempFolder app;
  app.Write("empty.txt", "");
  app.Write("abc.txt", "abc");
  // The script asks for settings.ini, section game and key NAME, so file, section and key are all
  // matched without regard to case. The quotes around the value are dropped on reading. The 300
  // characters of long exceed the limit of 259 that the script expects back.
  app.Write("Settings.ini", "[Game]\nname = \"quoted\"\nlong=" + std::string(300, 'v') + "\n");
  app.Write("diskonly.lua", "diskonly = 'ran'");
  // The pack holds a dual.lua too, which sets dual to 'pack'. The value left in the global shows
  // which copy ran.
  app.Write("dual.lua", "dual = 'disk'");
  app.Write("disk.ll", "listed_on_disk.lua\n");
  app.Write("crlf.ll", "crlf_one.lua\r\ncrlf_two.lua\r\n");  // as the system's editors save list files
  app.Write("crlf_one.lua", "crlfOne = 'yes'");
  app.Write("crlf_two.lua", "crlfTwo = 'yes'");
  // Opening a pipe for reading normally blocks until a writer comes, and none comes here, so a
  // function that opened it plainly would hang the run. The assertion matters: without the pipe
  // the same checks would meet a missing file, which gives the same results.
  ASSERT_EQ(mkfifo((app.path() / "pipe").c_str(), 0600), 0);
  // Named in disk.ll and nowhere else, so fromDiskList can be set only when the list itself was
  // read from disk.
  app.Write("listed_on_disk.lua", "fromDiskList = 'yes'");
  // Time tables hold year, month, weekday, day, hour, minute, second and millisecond, so the day
  // is the fourth value. GetTimeValue starts with 0 for equal times, 1 when the first is later and
  // 2 when it is earlier, and ends with the difference in seconds, 86400 for a day. Text positions
  // count characters: 2 to 3 of '你好世界' is '好世'. WriteFileString('ab') gives 3 because a closing
  // zero byte is written, so the reader must take 3 bytes before the integer that follows.
  ExpectAllCasesPass(RunScript(app, R"(
    local app = VXGame.GetAppPath()
    function l_GameWnd:lf_InitWindow()
      local md5 = {
        {'', 'd41d8cd98f00b204e9800998ecf8427e'}, {'abc', '900150983cd24fb0d6963f7d28e17f72'},
        {nil, ''}, {123, ''}, {{}, ''},
      }
      for i, c in ipairs(md5) do check('GetMD5 ' .. i, VXGame.GetMD5(c[1]), c[2]) end
      local files = {
        {'empty.txt', 'd41d8cd98f00b204e9800998ecf8427e'}, {'abc.txt', '900150983cd24fb0d6963f7d28e17f72'},
        {'ABC.TXT', '900150983cd24fb0d6963f7d28e17f72'}, {'missing.txt', ''},
      }
      for _, c in ipairs(files) do check('GetFileMD5 ' .. c[1], VXGame.GetFileMD5(app .. c[1]), c[2]) end
      check('GetFileMD5 relative to the current directory', VXGame.GetFileMD5('abc.txt'), files[2][2])
      check('GetFileMD5 nothing', VXGame.GetFileMD5(), '')
      check('GetFileMD5 of a named pipe does not wait', VXGame.GetFileMD5(app .. 'pipe'), '')
      check('CreateFile of a named pipe does not wait', VXGame.CreateFile(app .. 'pipe', 0), -1)
      check('CreateFile of a folder', VXGame.CreateFile(app, 0), -1)
      check('IsExistFile', VXGame.IsExistFile('empty.txt'), true)
      check('IsExistFile any case', VXGame.IsExistFile('EMPTY.txt'), true)
      check('IsExistFile missing', VXGame.IsExistFile('none.txt'), false)
      check('CreateFolder new', VXGame.CreateFolder(app .. 'made'), true)
      check('CreateFolder again', VXGame.CreateFolder(app .. 'made'), false)

      local ini = app .. 'settings.ini'
      check('ReadIniFile', VXGame.ReadIniFile('game', 'NAME', ini), 'quoted')
      check('ReadIniFile limit', #VXGame.ReadIniFile('Game', 'long', ini), 259)
      check('ReadIniFile missing key', VXGame.ReadIniFile('Game', 'none', ini), '')
      check('ReadIniFile missing file', VXGame.ReadIniFile('Game', 'name', app .. 'no.ini'), '')

      local texts = {
        {VXGame.GetStrLen('你好a'), 3}, {VXGame.GetStrLen(''), 0},
        {VXGame.StringSub('abcdef', 2, 4), 'bcd'}, {VXGame.StringSub('你好世界', 2, 3), '好世'},
        {VXGame.StringSub('abcdef', 9, 3), 'abc'}, {VXGame.StringSub('abcdef', 0, 3), ''},
        {VXGame.StringExchange('你好世界', '世界'), '你好**'}, {VXGame.StringExchange('aaa', ''), 'aaa'},
        {VXGame.StringExchange('坏人坏人', '坏'), '*人*人'},
      }
      for i, c in ipairs(texts) do check('text ' .. i, c[1], c[2]) end

      local day1, day2 = {2013, 1, 0, 1, 0, 0, 0, 0}, {2013, 1, 0, 2, 0, 0, 0, 0}
      same('GetTimeValue same', {VXGame.GetTimeValue(day1, day1)}, {0, 0, 0, 0, 0, 0})
      same('GetTimeValue a day later', {VXGame.GetTimeValue(day2, day1)}, {1, 1, 0, 0, 0, 86400})
      same('GetTimeValue a day earlier', {VXGame.GetTimeValue(day1, day2)}, {2, -1, 0, 0, 0, -86400})
      same('AddSysTimeDay month end', {VXGame.AddSysTimeDay({2013, 2, 0, 28, 0, 0, 0, 0}, 1)}, {2013, 3, 1})
      same('AddSysTimeDay leap year', {VXGame.AddSysTimeDay({2012, 2, 0, 28, 0, 0, 0, 0}, 1)}, {2012, 2, 29})
      same('AddSysTimeDay back over the year end', {VXGame.AddSysTimeDay({2014, 1, 0, 1, 0, 0, 0, 0}, -1)}, {2013, 12, 31})
      same('GetNewSystemTime year end', {VXGame.GetNewSystemTime({2013, 12, 2, 31, 23, 59, 59, 500})},
           {2014, 1, 3, 1, 0, 0, 0, 0})

      local out = VXGame.CreateFile(app .. 'data.bin', 1)
      check('WriteFileString', VXGame.WriteFileString(out, 'ab'), 3)
      check('WriteFileInt', VXGame.WriteFileInt(out, -7), 4)
      VXGame.CloseFile(out)
      check('write after close', VXGame.WriteFileInt(out, 1), 0)
      local input = VXGame.CreateFile(app .. 'data.bin', 0)
      check('ReadFileString', VXGame.ReadFileString(input, 3), 'ab\0')
      check('ReadFileInt', VXGame.ReadFileInt(input), -7)
      check('ReadFileInt at the end', VXGame.ReadFileInt(input), 0)
      VXGame.CloseFile(input)
      check('CreateFile missing', VXGame.CreateFile(app .. 'none.bin', 0), -1)
      for _, bad in ipairs({-1, 0, 12345, 'x', 0/0}) do
        check('WriteFileInt ' .. tostring(bad), VXGame.WriteFileInt(bad, 1), 0)
        check('ReadFileString ' .. tostring(bad), VXGame.ReadFileString(bad, 10), '')
      end

      local block = VXGame.AllocBuffer(16)
      check('AllocBuffer', type(block), 'number')
      VXGame.FreeBuffer(block, 16)
      VXGame.FreeBuffer(block, 16)  -- a second free is refused, not a crash
      VXGame.FreeBuffer(123456, 16)
      for _, bad in ipairs({0, -1, 1e300, 0/0}) do check('AllocBuffer ' .. tostring(bad), VXGame.AllocBuffer(bad), nil) end

      check('DoFileScript prefers the pack', VXGame.DoFileScript('dual.lua'), true)
      check('the pack copy ran', dual, 'pack')
      check('DoFileScript from disk', VXGame.DoFileScript('diskonly.lua'), true)
      check('disk script ran', diskonly, 'ran')
      check('DoFileScript missing', VXGame.DoFileScript('missing.lua'), nil)
      check('DoVXPScript', VXGame.DoVXPScript('dual.lua'), true)
      check('DoVXPScript missing', VXGame.DoVXPScript('diskonly.lua'), nil)
      check('DoStringScript', VXGame.DoStringScript('fromString = 5'), 1)
      check('DoStringScript ran', fromString, 5)
      check('DoStringScript error', VXGame.DoStringScript('error("e")'), nil)
      check('DoStringScript syntax', VXGame.DoStringScript('('), nil)
      VXGame.DoPacketScript('listed.ll')
      check('DoPacketScript runs a list from the packs', fromPackList, 'yes')
      VXGame.DoPacketScript('disk.ll')
      check('DoPacketScript runs a list file from disk', fromDiskList, 'yes')
      VXGame.DoPacketScript('crlf.ll')
      check('DoPacketScript list lines ending in CR LF', crlfOne, 'yes')
      check('DoPacketScript last line ending in CR LF', crlfTwo, 'yes')
      done()
    end)",
                               1,
                               {{"dual.lua", "dual = 'pack'"},
                                {"listed.ll", "listed.lua\r\n"},
                                {"listed.lua", "fromPackList = 'yes'"}}));
}

// Runs one script twice in the same folder. The first run finds the width 1024, checks the
// defaults and saves new options; the second finds 800, skips that block and opens its window at
// the saved size. The player checks hold in both runs.
TEST(VXGameTableTest, PlayerAndOptions) {
  TempFolder app;
  // '  -2xyz' is read as -2 and kept in one byte, which gives 256 - 2 = 254. UpdatePlayer without
  // a value leaves Money at 123. The 25 characters of the description are cut to 20, with no half
  // character left at the end. SaveOpation replaces the whole set and does not merge: bBkSound was
  // true and becomes false because the saved table lacks it.
  const std::string script = R"(
    function l_GameWnd:lf_InitWindow()
      local w, h = VXEngine.GetWindowSize()
      print('window ' .. w .. 'X' .. h)
      local player = VXGame.LocalPlayer()
      check('NickName', player.NickName, 'hallrun')
      check('SYLID', player.SYLID, 1)
      VXGame.UpdatePlayer('Money', 123)
      VXGame.UpdatePlayer('Level', '  -2xyz')
      VXGame.UpdatePlayer('SYLID', '99')
      VXGame.UpdatePlayer('Condition', '5')
      VXGame.UpdatePlayer('Description', string.rep('说', 25))
      VXGame.UpdatePlayer('Money')
      player = VXGame.LocalPlayer()
      check('Money', player.Money, 123)
      check('Level in its byte', player.Level, 254)
      check('SYLID is not written', player.SYLID, 1)
      check('Condition is read as BCondition', player.BCondition, 5)
      check('Description cut', player.Description, string.rep('说', 20))

      local options = VXGame.OpationInfo()
      if options.nWidth == 1024 then
        check('WndSize', options.WndSize, '1024X724')
        check('bBkSound', options.bBkSound, true)
        check('UseNet', options.UseNet, true)
        VXGame.SaveOpation({nWidth = 800, nHeight = 600, bGameSound = 1, szPass = 'abcdefghij', nSkin = 3})
        VXGame.SaveOpation('not a table')
        options = VXGame.OpationInfo()
        check('saved WndSize', options.WndSize, '800X600')
        check('szPass keeps seven', options.szPass, 'abcdefg')
        check('a missing field counts false', options.bBkSound, false)
        check('bGameSound', options.bGameSound, true)
        check('nSkin', options.nSkin, 3)
      end
      done()
    end)";
  ExpectAllCasesPass(RunScript(app, script, 1));
  // Must use the same folder and come after the first run, since it depends on the options saved
  // there.
  const RunResult second = RunScript(app, script, 1);
  ExpectAllCasesPass(second);
  // This also proves that the first run entered its options block: had the block been skipped,
  // nothing would have been saved and the window would not have this size.
  EXPECT_NE(second.output.find("window 800X600"), std::string::npos)
      << "the next start opens at the saved size\n"
      << second.output;
}

// lf_InitWindow sends message 7, and the handler answers it by sending CODE. Only 7 is answered,
// so a code that comes back to the handler starts no endless exchange. Both codes end the run, but
// only 1 is seen by the script first. The scripts never call done(), so the output is examined
// directly here.
TEST(VXGameTableTest, MainMessageCodesReachTheMainLoop) {
  TempFolder app;
  const std::string script = R"(
    frames = 0
    function l_GameWnd:lf_InitWindow() VXGame.MainMessage(0, 7, 1, 2, 'hello') end
    function l_GameWnd:lf_SystemMessage(p1, p2, p3, p4, text)
      print('message ' .. p1 .. ' ' .. p2 .. ' ' .. p3 .. ' ' .. p4 .. ' [' .. text .. ']')
      if p2 == 7 then VXGame.MainMessage(0, CODE, 0, 0, '') end
      return true
    end
    function l_GameWnd:lf_FrameUpdate()
      frames = frames + 1
      if frames == 100 then print('still running') end
      return true
    end)";
  // The second value tells whether the script's handler is expected to see the code before the run
  // ends.
  for (const auto& [code, seen] : {std::pair{"1", true}, std::pair{"3", false}}) {
    // The script text begins with a line break, which keeps the assignment in front of it on a
    // line of its own. 200 ticks reach well past frame 100, so a run that ignored the code would
    // print "still running".
    const RunResult run = RunScript(app, "CODE = " + std::string(code) + script, 200);
    // Status 0 is required for both codes: the message asks for an orderly end, not a failure.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("message 0 7 1 2 [hello]"), std::string::npos) << run.output;
    // Compares found with expected, so one line covers both cases: "message 0 1 0 0 []" must
    // appear, "message 0 3 0 0 []" must not.
    EXPECT_EQ(run.output.find("message 0 " + std::string(code) + " 0 0 []") != std::string::npos, seen)
        << code << ": " << run.output;
    EXPECT_EQ(run.output.find("still running"), std::string::npos) << code << " ends the run: " << run.output;
  }
}

// Every function of the tables given nothing, nil, the wrong type, NaN, huge numbers or an over-long string:
// the failure result, never a script error, and the hall runs on.
TEST(ScriptTablesTest, BadInputNeverEndsTheHall) {
  TempFolder app;
  // The functions are found by walking the tables, so a new one is tested without a change here;
  // one that opens a program or a dialog, or waits, belongs in skip. unpack(args, 1, 8) passes
  // eight values each time, with nil for those a row lacks. pcall turns a script error into a
  // failed case that names the function and the row. Sleep is called separately with a negative
  // number and NaN, which must not stall the run. done() waits for the third frame, so the hall
  // has to keep running after all the calls.
  ExpectAllCasesPass(RunScript(app, R"(
    local skip = {OpenURL = true, OpenEXE = true, WaitEXE = true, RegisterHomeEvent = true,
                  OpenFileDialog = true, SaveFileDialog = true, Sleep = true}
    local bad = {{}, {nil}, {{}}, {0/0}, {1e300}, {-1e300}, {string.rep('x', 70000)}, {true, false},
                 {-1, -1, -1, -1, -1, -1, -1, -1}, {0/0, 0/0, 0/0, 0/0, 0/0, 0/0, 0/0, 0/0}}
    frames = 0
    function l_GameWnd:lf_InitWindow()
      for _, t in ipairs({'VXGame', 'VXXml', 'JMMusic', 'JMParticle', 'VXGeometry'}) do
        for name, f in pairs(_G[t]) do
          if type(f) == 'function' and not skip[name] then
            for i, args in ipairs(bad) do
              local ok, err = pcall(f, unpack(args, 1, 8))
              check(t .. '.' .. name .. ' input ' .. i, ok, true)
            end
          end
        end
      end
      VXGame.Sleep(-5)
      VXGame.Sleep(0/0)
    end
    function l_GameWnd:lf_FrameUpdate()
      frames = frames + 1
      if frames == 3 then done() end
      return true
    end)",
                               4));
}

// Builds a sound, a particle description and a picture byte by byte, so that the test needs no
// data files, then runs the media, geometry and XML functions on them for 22 ticks and collects a
// screenshot taken at frame 20.
TEST(MediaTablesTest, MusicParticlesGeometryAndXml) {
  TempFolder app;
  std::string wav = "RIFF";
  // Appends the lowest byte first, as WAV files store numbers: put(1600, 4) adds 40 06 00 00 in
  // hexadecimal.
  const auto put = [&wav](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<char>(value >> (8 * i)));
  };
  // The RIFF size leaves out its own first 8 bytes: the file has 44 bytes of header and 1600 of
  // samples, 1644 in all, so 1636 is written.
  put(36 + 1600, 4);
  wav += "WAVEfmt ";
  // The format fields in their fixed order: chunk length 16, PCM, one channel, 8000 samples a
  // second, 16000 bytes a second, 2 bytes a sample frame, 16 bits. They depend on each other: 8000
  // x 2 = 16000. The 1600 bytes of data last a tenth of a second.
  for (const auto& [value, bytes] :
       {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {8000u, 4}, {16000u, 4}, {2u, 2}, {16u, 2}})
    put(value, bytes);
  wav += "data";
  put(1600, 4);
  wav += std::string(1600, '\x10');
  app.Write("tone.wav", wav);
  // Starts as zeros, so a field not set below is 0.
  std::string description(128, '\0');
  // memcpy writes the float's bytes without treating the string as an array of floats. Nothing
  // checks the offset, which must leave 4 bytes before the end at 128.
  const auto putAt = [&description](std::size_t at, float value) {
    std::memcpy(description.data() + at, &value, 4);
  };
  // Sets one byte only and leaves its neighbours 0, so a value above 127 would not fit a signed
  // char.
  description[4] = 100;  // amount
  putAt(8, -1.0f);
  putAt(12, 1.0f);
  putAt(16, 2.0f);
  putAt(36, 50.0f);
  putAt(40, 80.0f);  // speed up to 80
  putAt(24, 6.2f);   // spread all round
  putAt(64, 2.0f);   // size from 2
  putAt(68, 0.5f);   // to 0.5
  for (const auto& [at, value] : {std::pair{88, 1.0f},
                                  {92, 0.8f},
                                  {96, 0.2f},
                                  {100, 1.0f},
                                  {104, 1.0f},
                                  {108, 0.0f},
                                  {112, 0.0f},
                                  {116, 0.0f}}) {
    putAt(static_cast<std::size_t>(at), value);
  }
  // An 8 x 8 white spark (24-bit BMP).
  std::string spark = "BM";
  const auto put32 = [&spark](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) spark.push_back(static_cast<char>(value >> (8 * i)));
  };
  // The file size: 14 bytes of file header, 40 of picture header and 8 x 8 x 3 = 192 of pixels,
  // 246 in all. The 54 written two lines below is where the pixels start.
  put32(54 + 8 * 8 * 3);
  put32(0);
  put32(54);
  put32(40);
  put32(8);
  put32(8);
  // Two 16-bit fields in one number: 1 plane in the low half, 24 bits a pixel in the high half.
  // The shift binds tighter than the or.
  put32(1 | 24 << 16);
  for (int i = 0; i < 6; ++i) put32(0);
  // BMP rows are padded to a multiple of 4 bytes. A row here is 8 x 3 = 24 bytes and needs no
  // padding; another width might.
  spark += std::string(8 * 8 * 3, '\xFF');
  // The missing sound uses up no number, so the one after Clear is 4. ps is fired at (10, -3) and
  // moved by (5, 5) to (15, 2). never is not fired and is gone by frame 2; (0, 0) is what an
  // unknown number gives. art is fired at the middle of the 200 x 100 screenshot so that its
  // sparks show. The line from (5.9, 0.9) meets the x axis only once it is cut to (5, 0). The
  // attribute i="2" makes the row t[2].
  ExpectAllCasesPass(RunScript(app, R"(
    frames = 0
    function l_GameWnd:lf_InitWindow()
      local tone = VXGame.GetAppPath() .. 'tone.wav'
      check('Create', JMMusic.Create(tone), 2)
      check('Create again', JMMusic.Create(tone), 3)
      check('Create missing', JMMusic.Create('missing.wav'), nil)
      JMMusic.Play(2)
      check('IsPlaying', JMMusic.IsPlaying(2), true)
      JMMusic.Clear()
      check('Clear keeps the numbering', JMMusic.Create(tone), 4)

      ps = JMParticle.AddPS('Hall\\spark.psi', 'spark.bmp', '0,0,8,8', 4, 4)
      check('AddPS', ps, 1)
      check('AddPS without files', JMParticle.AddPS(nil, nil, '0,0,1,1', 0, 0), -1)
      check('AddPS of a missing description', JMParticle.AddPS('none.psi', 'spark.bmp', '0,0,1,1', 0, 0), -1)
      JMParticle.FireAt(ps, 10, -3)
      art = JMParticle.AddPS('Hall\\spark.psi', 'spark.bmp', '0,0,8,8', 4, 4)
      JMParticle.FireAt(art, 100, 50)
      same('GetVecLocation', {JMParticle.GetVecLocation(ps)}, {10, -3})
      same('GetVecLocation unknown', {JMParticle.GetVecLocation(77)}, {0, 0})
      JMParticle.SetAmount(ps, 200)
      JMParticle.SetLifetime(ps, 0/0)  -- refused: the system keeps its setting
      JMParticle.Move(ps, 5, 5)
      same('after Move', {JMParticle.GetVecLocation(ps)}, {15, 2})
      never = JMParticle.AddPS('Hall\\spark.psi', 'spark.bmp', '0,0,8,8', 4, 4)

      check('Intersect', VXGeometry.Intersect(0, 0, 10, 10, 0, 10, 10, 0), true)
      check('Intersect apart', VXGeometry.Intersect(0, 0, 1, 1, 2, 2, 3, 3), false)
      same('LineInterPoint', {VXGeometry.LineInterPoint(0, 0, 10, 10, 0, 10, 10, 0)}, {5, 5})
      same('LineInterPoint parallel', {VXGeometry.LineInterPoint(0, 0, 10, 0, 0, 1, 10, 1)}, {0})
      check('coordinates are cut towards zero', VXGeometry.Intersect(0, 0, 10, 0, 5.9, 0.9, 5.9, 5), true)

      local t = VXXml.XML2LuaTable('<r><a>1</a><row i="2"><b>x</b></row></r>')
      check('XML a', t.a, '1')
      check('XML nested', t[2].b, 'x')
      check('XML malformed', VXXml.XML2LuaTable('<r>'), '<r>')
    end
    function l_GameWnd:lf_FrameUpdate()
      frames = frames + 1
      if frames == 2 then
        same('a system not fired is gone', {JMParticle.GetVecLocation(never)}, {0, 0})
        same('a fired system lives on', {JMParticle.GetVecLocation(ps)}, {15, 2})
      end
      if frames == 20 then
        shot = VXGame.InterctBitMap('particles', 0, 0, 200, 100)
        print('screenshot [' .. shot .. ']')
        done()
      end
      return true
    end
    function l_GameWnd:lf_BeginRender()
      VXEngine.FillRect(0, 0, 1024, 724, 0xFF102040)
      return true
    end)",
                               22, {{"Hall\\spark.psi", description}, {"spark.bmp", spark}}));
  // The screenshot of the particles over the frame, kept beside the build to look at.
  std::filesystem::path shot;
  // Keeps the last entry met, in no set order, so the folder should hold just the one screenshot.
  for (const auto& entry : std::filesystem::directory_iterator(app.path() / "screen")) shot = entry.path();
  // Stops here when the folder is empty, as there would be nothing to copy.
  ASSERT_FALSE(shot.empty());
  EXPECT_TRUE(platform::EndsWithNoCase(shot.filename().string(), " particles.jpg")) << shot;
  // Without overwrite_existing the copy would throw when a picture from an earlier run is there.
  std::filesystem::copy_file(shot, VX_BINARY_DIR "/hall_particles_screenshot.jpg",
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
