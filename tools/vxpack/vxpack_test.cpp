/*
 * Runs the pack tool inside the test process through vxpack::Run and checks its status, its
 * messages and the packs it leaves in temporary folders. Vxpack catches both output streams, and
 * Entry reads packs back with the loader the tool itself uses. Packs that create would not
 * produce, such as damaged ones or ones without a name index, are made with res::PackWriter and,
 * where needed, patched byte by byte. The 32-bit test also compares chunks with a separately
 * compiled reference and starts an outside Lua interpreter.
 */
#include "tools/vxpack/vxpack_commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "hall/res/pack_loader.h"
#include "hall/res/pack_writer.h"
#include "libs/luarun/chunk_compile.h"
#include "libs/luarun/chunk_format.h"
#include "libs/luarun/test_chunks.h"
#include "platform/little_endian.h"
#include "platform/shell.h"
#include "platform/test_folder.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string out, err;
};

Result Vxpack(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = vxpack::Run(args, out, err);
  return {status, out.str(), err.str()};
}

// Returns "<missing>" for a failed load, so that a stored empty file, which gives "", can be told
// from no entry at all.
std::string Entry(CVXPFileLoader& pack, std::string_view name) {
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  if (!pack.Load(name, &data, &size)) return "<missing>";
  return std::string(reinterpret_cast<const char*>(data), size);
}

TEST(Vxpack, CreateNamesEntriesByRelativePathAndCompilesLua) {
  platform::testing::TempFolder folder;
  const fs::path src = folder.path() / "src";
  // The '#!' line has to be skipped for this to compile, and the product shows later that the
  // stored chunk really runs: 6 * 7 gives "login 42".
  folder.Write("src/Login.lua", "#!/usr/bin/lua\nreturn 'login ' .. 6 * 7");
  folder.Write("src/Image/bg.bmp", "BMP bytes");
  folder.Write("src/Image/Icons/\xe5\x9b\xbe.png", "png");  // a Chinese file name
  folder.Write("src/empty.txt", "");
  const fs::path pack = folder.path() / "out.vxp";

  const Result created = Vxpack({"create", pack.string(), src.string()});
  ASSERT_EQ(created.status, 0) << created.err;

  CVXPFileLoader loader;
  ASSERT_TRUE(loader.OpenPath(pack));
  EXPECT_EQ(Entry(loader, "Image\\bg.bmp"), "BMP bytes");
  // The same entry in other letter case: names are looked up without regard to it.
  EXPECT_EQ(Entry(loader, "image\\BG.BMP"), "BMP bytes");
  EXPECT_EQ(Entry(loader, "Image\\Icons\\\xcd\xbc.png"), "png");  // stored under its ANSI (GBK) name
  EXPECT_EQ(Entry(loader, "empty.txt"), "");
  // The script is stored only under its compiled name.
  EXPECT_EQ(Entry(loader, "Login.lua"), "<missing>");
  const std::string chunk = Entry(loader, "Login.luac");
  // A binary chunk starts with the escape byte and "Lua", followed by the version byte, 51 in hex
  // for Lua 5.1.
  ASSERT_TRUE(chunk.starts_with("\x1bLua\x51"));
  EXPECT_EQ(luarun::testing::RunChunk(chunk), "login 42");

  const Result listed = Vxpack({"list", pack.string()});
  ASSERT_EQ(listed.status, 0);
  EXPECT_NE(listed.out.find("Image\\bg.bmp"), std::string::npos);
  EXPECT_NE(listed.out.find("Login.luac"), std::string::npos);
  // The list is printed in UTF-8, so the character stored as CD BC appears as E5 9B BE again.
  EXPECT_NE(listed.out.find("Image\\Icons\\\xe5\x9b\xbe.png"), std::string::npos);

  const Result verified = Vxpack({"verify", pack.string()});
  EXPECT_EQ(verified.status, 0) << verified.err;

  // Everything named comes back out as it went in.
  const fs::path back = folder.path() / "back";
  const Result extracted = Vxpack({"extract", pack.string(), "-o", back.string()});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(platform::testing::TempFolder::Read(back / "Image" / "bg.bmp"), "BMP bytes");
  EXPECT_EQ(platform::testing::TempFolder::Read(back / "Image" / "Icons" / "\xe5\x9b\xbe.png"), "png");
  // A script comes back as its compiled chunk, not as source.
  EXPECT_EQ(platform::testing::TempFolder::Read(back / "Login.luac"), chunk);
  EXPECT_TRUE(fs::exists(back / "empty.txt"));
}

