// The updater's whole run on the headless window kit, with the real download library, against Debian's
// lighttpd serving a release folder (and the scripted fault server for the faults).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "libs/httpkernel/testing/fault_server.h"
#include "libs/httpkernel/testing/web_server.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/signature.h"
#include "platform/test_bmp.h"
#include "platform/test_folder.h"
#include "platform/text.h"
#include "ui/test_driver.h"
#include "update/testing/one_newer_pack.h"
#include "update/update_app.h"
#include "update/update_dlg.h"
#include "update_test_key.h"

namespace fs = std::filesystem;
using httpkernel::testing::FaultConnection;
using httpkernel::testing::FaultServer;
using httpkernel::testing::Request;
using httpkernel::testing::WebServer;
using platform::testing::TempFolder;

namespace {

// The window tests tell bar from background by exact pixel colour, so these two must stay
// different.
constexpr ui::Colour kBackground{200, 220, 240};
constexpr ui::Colour kBar{40, 160, 60};

std::string Ansi(const char* utf8) {
  return platform::Utf8ToAnsi(utf8);
}

// Spelled with a backslash as the updater names them. Both prefixes, hall and game, have four
// letters; the constructor below relies on that when it cuts at fixed positions.
const char* const kPackFolders[] = {"hall\\script", "hall\\image",  "hall\\ui",    "hall\\sound",
                                    "hall\\prop",   "game\\script", "game\\image", "game\\ui"};

// An installation: settings pointing at a server, the updater's pictures, a hall that notes its start, and
// every hall pack recorded at version 1.0.0.
struct Installation {
  TempFolder folder;
  // Initialised from folder, so it has to stay declared after it.
  fs::path hallStarted = folder.path() / "hall-started";

  // Sets the application folder through a free function, so the dialog created afterwards finds
  // this installation without being handed it. Construct it before the Runner.
  explicit Installation(const std::string& serverAddress) {
    platform::SetAppFolder(folder.path());
    folder.Write("update.ini", "[ServerDX]\r\nAddress0=" + serverAddress + "\r\n");
    // The value of down is the page that the fault tests expect to see in pagesOpened.
    folder.Write("local.ini", "[Name]\r\nName=vxhall\r\n[URL]\r\nHttp=\r\ndown=http://127.0.0.1:9/down\r\n");
    folder.Write(
        "res/Image/img_updatebk.bmp",
        platform::testing::SolidBmpFile(550, 286, kBackground.red, kBackground.green, kBackground.blue));
    folder.Write("res/Image/Loading.bmp",
                 platform::testing::SolidBmpFile(500, 8, kBar.red, kBar.green, kBar.blue));
    const fs::path hall =
        folder.Write("vxhall", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + hallStarted.string() + "'\n");
    fs::permissions(hall, fs::perms::owner_all);
    for (const char* pack : kPackFolders) {
      std::string path = pack;
      std::replace(path.begin(), path.end(), '\\', '/');
      // Position 4 is the separator: hall\script becomes hall_script, the key that ver.lua uses
      // for the pack.
      const std::string key = std::string(pack).replace(4, 1, "_");
      folder.Write(path + "/game.ini", "[VERSION]\r\nversion=1.0.0\r\ngame=" + key + "\r\n");
      // The part from position 5 also names the pack file: hall/script gives
      // hall/script/script.vxp with the text "old hall_script", which shows later whether the pack
      // was replaced.
      folder.Write(path + "/" + path.substr(5) + ".vxp", "old " + key);
    }
  }

