/*
 * Runs BuildRelease on small installations in temporary folders and checks the update folder that
 * comes out. Three tests start from the tree of MakeInstallation, which holds two packs, three
 * loose files and leftovers that must stay out; the refusal test builds its own faulty trees. The
 * last test goes the whole way: it serves a release over HTTP, lets a headless updater window work
 * on an older client folder and compares the files that arrive there.
 */
#include "tools/vxrelease/release_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "libs/httpkernel/testing/web_server.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/signature.h"
#include "platform/test_folder.h"
#include "platform/text.h"
#include "ui/test_driver.h"
#include "update/update_app.h"
#include "update/update_dlg.h"
#include "update_test_key.h"

namespace fs = std::filesystem;
using platform::testing::TempFolder;

namespace {

// The execute permission is what makes PublishedName add .exe to a name without an extension; a
// file from Write alone would not do for a program.
fs::path Executable(const TempFolder& folder, const std::string& relative, const std::string& content) {
  const fs::path file = folder.Write(relative, content);
  fs::permissions(file, fs::perms::owner_all);
  return file;
}

// A missing key reads as an empty text, so a check for 16 characters also proves that the line is
// there.
std::string Version(const fs::path& list, const std::string& key) {
  return platform::ProfileReadString(list, "vers", key, "", 200);
}

// An installation as a publisher keeps it, with leftovers of its own updater runs.
void MakeInstallation(const TempFolder& folder, const std::string& hallScript) {
  folder.Write("local.ini", "[Name]\r\nName=vxhall\r\n");
  Executable(folder, "vxhall", hallScript);
  folder.Write("lib/engine.so", "engine library");
  folder.Write("hall/script/game.ini", "[VERSION]\r\nversion=1.2.0\r\ngame=hall_script\r\n");
  folder.Write("hall/script/script.vxp", "hall scripts 1.2.0");
  folder.Write("game/x/y/ui/game.ini", "[VERSION]\r\nversion=3.0.0\r\n");
  folder.Write("game/x/y/ui/ui.vxp", "game ui 3.0.0");
  // Three of these are caught by their full name, one by its suffix and one by the leading '~'.
  // The .part file lies in a pack folder but is not the pack, so without the suffix rule it would
  // go out as a loose file.
  for (const char* leftover :
       {"vercli.ini", "update.log", "ver.lua", "hall/ui/ui.vxp.part", "~HttpKernel.so"}) {
    folder.Write(leftover, "leftover");
  }
}

TEST(ReleaseBuilderTest, PublishesPacksFilesAndSignedProgramsUnderTheirKeys) {
  TempFolder installation, output;
  MakeInstallation(installation, "#!/bin/sh\nexit 0\n");
  Executable(installation, "Update", "the updater");
  installation.Write("HttpKernel.so", "the download library");
  std::vector<vxrelease::Progress> reports;
  const vxrelease::ReleaseResult result =
      vxrelease::BuildRelease(installation.path(), output.path(), TEST_SECRET_KEY,
                              [&](const vxrelease::Progress& p) { reports.push_back(p); });
  ASSERT_TRUE(result.ok) << result.error;
  // The packs are hall_script and x_y_ui; the loose files are local.ini, vxhall, lib/engine.so,
  // Update and HttpKernel.so. One report per published item makes 2 + 5 = 7.
  EXPECT_EQ(result.packs, 2u);
  EXPECT_EQ(result.files, 5u);
  ASSERT_EQ(reports.size(), 7u);
  EXPECT_EQ(reports.back().filesDone, reports.back().filesTotal);
  EXPECT_EQ(reports.back().bytesDone, reports.back().bytesTotal);

  const fs::path verLua = output.path() / "ver.lua";
  // The text is compared whole, which also fixes the line ends and the key order.
  EXPECT_EQ(TempFolder::Read(verLua), "[vers]\r\nhall_script=1.2.0\r\nx_y_ui=3.0.0\r\n");
  EXPECT_EQ(TempFolder::Read(output.path() / "hall/script/script.vxp"), "hall scripts 1.2.0");
  EXPECT_EQ(TempFolder::Read(output.path() / "game/x/y/ui/ui.vxp"), "game ui 3.0.0");
  const fs::path verser = output.path() / "verser.ini";
  // Keys have backslashes and URL paths slashes. local.ini is the counterexample that must carry
  // no signature.
  const struct {
    const char* key;
    const char* url;
    bool isSigned;
  } files[] = {{"local.ini", "local.ini", false},
               {"vxhall.exe", "vxhall.exe", true},
               {"lib\\engine.dll", "lib/engine.dll", true},
               {"update1.exe", "update1.exe", true},
               {"HttpKernel1.dll", "HttpKernel1.dll", true}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.key);
    EXPECT_EQ(Version(verser, file.key).size(), 16u);
    EXPECT_EQ(platform::VerifyPublisherSignature(output.path() / file.url, kTestPublisherKeyHex),
              file.isSigned);
  }
  // The game.ini was used for its version only, and the last two files went out under their
  // self-update names alone.
  for (const char* unpublished : {"vercli.ini", "update.log", "hall/ui/ui.vxp.part", "~HttpKernel.so",
                                  "hall/script/game.ini", "Update", "HttpKernel.so"}) {
    EXPECT_FALSE(fs::exists(output.path() / unpublished)) << unpublished;
  }
  EXPECT_EQ(TempFolder::Read(installation.path() / "vxhall"), "#!/bin/sh\nexit 0\n")
      << "the source stays unsigned";