// The second bytes 41 and 61 are 'A' and 'a' in ASCII. Folding case byte by byte would make the
// two names one, and create would stop with the message about the same id.
TEST(Vxpack, CreateKeepsDoubleByteNamesThatDifferInTheirSecondByte) {
  platform::testing::TempFolder folder;
  folder.Write("src/\xe4\xb8\x84.bmp", "up");    // 丄, 81 41 in CP936
  folder.Write("src/\xe4\xb9\xa4.bmp", "down");  // 乤, 81 61 in CP936
  const fs::path pack = folder.path() / "out.vxp";
  const Result created = Vxpack({"create", pack.string(), (folder.path() / "src").string()});
  ASSERT_EQ(created.status, 0) << created.err;
  CVXPFileLoader loader;
  ASSERT_TRUE(loader.OpenPath(pack));
  EXPECT_EQ(Entry(loader, "\x81\x41.bmp"), "up");
  EXPECT_EQ(Entry(loader, "\x81\x61.bmp"), "down");
}

TEST(Vxpack, CreateRefusesBadInput) {
  platform::testing::TempFolder folder;
  folder.Write("syntax/bad.lua", "return (");
  folder.Write("case/a.txt", "1");
  // Needs a file system that tells letter case apart; elsewhere this would overwrite a.txt and
  // leave nothing to collide.
  folder.Write("case/A.TXT", "2");
  folder.Write("both/x.lua", "return 1");
  // x.lua is stored as x.luac after compiling, which collides with this file.
  folder.Write("both/x.luac", "compiled");
  // 255 + 1 + 5 = 261 bytes with the separator, over the limit of 259 although each part is a
  // valid file name.
  folder.Write("long/" + std::string(255, 'n') + "/xxxxx", "");
  struct Case {
    std::string dir;
    std::string message;
  } cases[] = {
      {"syntax", "bad.lua:1:"},
      {"case", "same id"},
      {"both", "same id"},
      {"long", "longer than 259 bytes"},
      {"missing", "is not a folder"},
  };
  for (const Case& c : cases) {
    const fs::path pack = folder.path() / (c.dir + ".vxp");
    const Result result = Vxpack({"create", pack.string(), (folder.path() / c.dir).string()});
    EXPECT_EQ(result.status, 1) << c.dir;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.dir << ": " << result.err;
    // A refused folder must leave no pack behind, not even a partial one.
    EXPECT_FALSE(fs::exists(pack)) << c.dir;
  }
}

TEST(Vxpack, CreateTakesLinksInsideTheFolderAndRefusesLinksThatLeaveIt) {
  platform::testing::TempFolder folder;
  folder.Write("secret.txt", "not for the pack");
  folder.Write("src/real/a.txt", "inside");
  fs::create_directories(folder.path() / "src/links");
  // A relative target counts from the link's own folder, so this leads from src/links to
  // src/real/a.txt.
  fs::create_symlink("../real/a.txt", folder.path() / "src/links/inside.txt");
  const fs::path pack = folder.path() / "inside.vxp";
  const Result inside = Vxpack({"create", pack.string(), (folder.path() / "src").string()});
  ASSERT_EQ(inside.status, 0) << inside.err;
  CVXPFileLoader loader;
  ASSERT_TRUE(loader.OpenPath(pack));
  // The entry has the link's name and the target's bytes.
  EXPECT_EQ(Entry(loader, "links\\inside.txt"), "inside");

  struct Case {
    fs::path target;
    // From src/out the relative target climbs two levels to secret.txt beside src; the second case
    // reaches the same file by its full path.
    const char* name;
  } cases[] = {{"../../secret.txt", "relative"}, {folder.path() / "secret.txt", "absolute"}};
  for (const Case& c : cases) {
    // Clears the link of the previous round; create_symlink would throw on a name that exists.
    fs::remove_all(folder.path() / "src/out");
    fs::create_directories(folder.path() / "src/out");
    fs::create_symlink(c.target, folder.path() / "src/out/leak.txt");
    const fs::path refused = folder.path() / "refused.vxp";
    const Result result = Vxpack({"create", refused.string(), (folder.path() / "src").string()});
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_NE(result.err.find("leak.txt' is a link to a file outside"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(refused)) << c.name;
  }
}

TEST(Vxpack, UsageErrors) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"create"}, {"create", "a.vxp"}, {"frobnicate"}, {"extract", "a.vxp", "x"}, {"verify"}}) {
    // None of these packs exists. The status is still 2 and not 1, because the arguments are
    // judged before a pack is opened; the extract case fails for its missing "-o".
    const Result result = Vxpack(args);
    EXPECT_EQ(result.status, 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(result.err.find("usage:"), std::string::npos);
  }
}

