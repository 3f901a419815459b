/*
 * Carries out the pack tool's commands on a list of words, with results going to one stream,
 * complaints to another and the exit status as return value. Run answers help and version, picks
 * the command by the first word and passes the whole list on, so a command's own arguments begin
 * at index 1. Create collects, compiles and stores files and adds an index of their names. The
 * reading commands open the pack through OpenPack and let KnownNames match record ids with names,
 * since a record is found by its id.
 */
#include "tools/vxpack/vxpack_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <unordered_map>

#include <vx/build_settings.h>

#include "hall/res/pack_loader.h"
#include "hall/res/pack_writer.h"
#include "libs/luarun/chunk_compile.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tools/vxpack/pack_check.h"

namespace vxpack {
namespace {

namespace fs = std::filesystem;

// Counted in ANSI bytes of the stored name, including the 'c' added to a compiled script.
constexpr std::size_t kLongestName = 259;

constexpr char kUsage[] =
    "usage: vxpack create [--32-bit] OUT.vxp DIR\n"
    "       vxpack list PACK [NAME...]\n"
    "       vxpack extract PACK [NAME...] -o DIR\n"
    "       vxpack verify PACK\n"
    "       vxpack --help | --version\n";

// Returns the exit status of a usage error, so a command can end with `return Usage(err)`.
int Usage(std::ostream& err) {
  err << kUsage;
  return 2;
}

bool ReadWholeFile(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Flushes before testing the stream, because buffered bytes may fail only on their way to the
// disk. A file that did not open also gives false, as the stream stays failed.
bool WriteWholeFile(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out.flush());
}

bool EndsWithLua(std::string_view name) {
  return platform::EndsWithNoCase(name, ".lua");
}

// Eight hex digits and the closing zero fill the nine characters.
std::string Hex(std::uint32_t id) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", id);
  return text;
}

// Why a pack does not open, in words.
std::string OpenProblem(const fs::path& path) {
  // Called after the open has failed, and rules out one cause after another. The last message is
  // what remains for a path that exists, is no folder and can be read.
  std::error_code error;
  if (!fs::exists(path, error)) return "no such file";
  if (fs::is_directory(path, error)) return "it is a folder";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read it";
  return "not a .vxp pack (it does not start with the bytes 50 58 56 00)";
}

bool OpenPack(const std::string& path, CVXPFileLoader& pack, std::ostream& err) {
  if (pack.OpenPath(path)) return true;
  err << "vxpack: cannot open '" << path << "': " << OpenProblem(path) << "\n";
  return false;
}

// Names known for a pack: those of its name index and those given, by id (ANSI names).
std::unordered_map<std::uint32_t, std::string> KnownNames(CVXPFileLoader& pack,
                                                          const std::vector<std::string>& given) {
  // emplace keeps the first name of an id, so the order below decides: the index entry itself,
  // then the names in the index, then the given ones.
  std::unordered_map<std::uint32_t, std::string> names;
  names.emplace(NameToId(kNameIndexEntry), kNameIndexEntry);
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  if (pack.Load(kNameIndexEntry, &data, &size)) {
    std::string_view index(reinterpret_cast<const char*>(data), size);
    while (!index.empty()) {
      // Without a final newline find returns npos, which min turns into the rest's length. For
      // "a\nb" the first round takes "a" and removes 2 bytes; the second takes "b" and removes 1,
      // which ends the loop.
      const std::size_t end = std::min(index.find('\n'), index.size());
      if (end > 0) names.emplace(NameToId(index.substr(0, end)), std::string(index.substr(0, end)));
      index.remove_prefix(std::min(end + 1, index.size()));
    }
  }
  for (const std::string& name : given) {
    // Ids are computed from ANSI bytes, so a given UTF-8 name is converted first. The index
    // already holds ANSI names.
    const std::string ansi = platform::Utf8ToAnsi(name);
    names.emplace(NameToId(ansi), ansi);
  }
  return names;
}

struct SourceFile {
  fs::path path;
  std::string relative;  // UTF-8, backslash separators
};

// True when `path` (canonical) is `folder` (canonical) or below it.
bool IsInside(const fs::path& path, const fs::path& folder) {
  // Compares whole path components: from "/a/b", the path "/a/b/c" becomes "c", while "/a/bc"
  // becomes "../bc" and counts as outside. The result is empty when no relative path exists.
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

bool CollectFiles(const fs::path& dir, const fs::path& output, std::vector<SourceFile>& files,
                  std::ostream& err) {
  std::error_code error;
  // The output need not exist yet, which weakly_canonical allows and canonical does not.
  const fs::path outputPath = fs::weakly_canonical(output, error);
  const fs::path root = fs::canonical(dir, error);
  fs::recursive_directory_iterator walk(dir, error);
  // A failed increment also ends the walk, so the error test after the loop is what tells a broken
  // walk from a finished one. Linked folders are not entered by default.
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    std::error_code entryError;
    // Follows links, so a link to a file passes and needs the test below, while a dangling link or
    // a link to a folder is skipped.
    if (!walk->is_regular_file(entryError)) continue;
    const fs::path real = fs::weakly_canonical(walk->path(), entryError);
    if (real == outputPath) continue;  // a previous pack inside DIR
    // A link is followed only to a file inside DIR: a pack never takes in files from elsewhere unseen.
    if (walk->is_symlink(entryError) && !IsInside(real, root)) {
      err << "vxpack: '" << walk->path().string() << "' is a link to a file outside '" << dir.string()
          << "'; copy the file into the folder to pack it\n";
      return false;
    }
    std::string relative = walk->path().lexically_relative(dir).generic_string();
    std::replace(relative.begin(), relative.end(), '/', '\\');
    files.push_back({walk->path(), std::move(relative)});
  }
  if (error) {
    err << "vxpack: cannot read the folder '" << dir.string() << "': " << error.message() << "\n";
    return false;
  }
  // The order of a directory walk is unspecified; sorting gives the same folder the same order of
  // records and index lines each time.
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.relative < b.relative; });
  return true;
}

