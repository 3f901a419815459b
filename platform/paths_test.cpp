/*
 * Tests path resolution on a real temporary tree whose entries differ only in case, so it needs a
 * case-sensitive file system. The fixture builds the tree and makes it the application folder for
 * each test, then puts the former folder back, because that setting is shared by the whole
 * process. The plain tests at the end check functions that work on the text of a name alone.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/test_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::TempFolder;

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be read before SetAppFolder below replaces it.
    original_ = platform::AppFolderPath();
    folder_.Write("Hall/Image/x.bmp", "bmp");
    // `Data` and `data` hold different files of one name, so a test can tell an exact match from
    // the smallest-name rule.
    folder_.Write("Data/a.txt", "upper");
    folder_.Write("data/a.txt", "lower");
    folder_.Write("图片/p.jpg", "jpg");
    platform::SetAppFolder(folder_.path());
  }
  void TearDown() override { platform::SetAppFolder(original_); }

  TempFolder folder_;
  fs::path original_;
};

TEST_F(PathsTest, AppFolderEndsWithSeparator) {
  std::u16string wide = AppFolder();
  std::string narrow = AppFolderA();
  ASSERT_FALSE(wide.empty());
  EXPECT_EQ(wide.back(), u'/');
  EXPECT_EQ(narrow.back(), '/');
  // Appending "Hall" without a separator works only because the folder already ends in one.
  EXPECT_EQ(fs::path(narrow + "Hall"), folder_.path() / "Hall");
  // Appending "" adds a trailing separator, which SetAppFolder has to strip again.
  platform::SetAppFolder(folder_.path() / "Hall" / "");
  EXPECT_EQ(platform::AppFolderPath(), folder_.path() / "Hall");
}

TEST_F(PathsTest, ExecutableFolderByDefault) {
  char buffer[4096];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink writes no terminator, so the text below is built from this length.
  ASSERT_GT(length, 0);
  // A fresh process would see the folder of the test binary; SetAppFolder replaced it here.
  EXPECT_TRUE(fs::exists(fs::path(std::string(buffer, length)).parent_path()));
}

// Besides letter case, the cases cover missing pieces, which keep their spelling from the first
// one on, and "." and "..", doubled and trailing separators, which leave no trace in the result.
TEST_F(PathsTest, ResolvesComponentsWithoutRegardToCase) {
  const fs::path root = folder_.path();
  struct Case {
    const char* name;
    fs::path expected;
  } cases[] = {
      {"hall\\image\\x.bmp", root / "Hall/Image/x.bmp"},
      {"HALL/IMAGE/X.BMP", root / "Hall/Image/x.bmp"},
      {"hall\\image\\new.bmp", root / "Hall/Image/new.bmp"},
      {"hall\\Missing\\Deep\\File.TXT", root / "Hall/Missing/Deep/File.TXT"},
      {"data\\a.txt", root / "data/a.txt"},  // an exact match wins
      {"Data\\a.txt", root / "Data/a.txt"},
      {"DATA\\a.txt", root / "Data/a.txt"},  // otherwise the smallest name
      {"hall\\..\\hall\\.\\image", root / "Hall/Image"},
      {"hall\\image\\", root / "Hall/Image"},
      {"hall\\\\image", root / "Hall/Image"},
      {"", root},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::Resolve(c.name), c.expected) << c.name;
}

TEST_F(PathsTest, InnerComponentsPreferAFolderOverAFileOfTheSameName) {
  // The updater's program `Update` and its download folder `update\` stand side by side.
  folder_.Write("Update", "program");
  folder_.Write("update/Update", "new program");
  // The first piece has a successor, so the file `Update` is passed over although it matches
  // exactly, and the folder `update` is taken.
  EXPECT_EQ(platform::Resolve("Update\\Update"), folder_.path() / "update/Update");
  // As the last piece, the exact match wins whatever its kind.
  EXPECT_EQ(platform::Resolve("Update"), folder_.path() / "Update");
  // By name alone `Update` would come first; being a folder puts `update` ahead. The missing
  // new.txt keeps its spelling.
  EXPECT_EQ(platform::Resolve("UPDATE\\new.txt"), folder_.path() / "update/new.txt");
}

TEST_F(PathsTest, ResolvesAbsoluteAndEncodedNames) {
  const fs::path root = folder_.path();
  // The leading '/' makes the name absolute, and both separators occur in it.
  std::string upperRoot = root.string() + "/HALL\\image";
  EXPECT_EQ(platform::Resolve(upperRoot), root / "Hall/Image");
  // The folder's name in ANSI bytes; it is converted to UTF-8 before the lookup, where P.JPG finds
  // p.jpg.
  EXPECT_EQ(platform::ResolveAnsi("\xCD\xBC\xC6\xAC\\P.JPG"), root / "图片/p.jpg");
  EXPECT_EQ(platform::ResolveWide(u"图片\\p.jpg"), root / "图片/p.jpg");
  EXPECT_EQ(platform::ResolveWide(u"hall\\image\\x.bmp"), root / "Hall/Image/x.bmp");
}

TEST_F(PathsTest, ResolvesFromCurrentFolder) {
  fs::path previous = fs::current_path();
  fs::current_path(folder_.path() / "Hall");
  fs::path resolved = platform::ResolveFromCurrent("IMAGE\\X.bmp");
  // The current directory belongs to the whole process, so it is put back before the result is
  // checked.
  fs::current_path(previous);
  EXPECT_EQ(resolved, folder_.path() / "Hall/Image/x.bmp");
}

// Any ".." piece is refused, even in "a/../b", which would end inside, while "..." is an ordinary
// name. The empty name counts as not inside.
TEST(Paths, StaysInside) {
  struct Case {
    const char* name;
    bool inside;
  } cases[] = {
      {"hall\\image\\x.bmp", true},
      {"Update\\Update.exe", true},
      {"a/b", true},
      {"..\\x", false},
      {"a\\..\\..\\x", false},
      {"a/../b", false},
      {"\\etc\\x", false},
      {"/etc/passwd", false},
      {"C:\\x", false},
      {"x:y", false},
      {"", false},
      {"...\\x", true},
      {"..", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::StaysInside(c.name), c.inside) << c.name;
}

// The suffix needs its dot, so "exe" stays as it is, while ".exe" is all suffix and leaves an
// empty name.
TEST(Paths, NativeFileNames) {
  struct Case {
    const char* windows;
    const char* native;
  } cases[] = {
      {"Update.exe", "Update"},
      {"update1.EXE", "update1"},
      {"HttpKernel1.dll", "HttpKernel1.so"},
      {"Update\\Update.exe", "Update\\Update"},
      {"game.ini", "game.ini"},
      {"exe", "exe"},
      {".exe", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::NativeFileName(c.windows), c.native) << c.windows;
}

}  // namespace