  // A version changes exactly when the published bytes do.
  installation.Write("local.ini", "[Name]\r\nName=vxhall2\r\n");
  TempFolder second;
  ASSERT_TRUE(vxrelease::BuildRelease(installation.path(), second.path(), TEST_SECRET_KEY).ok);
  EXPECT_NE(Version(second.path() / "verser.ini", "local.ini"), Version(verser, "local.ini"));
  // The library is signed anew in the second run, so equal versions also need the signature to
  // come out the same for the same bytes and key.
  EXPECT_EQ(Version(second.path() / "verser.ini", "lib\\engine.dll"), Version(verser, "lib\\engine.dll"));
}

TEST(ReleaseBuilderTest, AnOutputFolderInsideTheInstallationIsNotPublishedIntoTheNextRelease) {
  TempFolder installation;
  MakeInstallation(installation, "#!/bin/sh\nexit 0\n");
  // The first run creates this folder inside the tree that the second run walks. If it were walked
  // too, keys such as release\local.ini would appear and the file count would grow.
  const fs::path output = installation.path() / "release";
  const vxrelease::ReleaseResult first =
      vxrelease::BuildRelease(installation.path(), output, TEST_SECRET_KEY);
  ASSERT_TRUE(first.ok) << first.error;
  const std::string verser = TempFolder::Read(output / "verser.ini");
  const vxrelease::ReleaseResult second =
      vxrelease::BuildRelease(installation.path(), output, TEST_SECRET_KEY);
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.files, first.files);
  // Equal bytes mean that the second run, which overwrites signed copies with fresh ones, arrives
  // at the same versions.
  EXPECT_EQ(TempFolder::Read(output / "verser.ini"), verser);
  EXPECT_FALSE(fs::exists(output / "release"));
}

TEST(ReleaseBuilderTest, RefusesWhatAnInstallationCannotBeUpdatedFrom) {
  const std::string unheld = "\xF0\x9F\x98\x80";  // no ANSI code page holds it
  // Each case adds the files that should cause its refusal. In the last one the game.ini does have
  // a version, so only the folder name is left as the reason.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      {"a pack folder without a version", {{"hall/ui/ui.vxp", "pack"}}},
      {"a name that cannot be a key", {{"a,b.txt", "x"}}},
      {"a name the ANSI code page cannot hold", {{unheld + ".txt", "x"}}},
      {"a pack folder name the ANSI code page cannot hold",
       {{"game/" + unheld + "/y/ui/ui.vxp", "pack"},
        {"game/" + unheld + "/y/ui/game.ini", "[VERSION]\r\nversion=1.0.0\r\n"}}},
  };
  for (const auto& c : cases) {
    TempFolder installation, output;
    // A game.ini without a version line. It matters only in the first case, where ui.vxp lies
    // beside it; in the others there is no hall/ui pack to ask for it.
    installation.Write("hall/ui/game.ini", "[VERSION]\r\n");
    for (const auto& [file, content] : c.files) installation.Write(file, content);
    const vxrelease::ReleaseResult result =
        vxrelease::BuildRelease(installation.path(), output.path(), TEST_SECRET_KEY);
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_FALSE(result.error.empty()) << c.name;
  }
  TempFolder output;
  // A missing installation has to be an error and not an empty release.
  EXPECT_FALSE(vxrelease::BuildRelease(output.path() / "missing", output.path(), TEST_SECRET_KEY).ok);
}