  std::string Read(const std::string& relative) const { return TempFolder::Read(folder.path() / relative); }
  std::string Setting(const std::string& file, const char* section, const std::string& key) const {
    return platform::ProfileReadString(folder.path() / file, section, key, "", 200);
  }
  // The hall's arguments once it started ("" when it did not within a short guard).
  std::string HallArguments() const {
    // Waits up to 300 times 10 ms, about three seconds. A test that expects no hall spends that
    // whole time here.
    for (int i = 0; i < 300 && !fs::exists(hallStarted); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The shell creates the output file before printf writes to it, so a file that exists may
    // still be empty for a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return TempFolder::Read(hallStarted);
  }
};

// A release folder as a web server serves it.
struct Release {
  TempFolder folder;
  void Put(const std::string& relative, const std::string& bytes) const { folder.Write(relative, bytes); }
  // The signature is checked at once against the public key the updater is given. Should the two
  // test keys not belong together, the test fails here and not later as a program that was
  // mysteriously not installed.
  void PutSigned(const std::string& relative, const std::string& bytes) const {
    const fs::path file = folder.Write(relative, bytes);
    ASSERT_TRUE(platform::SignFile(file, TEST_SECRET_KEY));
    ASSERT_TRUE(platform::VerifyPublisherSignature(file, kTestPublisherKeyHex));
  }
  fs::path root() const { return folder.path(); }
};

// The library is loaded once, on first use, and shared by the tests. If loading fails, the
// expectation reports why and an empty table is returned, so look at that first failure before any
// that follow.
const update::HttpKernelApi& Kernel() {
  static const update::HttpKernelApi api = [] {
    std::string error;
    auto loaded = update::LoadHttpKernel(HTTPKERNEL_LIBRARY, error);
    EXPECT_TRUE(loaded) << error;
    return loaded.value_or(update::HttpKernelApi{});
  }();
  return api;
}

struct RunResult {
  // A copy, so it can still be examined after the Runner and its dialog are gone, as RunToEnd
  // needs.
  CUpdateDlg::State state;
  std::string selfUpdatePending;
  std::vector<std::string> pagesOpened;
  bool ended = false;
};

// Runs the window until it ends by itself or `user` (called while it runs) ends it.
class Runner {
 public:
  Runner(std::string modeArg, std::string gameName) {
    EXPECT_TRUE(ui::Start(ui::Backend::Headless));
    // The list of shown boxes outlives a single window; without this, boxes from an earlier test
    // would be counted in this one.
    ui::test::ClearMessageBoxes();
    UpdaterSettings settings;
    // Short polling and back-off keep the runs quick. Two retries make three tries per download,
    // and the fault test's count of four reports depends on that number.
    settings.pollMs = 20;
    settings.downloadOptions = "retries=2;backoff_ms=10;low_speed_bytes=1;low_speed_seconds=3";
    settings.publicKeyHex = kTestPublisherKeyHex;
    // The callback holds this Runner's address, so a Runner must stay where it was built.
    // Recording the page here also keeps a browser from being opened.
    settings.openPage = [this](const std::string& page) { pages_.push_back(page); };
    dialog_ = std::make_unique<CUpdateDlg>(app_, Kernel(), std::move(modeArg), std::move(gameName), settings);
    EXPECT_TRUE(dialog_->Create(CUpdateDlg::Layout()));
    // Kept separately so that Ended can still ask about the window after it has been destroyed.
    handle_ = dialog_->handle();
  }

  // Pumps until the window ended or `until` holds.
  bool PumpUntil(
      const std::function<bool()>& until = [] { return false; }, int limitMs = 20000) {
    // The end of the window also stops the wait, so a true result does not say which of the two
    // happened. Tests that wait for a state check it, or Ended, afterwards.
    return ui::test::PumpUntil([&] { return !ui::IsWindow(handle_) || until(); }, limitMs);
  }
  bool Ended() const { return !ui::IsWindow(handle_); }
  ui::Handle handle() const { return handle_; }
  const CUpdateDlg& dialog() const { return *dialog_; }

  RunResult Result() const { return {dialog_->state(), app_.selfUpdatePending, pages_, Ended()}; }