TEST(Vxpack, VerifyReportsWhatReadersWouldTripOn) {
  platform::testing::TempFolder folder;
  res::PackWriter writer;
  writer.Add("a", "alpha");
  writer.Add("b", "bravo");
  const std::vector<std::uint8_t> good = writer.Build();

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  std::vector<Case> cases;
  {
    std::vector<std::uint8_t> bytes = good;
    platform::WriteU32(bytes.data() + 8, 5);  // claims 5 records
    cases.push_back({"count", bytes, "claims 5 directory records"});
  }
  {
    std::vector<std::uint8_t> bytes = good;
    // The directory follows the 48-byte header with 12 bytes a record. The second record therefore
    // starts at 60 with its id, and its size lies at 64.
    platform::WriteU32(bytes.data() + 48 + 12 + 4, 1000);  // b's size
    cases.push_back({"size", bytes, "run past the end"});
  }
  {
    std::vector<std::uint8_t> bytes = good;
    // Both records now carry the id of "a", so the second one is reported as never read.
    platform::WriteU32(bytes.data() + 48 + 12, NameToId("a"));  // b gets a's id
    cases.push_back({"duplicate", bytes, "same id"});
  }
  // The fourth byte is '1' where a pack has 00, so the open itself fails and the message comes
  // from OpenProblem, not from CheckPack.
  cases.push_back({"magic", {'P', 'X', 'V', '1'}, "not a .vxp pack"});
  {
    std::string chunk = luarun::Compile("return 1", "=c").chunk;
    // Only the chunk is cut; the pack around it is well formed, so its directory passes and the
    // complaint has to come from the chunk check.
    chunk.resize(chunk.size() - 3);
    res::PackWriter damaged;
    damaged.Add("cut.luac", chunk);
    cases.push_back({"chunk", damaged.Build(), ": bad compiled chunk: the chunk ends early"});
  }
  for (const Case& c : cases) {
    const fs::path path = folder.path() / (std::string(c.name) + ".vxp");
    folder.Write(path.filename(), std::string(c.bytes.begin(), c.bytes.end()));
    const Result result = Vxpack({"verify", path.string()});
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
  }
  const Result missing = Vxpack({"verify", (folder.path() / "none.vxp").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no such file"), std::string::npos);
}

TEST(Vxpack, ListAndExtractPacksWithoutNameIndex) {
  platform::testing::TempFolder folder;
  // The writer adds no name index of its own; that is the work of create. The pack therefore knows
  // its entries by id alone.
  res::PackWriter writer;
  writer.Add("server.luac", "servers");
  writer.Add("dir\\file", "x");
  const fs::path pack = folder.path() / "login.vxp";
  ASSERT_TRUE(writer.Write(pack));

  // The given name supplies the label that the pack cannot.
  const Result listed = Vxpack({"list", pack.string(), "server.luac"});
  ASSERT_EQ(listed.status, 0);
  EXPECT_NE(listed.out.find("server.luac"), std::string::npos);
  EXPECT_NE(listed.out.find("2 records"), std::string::npos);

  const fs::path out = folder.path() / "out";
  EXPECT_EQ(Vxpack({"extract", pack.string(), "-o", out.string()}).status, 1);  // nothing named
  // Mixes good and bad names in one run: the status is 1, yet both entries that exist are written.
  // "SERVER.LUAC" is found despite its case and gives the file that spelling, and "dir/file" finds
  // the entry stored with a backslash.
  const Result some = Vxpack(
      {"extract", pack.string(), "SERVER.LUAC", "nothing", "..\\escape", "dir/file", "-o", out.string()});
  EXPECT_EQ(some.status, 1);
  EXPECT_EQ(platform::testing::TempFolder::Read(out / "SERVER.LUAC"), "servers");
  EXPECT_EQ(platform::testing::TempFolder::Read(out / "dir" / "file"), "x");
  EXPECT_NE(some.err.find("no entry named 'nothing'"), std::string::npos);
  EXPECT_NE(some.err.find("outside the output folder"), std::string::npos);
  // "..\escape" below the output folder would have landed here.
  EXPECT_FALSE(fs::exists(folder.path() / "escape"));
}

// A pack's chunks are the very bytes luac5.1 writes for the same file, for this interpreter or, with
// --32-bit, for the 32-bit client (luac5.1 here is the i386 compiler).
TEST(Vxpack, CreateCompilesForThisInterpreterOrFor32Bits) {
  platform::testing::TempFolder folder;
  const std::string source = "local a = 1\nfunction f(x) return x + a end\nreturn f(41)\n";
  folder.Write("src/t.lua", source);
  // The chunk keeps its source name as debug information, so this name has to agree with the one
  // create passes for the bytes to be equal.
  const std::string reference = luarun::testing::StandaloneCompile(source, "t.lua");
  // Makes sure that the reference has the 32-bit layout, on which both expectations below rest.
  ASSERT_EQ(luarun::ReadLayout(reference), luarun::kLayout32);
  // Converts the reference to this interpreter's layout, which gives the expected native chunk
  // without a second compiler.
  const luarun::ChunkResult native = luarun::Translate(reference);
  ASSERT_TRUE(native.ok) << native.error;

  struct Case {
    std::vector<std::string> options;
    std::string chunk;
  };
  const Case cases[] = {{{}, native.chunk}, {{"--32-bit"}, reference}};
  for (const Case& c : cases) {
    const fs::path pack = folder.path() / "out.vxp";
    std::vector<std::string> args = {"create"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(pack.string());
    args.push_back((folder.path() / "src").string());
    const Result created = Vxpack(args);
    ASSERT_EQ(created.status, 0) << created.err;
    CVXPFileLoader loader;
    ASSERT_TRUE(loader.OpenPath(pack));
    const std::string chunk = Entry(loader, "t.luac");
    // Compared inside EXPECT_TRUE, so a failure does not print binary data. The printed number of
    // options names the case: 0 for native, 1 for --32-bit.
    EXPECT_TRUE(chunk == c.chunk) << c.options.size();
    // f(41) adds the local a, which is 1, so both layouts have to give 42.
    EXPECT_EQ(luarun::testing::RunChunk(chunk), "42");
  }
  // The 32-bit interpreter (lua5.1 of the i386 package, like the Windows client's) runs the 32-bit chunk.
  folder.Write("t.luac", reference);
  const fs::path previous = fs::current_path();
  // The started interpreter opens t.luac relative to the working directory, which is put back
  // afterwards for the other tests.
  fs::current_path(folder.path());
  // os.exit turns the comparison into the exit status, so 0 means that the chunk loaded, ran and
  // returned 42.
  EXPECT_EQ(platform::SpawnAndWait(VX_LUA_PROGRAM, {"-e", "os.exit(dofile('t.luac') == 42 and 0 or 1)"}), 0);
  fs::current_path(previous);

  const Result unknown =
      Vxpack({"create", "--64-bit", (folder.path() / "x.vxp").string(), folder.path().string()});
  // An unknown option is a usage error, found before the folder is read.
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown option '--64-bit'"), std::string::npos) << unknown.err;
}

}  // namespace
