#include "platform/shell.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/test_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::TempFolder;

// A program that writes each of its arguments on a line of args.txt beside itself.
constexpr char kRecorder[] = R"(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a"; done > "$(dirname "$0")/args.txt"
)";

fs::path WriteProgram(const TempFolder& folder, const fs::path& name, std::string_view text) {
  fs::path file = folder.Write(name, text);
  fs::permissions(file, fs::perms::owner_all);
  return file;
}

std::u16string Wide(const fs::path& path) {
  std::string text = path.string();
  return std::u16string(text.begin(), text.end());
}

TEST(SplitCommandLine, FollowsTheShellRules) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> arguments;
  } cases[] = {
      {u"", {}},
      {u"   ", {}},
      {u"-n", {u"-n"}},
      {u" -a  -g\tA_B ", {u"-a", u"-g", u"A_B"}},
      {u"\"two words\" x", {u"two words", u"x"}},
      {u"a\"b c\"d", {u"ab cd"}},
      {u"\"\"", {u""}},
      {u"a \"\" b", {u"a", u"", u"b"}},
      {u"C:\\Program Files\\x", {u"C:\\Program", u"Files\\x"}},
      {u"\"C:\\dir\\\\\" next", {u"C:\\dir\\", u"next"}},  // 2n backslashes before a quote
      {u"a\\\"b", {u"a\"b"}},                              // 2n+1 backslashes before a quote
      {u"a\\\\\\\"b", {u"a\\\"b"}},
      {u"\"a\"\"b\"", {u"a\"b"}},
      {u"\"unterminated arg", {u"unterminated arg"}},
      {u"中文 参数", {u"中文", u"参数"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::SplitCommandLine(c.line), c.arguments) << std::string(c.line.begin(), c.line.end());
  }
  EXPECT_EQ(platform::SplitCommandLine(std::string_view("-g \"A B\"")),
            (std::vector<std::string>{"-g", "A B"}));
}

TEST(Spawn, StartsProgramsAndReportsFailures) {
  TempFolder folder;
  fs::path plain = folder.Write("plain.txt", "not a program");
  EXPECT_TRUE(platform::Spawn("/bin/true", {}));
  EXPECT_FALSE(platform::Spawn(folder.path() / "missing", {}));
  EXPECT_FALSE(platform::Spawn(plain, {}));
  EXPECT_EQ(platform::SpawnAndWait("/bin/sh", {"-c", "exit 3"}), 3);
  EXPECT_EQ(platform::SpawnAndWait("/bin/sh", {"-c", "kill -9 $$"}), -1);
  EXPECT_EQ(platform::SpawnAndWait(folder.path() / "missing", {}), -1);
  // Arguments reach the program unchanged: no shell sees them.
  EXPECT_EQ(platform::SpawnAndWait("/bin/sh", {"-c", "test \"$1\" = 'a b;$(x)'", "sh", "a b;$(x)"}), 0);
}

// Descriptors this process opened without close-on-exec (sockets, log files) never reach the programs it
// starts: a started hall or browser would otherwise keep this hall's server connections open after it exits.
TEST(Spawn, PassesOnlyTheStandardDescriptors) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string probe = "echo x >&" + std::to_string(ends[1]);
  EXPECT_NE(platform::SpawnAndWait("/bin/sh", {"-c", probe}), 0);
  EXPECT_EQ(platform::SpawnAndWait("/bin/sh", {"-c", "echo x >&2"}), 0);
  close(ends[0]);
  close(ends[1]);
}