 private:
  CUpdateApp app_;
  std::vector<std::string> pages_;
  // Declared after app_ and pages_, which it uses, so that it is destroyed before them.
  std::unique_ptr<CUpdateDlg> dialog_;
  ui::Handle handle_ = ui::kNoWindow;
};

// For runs that need no user. If the window is still open after the time limit, the status text
// goes into the failure message to show where the run got stuck.
RunResult RunToEnd(const std::string& modeArg, const std::string& gameName = "") {
  Runner runner(modeArg, gameName);
  EXPECT_TRUE(runner.PumpUntil());
  EXPECT_TRUE(runner.Ended()) << runner.dialog().state().statusText;
  return runner.Result();
}

// lighttpd writes its access log when idle: the request lines once `count` of them are there.
std::vector<std::string> Requests(const WebServer& server, std::size_t count) {
  std::vector<std::string> lines;
  // Gives up after 500 times 20 ms, about ten seconds, and returns what is there, so that the
  // caller's comparison shows which requests are absent.
  for (int i = 0; i < 500; ++i) {
    // The log is read from its beginning each time, so lines of the previous round would otherwise
    // appear twice.
    lines.clear();
    const std::string log = server.AccessLog();
    for (std::size_t at = 0; at < log.size();) {
      const std::size_t end = log.find('\n', at);
      // On a last line without a newline, end is npos; the length is then larger than the rest,
      // and substr stops at the end of the text.
      lines.push_back(log.substr(at, end - at));
      at = end == std::string::npos ? log.size() : end + 1;
    }
    if (lines.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return lines;
}

TEST(UpdateRunTest, AHallRunFetchesChangedFilesThenOlderPacksRecordsThemAndStartsTheHall) {
  Release release;
  // Against the installed 1.0.0, script and ui are newer, sound is older and the others are equal,
  // so exactly two packs should be fetched.
  release.Put("ver.lua",
              "[vers]\r\nhall_script=1.0.1\r\nhall_image=1.0.0\r\nhall_ui=1.2.0\r\nhall_sound=0.9.0\r\n"
              "hall_prop=1.0.0\r\ngame_script=1.0.0\r\ngame_image=1.0.0\r\ngame_ui=1.0.0\r\n");
  release.Put("verser.ini", "[vers]\r\nreadme.txt=2\r\nUpdate\\Update.exe=5\r\nkept.txt=1\r\n");
  release.Put("readme.txt", "new readme");
  release.PutSigned("Update/Update.exe", "#!/bin/sh\nexit 0\n");
  release.Put("hall/script/script.vxp", "new hall_script");
  release.Put("hall/ui/ui.vxp", "new hall_ui");
  WebServer server(release.root());
  ASSERT_TRUE(server.running()) << server.error();
  Installation app(server.address());
  app.folder.Write("Update", "the running updater");  // a program where the folder Update\ goes
  app.folder.Write("vercli.ini", "[vers]\r\nkept.txt=1\r\n");
  app.folder.Write("hall/script/image.vxp", "a stray pack of the folder");

  const RunResult first = RunToEnd("-a");
  EXPECT_TRUE(first.state.finished);
  EXPECT_EQ(app.HallArguments(), "-n\n");
  EXPECT_TRUE(first.pagesOpened.empty());
  EXPECT_EQ(first.state.errorCount, 0);
  EXPECT_EQ(app.Read("readme.txt"), "new readme");
  EXPECT_EQ(app.Read("update/Update").substr(0, 9), "#!/bin/sh");
  // The web server sends no file mode, so the execute bit has to be set when the program is
  // installed.
  EXPECT_EQ(fs::status(app.folder.path() / "update/Update").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_EQ(app.Read("Update"), "the running updater");
  EXPECT_EQ(app.Setting("vercli.ini", "vers", "readme.txt"), "2");
  EXPECT_EQ(app.Setting("vercli.ini", "vers", "Update\\Update.exe"), "5");
  EXPECT_EQ(app.Read("hall/script/script.vxp"), "new hall_script");
  // The stray pack goes when the fresh one is recorded, since RecordPack removes the other known
  // pack files of that folder.
  EXPECT_FALSE(fs::exists(app.folder.path() / "hall/script/image.vxp"));
  EXPECT_EQ(app.Setting("hall/script/game.ini", "VERSION", "version"), "1.0.1");
  EXPECT_EQ(app.Setting("hall/script/game.ini", "VERSION", "game"), "hall_script");
  EXPECT_EQ(app.Read("hall/ui/ui.vxp"), "new hall_ui");
  EXPECT_EQ(app.Setting("hall/ui/game.ini", "VERSION", "version"), "1.2.0");
  EXPECT_EQ(app.Read("hall/sound/sound.vxp"), "old hall_sound") << "a newer pack is kept";
  EXPECT_EQ(app.Read("hall/image/image.vxp"), "old hall_image");
  const std::vector<std::string> order = {"200 GET /ver.lua",
                                          "200 GET /verser.ini",
                                          "200 GET /readme.txt",
                                          "200 GET /Update/Update.exe",
                                          "200 GET /hall/script/script.vxp",
                                          "200 GET /hall/ui/ui.vxp"};
  // The whole sequence is compared, so this also proves the order: the two lists, the changed
  // files as listed, then the packs.
  EXPECT_EQ(Requests(server, order.size()), order);

  // Everything is recorded: the next run fetches the two lists and nothing else.
  fs::remove(app.hallStarted);
  RunToEnd("-a");
  EXPECT_EQ(app.HallArguments(), "-n\n");
  // The access log holds both runs, so the second run's two requests are expected after those of
  // the first.
  std::vector<std::string> twice = order;
  twice.insert(twice.end(), {"200 GET /ver.lua", "200 GET /verser.ini"});
  EXPECT_EQ(Requests(server, twice.size()), twice);
}

TEST(UpdateRunTest, AGameRunChecksTheGamesFourPacksInTheLocalVersionListAndStartsNothing) {
  Release release;
  for (const char* pack : {"script", "ui", "image", "sound"}) {
    release.Put("game/x/y/" + std::string(pack) + "/" + pack + ".vxp", std::string("game ") + pack);
  }
  WebServer server(release.root());
  ASSERT_TRUE(server.running()) << server.error();
  Installation app(server.address());
  // There is no x_y_sound here and no game.ini for sound below, so that pack has no version on
  // either side. The ui pack has 1.0.0 on both sides and is to be left alone.
  app.folder.Write("ver.lua", "[vers]\r\nx_y_script=2.0.0\r\nx_y_ui=1.0.0\r\nx_y_image=2.0.0\r\n");
  app.folder.Write("game/x/y/ui/game.ini", "[VERSION]\r\nversion=1.0.0\r\n");
  app.folder.Write("game/x/y/ui/ui.vxp", "installed ui");

  // The mode argument is y and the game name x, which gives the folder game/x/y and keys such as
  // x_y_script. As the mode is not -a, neither version list is requested.
  const RunResult result = RunToEnd("y", "x");
  EXPECT_TRUE(result.state.finished);
  EXPECT_EQ(app.Read("game/x/y/script/script.vxp"), "game script");
  EXPECT_EQ(app.Setting("game/x/y/script/game.ini", "VERSION", "game"), "x_y_script");
  EXPECT_EQ(app.Read("game/x/y/ui/ui.vxp"), "installed ui");
  EXPECT_EQ(app.Read("game/x/y/image/image.vxp"), "game image");
  EXPECT_EQ(app.Read("game/x/y/sound/sound.vxp"), "game sound") << "no version at all: fetched";
  // The empty server version is recorded as it is, so such a pack compares the same way and is
  // fetched again by the next run.
  EXPECT_EQ(app.Setting("game/x/y/sound/game.ini", "VERSION", "version"), "");
  EXPECT_EQ(app.Setting("game/x/y/sound/game.ini", "VERSION", "game"), "x_y_sound");
  const std::vector<std::string> order = {"200 GET /game/x/y/script/script.vxp",
                                          "200 GET /game/x/y/image/image.vxp",
                                          "200 GET /game/x/y/sound/sound.vxp"};
  EXPECT_EQ(Requests(server, order.size()), order);
  EXPECT_EQ(app.HallArguments(), "");
}

TEST(UpdateRunTest, NamesThatLeaveTheFolderAndUnsignedProgramsAreNeitherInstalledNorRecorded) {
  Release release;
  release.Put("ver.lua", "[vers]\r\n");
  // The first two names lead out of the folder as plain text. linked\x.txt looks harmless and
  // leads out through the link made below. tool.exe has a harmless name but no signature, and
  // ok.txt shows that the run carries on after the others.
  release.Put(
      "verser.ini",
      "[vers]\r\n..\\escaped.txt=1\r\n/tmp/absolute.txt=1\r\nlinked\\x.txt=1\r\ntool.exe=2\r\nok.txt=1\r\n");
  // The release really offers content for refused names, so their absence after the run comes from
  // the refusal and not from a failed request.
  release.Put("linked/x.txt", "through the link");
  release.Put("escaped.txt", "outside");
  release.Put("tool.exe", "#!/bin/sh\necho unsigned\n");
  release.Put("ok.txt", "fine");
  WebServer server(release.root());
  ASSERT_TRUE(server.running()) << server.error();
  Installation app(server.address());
  // tool is the name under which tool.exe is installed here; its old content must survive the
  // rejected download.
  const fs::path tool = app.folder.Write("tool", "old tool");
  // A link inside the folder that leads out of it.
  TempFolder outside;
  fs::create_directory_symlink(outside.path(), app.folder.path() / "linked");

  RunToEnd("-a");
  EXPECT_EQ(app.Read("ok.txt"), "fine");
  EXPECT_FALSE(fs::exists(app.folder.path().parent_path() / "escaped.txt"));
  EXPECT_EQ(app.Read("tool"), "old tool");
  EXPECT_FALSE(fs::exists(app.folder.path() / "tool.new"));
  // No version may be recorded for a rejected name, because a recorded one would count as up to
  // date in the next run.
  EXPECT_EQ(app.Setting("vercli.ini", "vers", "tool.exe"), "");
  EXPECT_EQ(app.Setting("vercli.ini", "vers", "..\\escaped.txt"), "");
  EXPECT_EQ(app.Setting("vercli.ini", "vers", "ok.txt"), "1");
  const std::string log = app.Read("update.log");
  EXPECT_NE(log.find("..\\escaped.txt"), std::string::npos) << log;
  EXPECT_NE(log.find("/tmp/absolute.txt"), std::string::npos) << log;
  EXPECT_NE(log.find("tool.exe"), std::string::npos) << log;
  EXPECT_NE(log.find("linked\\x.txt"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(outside.path() / "x.txt"));
  EXPECT_EQ(app.Setting("vercli.ini", "vers", "linked\\x.txt"), "");
  // The unsigned program is fetched to a name of its own, checked and dropped; the escaping names never go
  // out.
  const std::vector<std::string> order = {"200 GET /ver.lua", "200 GET /verser.ini", "200 GET /tool.exe",
                                          "200 GET /ok.txt"};
  EXPECT_EQ(Requests(server, order.size()), order);
}

TEST(UpdateRunTest, NamesOfTheFolderItselfAreRefusedAndNothingIsWrittenBesideIt) {
  // A server that answers every path, so a name that stands for the folder itself would be written.
  FaultServer server([](const Request& request, FaultConnection& connection) {
    // The three odd keys stand for the folder itself: "." directly, ".exe" because nothing remains
    // once its suffix is dropped, and ".\." by way of a second dot. ok.txt again shows that the
    // run continues.
    const std::string body = request.path == "/ver.lua" ? "[vers]\r\n"
                             : request.path == "/verser.ini"
                                 ? "[vers]\r\n.=1\r\n.exe=1\r\n.\\.=1\r\nok.txt=1\r\n"
                                 : "payload";
    connection.SendHead(200, static_cast<long long>(body.size()));
    connection.Send(body);
  });
  Installation app(server.address());

  RunToEnd("-a");
  EXPECT_EQ(app.Read("ok.txt"), "payload");
  EXPECT_EQ(app.Setting("vercli.ini", "vers", "ok.txt"), "1");
  // Files named after a download target get their suffix appended to its path. With the folder
  // itself as target, say /t/abc, the part file would be /t/abc.part, next to the folder and not
  // in it, so that is where the loop looks.
  const fs::path beside = app.folder.path().parent_path();
  const std::string name = app.folder.path().filename().string();
  for (const char* suffix : {".part", ".part.info", ".new", ".new.part", ".new.part.info"}) {
    EXPECT_FALSE(fs::exists(beside / (name + suffix))) << suffix;
  }
  for (const char* key : {".", ".exe", ".\\."}) {
    EXPECT_EQ(app.Setting("vercli.ini", "vers", key), "") << key;
    // This is the wording that Refuse writes to the log; change the two together.
    EXPECT_NE(app.Read("update.log").find(std::string("name that would leave the program folder: ") + key),
              std::string::npos)
        << key;
  }
}

TEST(UpdateRunTest, AGameIdentifierThatLeavesTheFolderFetchesNothing) {
  Release release;
  WebServer server(release.root());
  ASSERT_TRUE(server.running()) << server.error();
  Installation app(server.address());
  app.folder.Write("ver.lua", "[vers]\r\n.._y_script=9\r\n");
  // With ".." as both mode and game, the pack folder becomes game\..\..\script, which climbs out
  // of the installation. CheckPack refuses it before comparing versions, and after the refused
  // packs the run still finishes normally.
  const RunResult result = RunToEnd("..", "..");
  EXPECT_TRUE(result.state.finished);
  EXPECT_NE(app.Read("update.log").find("game\\..\\..\\"), std::string::npos);
  EXPECT_FALSE(fs::exists(app.folder.path().parent_path() / "script"));
  EXPECT_FALSE(fs::exists(app.folder.path() / "game" / ".." / ".." / "script"));
}

TEST(UpdateRunTest, ANewUpdaterAmongTheFilesEndsTheRunForTheSelfUpdateBeforeAnyPack) {
  Release release;
  // hall_script is far newer than the installed pack, so it would be fetched if the run reached
  // the packs. The old content checked at the end proves that it did not.
  release.Put("ver.lua", "[vers]\r\nhall_script=9.0.0\r\n");
  // update1.exe comes first in the list, yet the library after it must still be installed: the
  // self-update begins once the changed files are used up, not as soon as the new updater arrives.
  release.Put("verser.ini", "[vers]\r\nupdate1.exe=2\r\nHttpKernel1.dll=2\r\n");
  release.PutSigned("update1.exe", "#!/bin/sh\nexit 0\n");
  release.PutSigned("HttpKernel1.dll", "library");
  WebServer server(release.root());
  ASSERT_TRUE(server.running()) << server.error();
  Installation app(server.address());

  const RunResult result = RunToEnd("-a");
  EXPECT_FALSE(result.selfUpdatePending.empty());
  EXPECT_TRUE(result.state.finished);
  EXPECT_EQ(app.HallArguments(), "") << "the new updater starts the hall, not this one";
  EXPECT_TRUE(fs::exists(app.folder.path() / "update1"));
  // The library's .dll name is mapped to .so on this platform, while vercli.ini keeps the name
  // from the list, as the next check shows for update1.exe.
  EXPECT_TRUE(fs::exists(app.folder.path() / "HttpKernel1.so"));
  EXPECT_EQ(app.Setting("vercli.ini", "vers", "update1.exe"), "2");
  EXPECT_EQ(app.Read("hall/script/script.vxp"), "old hall_script");
}

// The update server as a fault server: the version lists say one pack is newer; `pack` answers for it.
using FaultRelease = update_testing::OneNewerPackServer;

// Sends the whole pack with status 200 even when a range was asked for, which HTTP allows. The
// ETag is the one StallHalfway sends, so both answers stand for the same file.
void SendPack(const Request&, FaultConnection& connection) {
  connection.SendHead(200, 8, "ETag: \"p\"\r\n");
  connection.Send("new pack");
}

// Half the pack, then nothing until the server stops.
void StallHalfway(const Request&, FaultConnection& connection) {
  connection.SendHead(200, 8, "ETag: \"p\"\r\n");
  connection.Send("new ");
  while (connection.Pause(20)) {
  }
}

TEST(UpdateRunFaultTest, ThirdErrorReportOpensTheDownloadPageOnceAndTheRunWaits) {
  FaultRelease release([](const Request&, FaultConnection& c) { c.SendHead(500, 0); });
  Installation app(release.server.address());
  Runner runner("-a", "");
  // Three tries on 500 and the final give-up: four reports, one page, one message.
  EXPECT_TRUE(runner.PumpUntil([&] { return runner.dialog().state().taskStatus == 4; }));
  ui::test::PumpUntilIdle();
  RunResult result = runner.Result();
  EXPECT_FALSE(result.ended);
  EXPECT_EQ(result.state.errorCount, 4);
  // Four errors were counted but the page opened once: reaching the limit triggers it, not each
  // error beyond it.
  EXPECT_EQ(result.pagesOpened, std::vector<std::string>{"http://127.0.0.1:9/down"});
  const auto boxes = ui::test::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"下载失败，请从网站下载或重新尝试！");
  EXPECT_EQ(boxes[0].owner, ui::kNoWindow);
  EXPECT_NE(result.state.statusText.find(Ansi("下载失败")), std::string::npos);
  EXPECT_EQ(app.Read("hall/ui/ui.vxp"), "old hall_ui");

  // Esc asks; the user says yes: no download runs, so no page; the hall starts.
  ui::test::AnswerNextMessageBox(ui::kIdYes);
  ui::test::PressKey(runner.handle(), ui::kVkEscape);
  EXPECT_TRUE(runner.PumpUntil());
  EXPECT_EQ(runner.Result().pagesOpened.size(), 1u);
  EXPECT_EQ(ui::test::MessageBoxes().back().text, u"是否取消更新?");
  EXPECT_EQ(app.HallArguments(), "-n\n");
}

// Each download of the run fails before it is served (the pack twice): the library's retries recover, so
// none of those errors is a report and the run ends as a clean one.
TEST(UpdateRunFaultTest, ErrorsThatARetryRecoversFromAreNoErrorReports) {
  std::mutex lock;
  std::map<std::string, int> answered;
  FaultServer server([&](const Request& request, FaultConnection& connection) {
    const std::map<std::string, std::string> bodies = {{"/ver.lua", "[vers]\r\nhall_ui=2.0.0\r\n"},
                                                       {"/verser.ini", "[vers]\r\n"},
                                                       {"/hall/ui/ui.vxp", "new pack"}};
    const auto body = bodies.find(request.path);
    if (body == bodies.end()) return void(connection.SendHead(404, 0));
    int earlier = 0;
    {
      // The handler may run on the server's own threads, so the counts are guarded. The lock is
      // let go before anything is sent.
      std::lock_guard guard(lock);
      // Yields how often this path was answered before: 0 for the first request, so a list gets
      // one 503 and the pack gets two.
      earlier = answered[request.path]++;
    }
    if (earlier < (request.path == "/hall/ui/ui.vxp" ? 2 : 1)) {
      connection.SendHead(503, 0);
      return;
    }
    connection.SendHead(200, static_cast<long long>(body->second.size()));
    connection.Send(body->second);
  });
  Installation app(server.address());
  const RunResult result = RunToEnd("-a");
  EXPECT_EQ(result.state.errorCount, 0);
  EXPECT_TRUE(result.pagesOpened.empty());
  EXPECT_TRUE(ui::test::MessageBoxes().empty());
  EXPECT_EQ(app.Read("hall/ui/ui.vxp"), "new pack");
  EXPECT_EQ(app.Setting("hall/ui/game.ini", "VERSION", "version"), "2.0.0");
  EXPECT_EQ(app.HallArguments(), "-n\n");
  // Two requests for each of the two lists and three for the pack make seven.
  EXPECT_EQ(server.Requests().size(), 7u) << "each download was answered with an error first";
}

TEST(UpdateRunFaultTest, CancellingADownloadOpensThePageStartsTheHallAndTheNextRunResumes) {
  Installation* installation = nullptr;
  {
    FaultRelease stalling(StallHalfway);
    Installation app(stalling.server.address());
    installation = &app;
    Runner runner("-a", "");
    // Waiting for the four bytes makes sure that the cancelling below hits a download in progress
    // with a part file on disk.
    ASSERT_TRUE(runner.PumpUntil([&] { return runner.dialog().state().haveBytes == 4; }));
    EXPECT_EQ(runner.dialog().state().taskStatus, 1);
    EXPECT_EQ(runner.dialog().state().totalBytes, 8);

    // Esc, then No: the run goes on.
    ui::test::AnswerNextMessageBox(ui::kIdNo);
    ui::test::PressKey(runner.handle(), ui::kVkEscape);
    ui::test::PumpUntilIdle();
    EXPECT_FALSE(runner.Ended());
    // A close request cancels without asking: the download page opens and the hall starts.
    ui::test::Close(runner.handle());
    EXPECT_TRUE(runner.PumpUntil());
    EXPECT_EQ(runner.Result().pagesOpened, std::vector<std::string>{"http://127.0.0.1:9/down"});
    EXPECT_EQ(app.HallArguments(), "-n\n");
    EXPECT_EQ(app.Read("hall/ui/ui.vxp"), "old hall_ui");
    EXPECT_EQ(app.Read("hall/ui/ui.vxp.part"), "new ");
    // The old version stays recorded, so the next run still sees the pack as older and asks for it
    // again.
    EXPECT_EQ(app.Setting("hall/ui/game.ini", "VERSION", "version"), "1.0.0");

    // The next run (the server is well again) resumes the part and records the pack.
    FaultRelease well(SendPack);
    // The same installation now points at the other server. A new Runner reads the settings
    // afresh, and the part file stays where it was.
    app.folder.Write("update.ini", "[ServerDX]\r\nAddress0=" + well.server.address() + "\r\n");
    RunToEnd("-a");
    EXPECT_EQ(app.Read("hall/ui/ui.vxp"), "new pack");
    EXPECT_EQ(app.Setting("hall/ui/game.ini", "VERSION", "version"), "2.0.0");
    EXPECT_FALSE(fs::exists(app.folder.path() / "hall/ui/ui.vxp.part"));
    const auto requests = well.server.Requests();
    ASSERT_FALSE(requests.empty());
    // The pack is the last request of the run. Four bytes are already on disk, at offsets 0 to 3,
    // so the request starts at offset 4.
    EXPECT_EQ(requests.back().Header("range"), "bytes=4-");
  }
  (void)installation;
}

TEST(UpdateRunFaultTest, CutEmptyOrGarbageVersionListsEndTheRunWithNothingUnsafeFetched) {
  std::string garbage;
  // 131 is odd, so the sequence 7, 138, 13 and so on passes through each byte value once in 256
  // steps. The 3000 bytes thus include zeros, line ends and bytes that are not valid text.
  for (int i = 0; i < 3000; ++i) garbage += static_cast<char>((i * 131 + 7) % 256);
  const struct {
    const char* name;
    std::string ver, verser;
  } cases[] = {
      {"empty", "", ""},
      {"cut", "[vers]\r\nhall_ui=2.", "[vers]\r\nreadme"},
      {"garbage", garbage, garbage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultServer server([&](const Request& request, FaultConnection& connection) {
      const std::string body = request.path == "/ver.lua"      ? c.ver
                               : request.path == "/verser.ini" ? c.verser
                                                               : "";
      if (request.path != "/ver.lua" && request.path != "/verser.ini")
        return void(connection.SendHead(404, 0));
      connection.SendHead(200, static_cast<long long>(body.size()));
      connection.Send(body);
    });
    Installation app(server.address());
    Runner runner("-a", "");
    // The result is left unchecked on purpose: depending on the case, the run ends by itself or
    // stops at a failed download, and both are acceptable.
    runner.PumpUntil([&] { return runner.dialog().state().taskStatus == 4; });
    for (const Request& request : server.Requests()) {
      // Garbage may lead to further requests, and these are answered with 404. What counts is that
      // none of them climbs out with "..".
      EXPECT_TRUE(request.path == "/ver.lua" || request.path == "/verser.ini" ||
                  request.path.find("..") == std::string::npos)
          << request.path;
    }
    for (const char* pack : {"hall/script/script.vxp", "hall/ui/ui.vxp"})
      EXPECT_EQ(app.Read(pack).substr(0, 4), "old ");
    // A run waiting after a failed download does not end by itself. The close request ends it
    // without a question and starts the hall, as the last check expects.
    if (!runner.Ended()) ui::test::Close(runner.handle());
    runner.PumpUntil();
    EXPECT_EQ(app.HallArguments(), "-n\n");
  }
}

TEST(UpdateWindowTest, TheBandShowsNothingBeforeBytesAndHalfTheBarAtFiftyPercent) {
  FaultRelease release(StallHalfway);
  Installation app(release.server.address());
  Runner runner("-a", "");
  ui::test::PumpUntilIdle();
  const ui::Surface before = ui::test::Pixels(runner.handle());
  EXPECT_EQ(before.Pixel(25, 226), kBackground) << "no bar before the first bytes";
  EXPECT_EQ(before.Pixel(360, 210), kBackground) << "no size text";
  ASSERT_TRUE(runner.PumpUntil([&] { return runner.dialog().state().haveBytes == 4; }));
  ui::test::PumpUntilIdle();
  const ui::Surface half = ui::test::Pixels(runner.handle());
  // The bar starts at x = 25 and is 500 pixels wide, so 4 of 8 bytes fill 250 pixels, from 25 to
  // 274. 274 must have the bar's colour and 276 the background's.
  EXPECT_EQ(half.Pixel(25, 226), kBar);
  EXPECT_EQ(half.Pixel(25 + 249, 226), kBar);
  EXPECT_EQ(half.Pixel(25 + 251, 226), kBackground) << "50% is 250 pixels";
  bool textDrawn = false;
  // Looks for a single differing pixel in a small area, because the exact shape of the digits
  // depends on the font.
  for (int x = 400; x < 430 && !textDrawn; ++x) {
    for (int y = 205; y < 218 && !textDrawn; ++y) textDrawn = half.Pixel(x, y) != kBackground;
  }
  EXPECT_TRUE(textDrawn) << "the percent at (400, 205)";
  EXPECT_EQ(ui::test::WindowRect(runner.handle()).width(), 550);
  EXPECT_EQ(ui::test::WindowRect(runner.handle()).height(), 286);

  // F1 opens the about box, modal: the window takes no input until it is closed.
  bool aboutWasModal = false;
  // Arranged before the key press, which returns only when the modal box is closed. Once the box
  // is idle, this notes whether the window is blocked and posts a quit to end the box's loop.
  ui::test::WhenIdle([&] {
    aboutWasModal = !ui::test::IsInputEnabled(runner.handle());
    ui::PostQuit(0);
  });
  ui::test::PressKey(runner.handle(), CUpdateDlg::kVkF1);
  // Drops the quit that closed the box, so that it does not stop the pumping further down.
  ui::test::ForgetQuit();
  EXPECT_TRUE(aboutWasModal);
  EXPECT_TRUE(ui::test::IsInputEnabled(runner.handle()));

  // Enter does nothing; Min minimises; Close ends at once without the hall or a page.
  ui::test::PressKey(runner.handle(), ui::kVkReturn);
  ui::test::PumpUntilIdle();
  EXPECT_FALSE(runner.Ended());
  ui::test::Click(runner.handle(), CUpdateDlg::kMinButton);
  EXPECT_TRUE(ui::test::IsMinimised(runner.handle()));
  // Unlike Esc or a close request, this button ends the window without opening the page, although
  // a download is still stalled at that moment.
  ui::test::Click(runner.handle(), CUpdateDlg::kCloseButton);
  EXPECT_TRUE(runner.PumpUntil());
  EXPECT_TRUE(runner.Result().pagesOpened.empty());
  EXPECT_EQ(app.HallArguments(), "");
}

TEST(UpdaterArgumentsTest, OnlyDashAOrDashGFirstSelectAMode) {
  // After -g the first underscore separates game from mode: -gA_B_C gives game A and mode B_C.
  // Without an underscore the whole rest is the mode, and an empty rest is rejected. The case of
  // the letter counts here, so -A is not accepted.
  const struct {
    std::vector<std::string> arguments;
    bool accepted;
    const char* modeArg;
    const char* gameName;
  } cases[] = {
      {{"-a"}, true, "-a", ""},
      {{"-A"}, false, "", ""},
      {{"-ab"}, false, "", ""},
      {{"x", "-a"}, false, "", ""},
      {{}, false, "", ""},
      {{"-gA_B"}, true, "B", "A"},
      {{"-gABC"}, true, "ABC", ""},
      {{"-g_X"}, true, "X", ""},
      {{"-gA_B_C"}, true, "B_C", "A"},
      {{"-g"}, false, "", ""},
      {{"--help-me"}, false, "", ""},
  };
  for (const auto& c : cases) {
    const auto mode = ParseUpdaterArguments(c.arguments);
    // The message takes the first argument only if there is one, as one of the cases has none.
    ASSERT_EQ(mode.has_value(), c.accepted) << (c.arguments.empty() ? "" : c.arguments[0]);
    if (!mode) continue;
    EXPECT_EQ(mode->modeArg, c.modeArg);
    EXPECT_EQ(mode->gameName, c.gameName);
  }
}

}  // namespace