int Create(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> operands;
  luarun::ChunkLayout layout = luarun::NativeLayout();
  for (std::size_t k = 1; k < args.size(); ++k) {
    if (args[k] == "--32-bit") {
      layout = luarun::kLayout32;
    } else if (args[k].starts_with("-")) {
      // A folder or pack whose name begins with '-' needs a path in front, such as "./-art".
      err << "vxpack: unknown option '" << args[k] << "'\n";
      return Usage(err);
    } else {
      operands.push_back(args[k]);
    }
  }
  if (operands.size() != 2) return Usage(err);
  const fs::path output = operands[0];
  const fs::path dir = operands[1];
  std::error_code error;
  if (!fs::is_directory(dir, error)) {
    err << "vxpack: '" << dir.string() << "' is not a folder\n";
    return 1;
  }
  std::vector<SourceFile> files;
  if (!CollectFiles(dir, output, files, err)) return 1;

  res::PackWriter writer;
  std::unordered_map<std::uint32_t, std::string> namesById;
  std::string index;
  for (const SourceFile& file : files) {
    std::string bytes;
    if (!ReadWholeFile(file.path, bytes)) {
      err << "vxpack: cannot read '" << file.path.string() << "'\n";
      return 1;
    }
    std::string name = file.relative;
    if (EndsWithLua(name)) {
      // The leading '@' tells Lua that the chunk name is a file name, so its messages read like
      // "bad.lua:1:".
      luarun::ChunkResult compiled = luarun::Compile(bytes, "@" + file.relative, layout);
      if (!compiled.ok) {
        err << "vxpack: " << file.relative << ": " << compiled.error << "\n";
        return 1;
      }
      bytes = std::move(compiled.chunk);
      // Done after compiling, so that messages and debug information keep the source's own name.
      name += 'c';
    }
    const std::string ansi = platform::Utf8ToAnsi(name);
    // Characters missing from the code page do not survive the way there and back, so a difference
    // shows that the stored name would be another one.
    if (platform::AnsiToUtf8(ansi) != name) {
      err << "vxpack: the name '" << name << "' cannot be written in the ANSI code page\n";
      return 1;
    }
    if (ansi.size() > kLongestName) {
      err << "vxpack: the name '" << name << "' is longer than " << kLongestName << " bytes\n";
      return 1;
    }
    const std::uint32_t id = NameToId(ansi);
    // Add fails when the id is taken, and namesById then supplies the name that took it. Besides
    // names differing in case, x.lua next to x.luac ends here, as both are stored as x.luac.
    if (!writer.Add(ansi, bytes)) {
      err << "vxpack: '" << name << "' and '" << platform::AnsiToUtf8(namesById[id]) << "' get the same id "
          << Hex(id) << " (names that differ only in letter case are one name)\n";
      return 1;
    }
    namesById.emplace(id, ansi);
    index += ansi;
    index += '\n';
  }
  // Added last, once the index is complete; the index does not list itself.
  if (!writer.Add(kNameIndexEntry, index)) {
    err << "vxpack: a file of DIR takes the name of the name index '" << kNameIndexEntry << "'\n";
    return 1;
  }
  // Checked before any folder or file is made, so a set of files that is too large leaves nothing
  // on the disk.
  if (!writer.Fits()) {
    err << "vxpack: the files do not fit a pack (4 GiB at most)\n";
    return 1;
  }
  if (output.has_parent_path()) fs::create_directories(output.parent_path(), error);
  if (!writer.Write(output)) {
    err << "vxpack: cannot write '" << output.string() << "'\n";
    return 1;
  }
  out << "created " << output.string() << ": " << files.size() << " files\n";
  return 0;
}