TEST(ReleaseBuilderTest, AServedReleaseBringsAnOlderInstallationUpToDate) {
  TempFolder publisher, release, client;
  // The hall program of this release is a script that leaves its arguments in this file, which the
  // last check reads.
  const fs::path started = client.path() / "hall-started";
  MakeInstallation(publisher, TempFolder::ArgumentRecorder(started));
  // Names that a URL cannot hold as they stand.
  publisher.Write("res/Image/my pic#2.bmp", "a picture");
  publisher.Write("说明.txt", "a readme");
  // The second byte of 運 in GBK is the one of '\\': it is no separator.
  publisher.Write("運動/x.txt", "sports");
  // The hall's own spelling of a pack folder: the updater asks for hall/image/image.vxp all the same.
  publisher.Write("hall/Image/game.ini", "[VERSION]\r\nversion=1.1.0\r\n");
  publisher.Write("hall/Image/image.vxp", "hall images 1.1.0");
  ASSERT_TRUE(vxrelease::BuildRelease(publisher.path(), release.path(), TEST_SECRET_KEY).ok);
  httpkernel::testing::WebServer server(release.path());
  ASSERT_TRUE(server.running()) << server.error();

  // The address comes from the running server, so the server has to be up before the client's
  // settings are written.
  client.Write("update.ini", "[ServerDX]\r\nAddress0=" + server.address() + "\r\n");
  client.Write("local.ini", "[Name]\r\nName=vxhall\r\n");
  // Every hall pack folder has its version: packs the release does not list are not fetched.
  for (const char* folder :
       {"hall/image", "hall/ui", "hall/sound", "hall/prop", "game/script", "game/image", "game/ui"}) {
    client.Write(std::string(folder) + "/game.ini", "[VERSION]\r\nversion=1.0.0\r\n");
  }
  // Older than the published 1.2.0 and with other content, so the check on script.vxp passes only
  // if the pack was replaced.
  client.Write("hall/script/game.ini", "[VERSION]\r\nversion=1.1.9\r\n");
  client.Write("hall/script/script.vxp", "hall scripts 1.1.9");
  // Makes the client folder the one the updater works on, before the updater's objects are
  // created.
  platform::SetAppFolder(client.path());
  ASSERT_TRUE(ui::Start(ui::Backend::Headless));
  std::string error;
  const auto kernel = update::LoadHttpKernel(HTTPKERNEL_LIBRARY, error);
  ASSERT_TRUE(kernel) << error;
  CUpdateApp app;
  UpdaterSettings settings;
  settings.pollMs = 20;
  settings.publicKeyHex = kTestPublisherKeyHex;
  settings.openPage = [](const std::string&) {};
  // The window is given app and *kernel; both are declared before it and so are destroyed after
  // it.
  CUpdateDlg window(app, *kernel, "-a", "", settings);
  ASSERT_TRUE(window.Create(CUpdateDlg::Layout()));
  // The handle is kept because the window closes itself when the updater is done, which is what
  // the loop waits for, up to 30 seconds. A timeout does not end the test, so the checks below
  // still show how far the update got.
  const ui::Handle handle = window.handle();
  EXPECT_TRUE(ui::test::PumpUntil([&] { return !ui::IsWindow(handle); }, 30000));

  EXPECT_EQ(TempFolder::Read(client.path() / "hall/script/script.vxp"), "hall scripts 1.2.0");
  // Published as lib\engine.dll, the library arrives under its native name. It is signed by then,
  // so only the 14 characters of the original text are compared.
  EXPECT_EQ(TempFolder::Read(client.path() / "lib/engine.so").substr(0, 14), "engine library");
  EXPECT_TRUE(platform::VerifyPublisherSignature(client.path() / "vxhall", kTestPublisherKeyHex));
  EXPECT_EQ(TempFolder::Read(client.path() / "res/Image/my pic#2.bmp"), "a picture");
  EXPECT_EQ(TempFolder::Read(client.path() / "说明.txt"), "a readme");
  EXPECT_EQ(TempFolder::Read(client.path() / "運動/x.txt"), "sports");
  // The publisher's hall/Image arrives in the client's lower-case folder.
  EXPECT_EQ(TempFolder::Read(client.path() / "hall/image/image.vxp"), "hall images 1.1.0");
  // The key is looked up in ANSI, the form it has in the published list; a non-empty value shows
  // that the client recorded the file's version.
  EXPECT_FALSE(platform::ProfileReadString(client.path() / "vercli.ini", "vers",
                                           platform::Utf8ToAnsi("说明.txt"), "", 200)
                   .empty());
  // The started program runs on its own, so its file may appear a little after the window has
  // gone.
  EXPECT_EQ(TempFolder::WaitForFile(started, std::chrono::seconds(3)), "-n\n")
      << "the new hall program was started";
}

}  // namespace
