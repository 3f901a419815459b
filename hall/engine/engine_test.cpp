// The hall's engine object reads real `.vxp` packs in the application folder.
#include "hall/engine/engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "hall/res/pack_writer.h"
#include "platform/paths.h"
#include "platform/test_folder.h"

namespace {

class HallEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL's dummy driver needs no display. It has to be set before an engine is created, because
    // SDL reads the variable when its video part starts.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::SetAppFolder(folder.path());
  }
  void WritePack(const char* relative,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
    res::PackWriter writer;
    // The ASSERT macros return from the enclosing function, which must therefore be void; here
    // they leave only this helper, not the test.
    for (const auto& [name, bytes] : entries) ASSERT_TRUE(writer.Add(name, bytes));
    const auto path = folder.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(writer.Write(path));
  }

  platform::testing::TempFolder folder;
};

TEST_F(HallEngineTest, AddedPacksAreSearchedInOrderByName) {
  WritePack("hall/Script/script.vxp",
            {{"Hall\\Script\\GameWnd.ll", "main.lua\r\n"}, {"shared.txt", "script"}});
  WritePack("login.vxp", {{"shared.txt", "login"}, {"Login.luac", "x"}});
  vx2d::Engine* engine = CreateEngineObject(64, 48, 1, nullptr);
  ASSERT_NE(engine, nullptr);
  // Names as the hall builds them: backslashes, and a case that differs from the folder on disk.
  const std::u16string app = AppFolder();
  EXPECT_TRUE(engine->AddPack(app + u"hall\\script\\script.vxp"));
  EXPECT_TRUE(engine->AddPack(app + u"login.vxp"));
  // This pack was never written, so adding it fails; the reads below show that the two added
  // before still work.
  EXPECT_FALSE(engine->AddPack(app + u"hall\\UI\\ui.vxp"));

  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(engine->ReadFile("hall\\script\\gamewnd.ll", &data, &size));  // pack names ignore case
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(data), size), "main.lua\r\n");
  // Both packs hold this name with different contents. "script" shows that the pack added first
  // wins.
  ASSERT_TRUE(engine->ReadFile("shared.txt", &data, &size));
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(data), size), "script");
  EXPECT_TRUE(engine->ReadFile("Login.luac", &data, &size));
  EXPECT_FALSE(engine->ReadFile("absent", &data, &size));
  engine->Release();
}

TEST_F(HallEngineTest, OnlyVersionOneIsMade) {
  // Version 2 is turned down before any engine is made.
  EXPECT_EQ(CreateEngineObject(64, 48, 2, nullptr), nullptr);
  // The version is accepted here, so the null comes from vx2d::CreateEngine, which gets a width of
  // 0.
  EXPECT_EQ(CreateEngineObject(0, 48, 1, nullptr), nullptr);
}

}  // namespace