int List(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) return Usage(err);
  CVXPFileLoader pack;
  if (!OpenPack(args[1], pack, err)) return 1;
  // Names given on the command line only label records; they do not narrow the list.
  const auto names = KnownNames(pack, std::vector<std::string>(args.begin() + 2, args.end()));
  char line[64];
  out << "id             size     offset  name\n";
  for (const vxres::PackRecord& record : pack.Records()) {
    std::snprintf(line, sizeof line, "%08X %10u %10u", record.id, record.size, record.offset);
    out << line;
    const auto name = names.find(record.id);
    if (name != names.end()) out << "  " << platform::AnsiToUtf8(name->second);
    // Compares addresses, so `record` has to stay a reference into the loader's own records; a
    // copy would make each record look like a duplicate.
    if (pack.Find(record.id) != &record) out << "  (duplicate id, never read)";
    out << "\n";
  }
  out << pack.Records().size() << " records\n";
  return 0;
}

int Extract(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) return Usage(err);
  std::vector<std::string> wanted;
  std::string outputDir;
  for (std::size_t k = 2; k < args.size(); ++k) {
    if (args[k] == "-o") {
      // Steps on to the folder after "-o", which may stand anywhere behind the pack. As the last
      // word it has no value and is a usage error.
      if (++k == args.size()) return Usage(err);
      outputDir = args[k];
    } else {
      wanted.push_back(args[k]);
    }
  }
  if (outputDir.empty()) return Usage(err);
  CVXPFileLoader pack;
  if (!OpenPack(args[1], pack, err)) return 1;
  if (wanted.empty()) {
    // Sorts the names, which the unordered map returns in no fixed order. Index names without a
    // record are left out here; Verify reports them.
    std::map<std::string, std::uint32_t> byName;
    for (const auto& [id, name] : KnownNames(pack, {})) {
      if (name != kNameIndexEntry && pack.Find(id) != nullptr) byName.emplace(platform::AnsiToUtf8(name), id);
    }
    if (byName.empty()) {
      err << "vxpack: no names given and '" << args[1] << "' has no name index\n";
      return 1;
    }
    for (const auto& entry : byName) wanted.push_back(entry.first);
  }

  // One bad name does not stop the others: the loop goes on and the status remembers the failure.
  int status = 0;
  for (const std::string& name : wanted) {
    // A name from the pack or the command line becomes a path below, so one like "..\escape" has
    // to be turned away before anything is created.
    if (!platform::StaysInside(name)) {
      err << "vxpack: refusing to write '" << name << "' outside the output folder\n";
      status = 1;
      continue;
    }
    // Packs name entries with backslashes; a name typed with slashes finds the same entry.
    std::string ansi = platform::Utf8ToAnsi(name);
    // The spelling as given is tried first, so an entry stored with slashes is still found.
    // "dir/file" becomes "dir\file" only when that fails.
    if (pack.Find(NameToId(ansi)) == nullptr) std::replace(ansi.begin(), ansi.end(), '/', '\\');
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    if (!pack.Load(ansi, &data, &size)) {
      // Load fails both for an unknown id and for bytes outside the pack; Find tells the two
      // apart.
      err << "vxpack: "
          << (pack.Find(NameToId(ansi)) != nullptr ? "the bytes of '" + name + "' lie outside the pack"
                                                   : "no entry named '" + name + "'")
          << "\n";
      status = 1;
      continue;
    }
    std::string relative = name;
    // Works on the UTF-8 name, where a 5C byte is always a backslash; in a double-byte ANSI name
    // it can be the second half of a character. The file keeps the spelling that was asked for.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const fs::path target = fs::path(outputDir) / relative;
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (!WriteWholeFile(target, data, size)) {
      err << "vxpack: cannot write '" << target.string() << "'\n";
      status = 1;
      continue;
    }
    out << "extracted " << name << " (" << size << " bytes)\n";
  }
  return status;
}