TEST(Shell, RunsProgramsWithSplitParameters) {
  TempFolder folder;
  fs::path program = WriteProgram(folder, "recorder", kRecorder);
  RunAndWait(Wide(program), u"-n \"two words\" 中文");
  EXPECT_EQ(TempFolder::Read(folder.path() / "args.txt"), "-n\ntwo words\n中文\n");
  // The Windows name of a program, in another case.
  fs::remove(folder.path() / "args.txt");
  RunAndWait(Wide(folder.path() / "RECORDER.EXE"), u"-a");
  EXPECT_EQ(TempFolder::Read(folder.path() / "args.txt"), "-a\n");

  EXPECT_TRUE(ShellOpen(Wide(program), u""));
  EXPECT_FALSE(ShellOpen(u"", u""));
  EXPECT_FALSE(ShellOpen(Wide(folder.path() / "missing.exe"), u"-n"));
  EXPECT_FALSE(ShellOpen(Wide(folder.path() / "missing" / "doc.txt"), u""));
}

// Pages named by settings files open in the browser only when they are web addresses: a program or a
// document named there is never started or opened.
TEST(Shell, OpensOnlyWebAddressesAsPages) {
  TempFolder folder;
  WriteProgram(folder, "bin/xdg-open", kRecorder);
  const fs::path program = WriteProgram(folder, "tool", "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
  folder.Write("page.html", "<p>");
  std::string previousPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", ((folder.path() / "bin").string() + ":" + previousPath).c_str(), 1);
  struct Case {
    std::u16string address;
    std::string opened;  // empty: nothing may start
  } cases[] = {
      {u"http://example.invalid/home", "http://example.invalid/home"},
      {u"HTTPS://example.invalid/pay", "HTTPS://example.invalid/pay"},
      {u"www.example.invalid", "http://www.example.invalid"},
      {Wide(program), ""},
      {u"tool", ""},
      {Wide(folder.path() / "page.html"), ""},
      {u"file:///etc/passwd", ""},
      {u"mailto:someone@example.invalid", ""},
      {u"http://", ""},
  };
  for (const Case& c : cases) {
    fs::remove(folder.path() / "bin" / "args.txt");
    const bool opened = platform::OpenWebPage(c.address);
    EXPECT_EQ(opened, !c.opened.empty()) << c.opened;
    const fs::path record = folder.path() / "bin" / "args.txt";
    for (int i = 0; opened && i < 500 && (!fs::exists(record) || fs::file_size(record) == 0); ++i)
      usleep(10000);
    if (opened) {
      EXPECT_EQ(TempFolder::Read(folder.path() / "bin" / "args.txt"), c.opened + "\n");
    } else {
      EXPECT_FALSE(fs::exists(folder.path() / "bin" / "args.txt"));
    }
  }
  EXPECT_FALSE(fs::exists(folder.path() / "started"));
  setenv("PATH", previousPath.c_str(), 1);
}

TEST(Shell, OpensDocumentsAndAddressesWithTheDesktop) {
  TempFolder folder;
  WriteProgram(folder, "bin/xdg-open", kRecorder);
  fs::path document = folder.Write("Doc.txt", "text");
  std::string previousPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", ((folder.path() / "bin").string() + ":" + previousPath).c_str(), 1);
  struct Case {
    std::u16string file;
    std::string opened;
  } cases[] = {
      {u"http://example.invalid/a?b=1&c", "http://example.invalid/a?b=1&c"},
      {u"www.example.invalid", "http://www.example.invalid"},
      {u"mailto:someone@example.invalid", "mailto:someone@example.invalid"},
      {Wide(folder.path() / "doc.TXT"), document.string()},
  };
  for (const Case& c : cases) {
    fs::remove(folder.path() / "bin" / "args.txt");
    RunAndWait(c.file, u"ignored parameters");
    EXPECT_EQ(TempFolder::Read(folder.path() / "bin" / "args.txt"), c.opened + "\n");
  }
  // A program that lost its execute permission fails to start; it is never opened as a document.
  fs::remove(folder.path() / "bin" / "args.txt");
  folder.Write("Update",
               "\x7f"
               "ELF");
  EXPECT_FALSE(ShellOpen(Wide(folder.path() / "Update.exe"), u"-a"));
  EXPECT_FALSE(fs::exists(folder.path() / "bin" / "args.txt"));
  setenv("PATH", previousPath.c_str(), 1);
}

}  // namespace