int Verify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) return Usage(err);
  CVXPFileLoader pack;
  if (!OpenPack(args[1], pack, err)) return 1;
  std::vector<std::string> problems = CheckPack(pack);
  const auto names = KnownNames(pack, {});
  // Compiled chunks must pass the check the hall makes before it loads one.
  for (const vxres::PackRecord& record : pack.Records()) {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    // Leaves out duplicates and records whose bytes cannot be loaded, which CheckPack looks for.
    if (pack.Find(record.id) != &record || !pack.LoadId(record.id, &data, &size)) continue;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    // Entries that are not compiled chunks, such as pictures, need no check; for a bad chunk Check
    // leaves the reason in `error`.
    if (!luarun::IsCompiledChunk(bytes) || luarun::Check(bytes, error)) continue;
    const auto name = names.find(record.id);
    problems.push_back(
        (name != names.end() ? "'" + platform::AnsiToUtf8(name->second) + "'" : "id " + Hex(record.id)) +
        ": bad compiled chunk: " + error);
  }
  for (const auto& [id, name] : names) {
    // KnownNames puts the index's own name in the map even for a pack without an index, so its
    // absence is no problem.
    if (pack.Find(id) == nullptr && name != kNameIndexEntry) {
      problems.push_back("the name index lists '" + platform::AnsiToUtf8(name) +
                         "' but no record has its id");
    }
  }
  for (const std::string& problem : problems) err << args[1] << ": " << problem << "\n";
  if (!problems.empty()) return 1;
  out << args[1] << ": " << pack.Records().size() << " records, sound\n";
  return 0;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Looks at every word before the command is chosen, so "create --help" prints the usage and
  // succeeds.
  for (const std::string& arg : args) {
    if (arg == "--help") {
      out << kUsage;
      return 0;
    }
    if (arg == "--version") {
      out << "vxpack (vxclient) " << vx::settings::kVersion << "\n";
      return 0;
    }
  }
  if (args.empty()) return Usage(err);
  const std::string& command = args[0];
  // Only create reads options of its own; elsewhere a word like an option is a mistake, never a pack name.
  if (command != "create") {
    // Looks for two dashes, so the "-o" of extract gets through.
    for (const std::string& arg : args) {
      if (arg.starts_with("--")) {
        err << "vxpack: unknown option '" << arg << "'\n";
        return Usage(err);
      }
    }
  }
  if (command == "create") return Create(args, out, err);
  if (command == "list") return List(args, out, err);
  if (command == "extract") return Extract(args, out, err);
  if (command == "verify") return Verify(args, out, err);
  if (command == "-h" || command == "help") {
    out << kUsage;
    return 0;
  }
  err << "vxpack: unknown command '" << command << "'\n";
  return Usage(err);
}

}  // namespace vxpack
