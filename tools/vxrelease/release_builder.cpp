/*
 * Turns an installation folder into an update folder in two passes. The first walks the tree and
 * sorts each file into a pack, a loose file or something to leave out; the second copies the
 * collected items to their URL paths, signs programs in the copy and hashes the result. A pack
 * gets its version from the game.ini beside it, a loose file from its published bytes. The two
 * version lists are written at the end from the maps filled on the way.
 */
#include "tools/vxrelease/release_builder.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>
#include <vector>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/signature.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace vxrelease {

namespace {

// A version text that changes with the bytes: the first 16 hex digits of their BLAKE2b hash.
std::string ContentVersion(const fs::path& file) {
  crypto_generichash_state state;
  // The state is set up for 16 bytes of output and the final call has to ask for the same length;
  // only the first 8 bytes go into the text.
  crypto_generichash_init(&state, nullptr, 0, 16);
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buffer(1 << 16);
  // The last read falls short and fails, so gcount keeps the loop going for the tail: a 70000-byte
  // file gives blocks of 65536 and 4464, then a count of 0 ends it.
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  unsigned char hash[16];
  crypto_generichash_final(&state, hash, sizeof hash);
  char hex[33];
  sodium_bin2hex(hex, sizeof hex, hash, 8);
  return hex;
}

bool IsExecutable(const fs::path& file) {
  return access(file.c_str(), X_OK) == 0;
}

// Files of the updater's own bookkeeping, never published.
bool IsUpdaterRecord(const std::string& relative) {
  static const char* const kRecords[] = {"vercli.ini", "ver.lua", "verser.ini", "update.log"};
  for (const char* record : kRecords) {
    if (platform::AnsiEqualsNoCase(relative, record)) return true;
  }
  // The suffixes match at any depth, while '~' is tested at the start of the path, so it covers
  // root files and whatever lies below a root folder named that way.
  return platform::EndsWithNoCase(relative, ".part") || platform::EndsWithNoCase(relative, ".part.info") ||
         platform::EndsWithNoCase(relative, ".new") || relative.starts_with("~");
}

// The pack key of a pack folder (P\Q or game\A\B\E), its pack file name and the folder of its URL path;
// nothing for other folders. The updater asks for the names of its pack lists in lower case (hall/image/,
// not the hall's hall\Image\); only a game's A and B keep their case.
struct PackFolder {
  std::string key;
  std::string file;
  std::string urlFolder;
};
// Only A to Z change, whatever the locale, so the bytes of a UTF-8 name outside ASCII pass through
// untouched.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}
// hall/Image gives hall_image, image.vxp and hall/image; Game/X/y/UI gives X_y_ui, ui.vxp and
// game/X/y/ui. The number of components decides, so a file deeper down, as in hall/image/old,
// belongs to no pack.
std::optional<PackFolder> PackOf(const fs::path& relativeFolder) {
  std::vector<std::string> parts;
  for (const fs::path& part : relativeFolder) parts.push_back(part.string());
  const std::string top = parts.empty() ? "" : Lower(parts[0]);
  if (parts.size() == 2 && (top == "hall" || top == "game")) {
    const std::string q = Lower(parts[1]);
    return PackFolder{top + "_" + q, q + ".vxp", top + "/" + q};
  }
  if (parts.size() == 4 && top == "game") {
    const std::string e = Lower(parts[3]);
    return PackFolder{parts[1] + "_" + parts[2] + "_" + e, e + ".vxp",
                      top + "/" + parts[1] + "/" + parts[2] + "/" + e};
  }
  return std::nullopt;
}

std::string Key(const fs::path& relative) {
  std::string key;
  for (const fs::path& part : relative) {
    if (!key.empty()) key += '\\';
    key += part.string();
  }
  return key;
}

// Has to run before the key is turned into ANSI: in UTF-8 a backslash byte is always a backslash,
// but in a code page such as GBK it can be the second half of a character.
std::string UrlPath(std::string key) {
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

bool CopyTo(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code code;
  // A failure here is not reported by itself: the copy into the absent folder then fails too, and
  // its code makes the message.
  fs::create_directories(to.parent_path(), code);
  if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, code)) {
    error = "cannot copy " + from.string() + " to " + to.string() + ": " + code.message();
    return false;
  }
  return true;
}

// The lists are ANSI text: a name must come back from it as it was, or the updater asks for another file.
bool HeldByAnsi(const std::string& utf8) {
  return platform::AnsiToUtf8(platform::Utf8ToAnsi(utf8)) == utf8;
}

// The map gives the lines in key order, so equal contents give equal bytes. Binary mode keeps \r\n
// as written, and the flush brings a late write error into the return value.
bool WriteList(const fs::path& file, const std::map<std::string, std::string>& entries) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "[vers]\r\n";
  for (const auto& [key, version] : entries) out << platform::Utf8ToAnsi(key) << '=' << version << "\r\n";
  return static_cast<bool>(out.flush());
}

}  // namespace

// The suffix is tested first, so an executable x.so becomes a library name, not a program's.
// Without an extension the execute permission decides: a plain README keeps its name, and so does
// an executable start.sh.
std::string PublishedName(const fs::path& file) {
  const std::string name = file.filename().string();
  if (platform::EndsWithNoCase(name, ".so")) return name.substr(0, name.size() - 3) + ".dll";
  if (file.extension().empty() && IsExecutable(file)) return name + ".exe";
  return name;
}

// Stops at the first problem with ok still false and error set. A refusal during the walk leaves
// the output untouched; a failure while copying or signing leaves the files copied so far, without
// new lists.
ReleaseResult BuildRelease(const fs::path& installation, const fs::path& output,
                           const fs::path& secretKeyFile,
                           const std::function<void(const Progress&)>& progress) {
  ReleaseResult result;
  std::error_code code;
  if (!fs::is_directory(installation, code)) {
    result.error = "no installation folder " + installation.string();
    return result;
  }
  // Needed before the hashing below; a repeated call returns 1, so only a negative result is a
  // failure.
  if (sodium_init() < 0) {
    result.error = "libsodium does not start";
    return result;
  }
  // What to publish, and how much of it.
  struct Item {
    fs::path source;
    std::string key;      // verser.ini key; empty for a pack
    std::string urlPath;  // where it goes in the output
    bool sign = false;
  };
  std::vector<Item> items;
  std::map<std::string, std::string> packVersions;
  Progress counted;
  const std::string updater = platform::NativeFileName("Update.exe");
  const std::string library = platform::NativeFileName("HttpKernel.dll");
  // An output folder inside the installation is not part of it (a second run would publish the first).
  std::error_code ignored;
  // weakly_canonical also takes a folder that does not exist yet, and it resolves links and "..",
  // so both sides of the comparison below have one form.
  const fs::path outputFolder = fs::weakly_canonical(output, ignored);
  for (auto entry = fs::recursive_directory_iterator(installation, code); !code && entry != fs::end(entry);
       entry.increment(code)) {
    if (entry->is_directory(code) && fs::weakly_canonical(entry->path(), ignored) == outputFolder) {
      // The loop's increment would otherwise step down into the folder even after the continue.
      entry.disable_recursion_pending();
      continue;
    }
    if (!entry->is_regular_file(code)) continue;
    const fs::path relative = fs::relative(entry->path(), installation, code);
    const fs::path folder = relative.parent_path();
    const std::string name = relative.filename().string();
    if (IsUpdaterRecord(Key(relative))) continue;
    if (const std::optional<PackFolder> pack = PackOf(folder)) {
      // The pack folder's game.ini only supplies the version. Files other than it and the pack
      // itself fall through and are published as loose files.
      if (platform::AnsiEqualsNoCase(name, "game.ini")) continue;
      if (platform::AnsiEqualsNoCase(name, pack->file)) {
        if (!HeldByAnsi(pack->key)) {
          result.error = "the pack folder " + folder.string() + " has a name the ANSI code page cannot hold";
          return result;
        }
        // Read through the folder's own spelling: urlFolder is in lower case and need not exist on
        // a case-sensitive file system.
        const std::string version =
            platform::ProfileReadString(installation / folder / "game.ini", "VERSION", "version", "", 200);
        if (version.empty()) {
          result.error = "the pack folder " + folder.string() + " has no version in its game.ini";
          return result;
        }
        packVersions[pack->key] = version;
        items.push_back({entry->path(), "", pack->urlFolder + "/" + pack->file, false});
        counted.bytesTotal += entry->file_size(code);
        continue;
      }
    }
    // Only root files get the self-update names; the same library in lib goes out as
    // lib\HttpKernel.dll.
    std::string published = folder.empty() && name == updater   ? "update1.exe"
                            : folder.empty() && name == library ? "HttpKernel1.dll"
                                                                : PublishedName(entry->path());
    const std::string key = Key(folder / published);
    // An '=' inside a name would end the key too early in its "key=version" line.
    if (key.find_first_of(",=\r\n") != std::string::npos) {
      result.error = "the file name " + key + " cannot be a key of verser.ini (',', '=' or a line break)";
      return result;
    }
    if (!HeldByAnsi(key)) {
      result.error = "the file name " + key + " has characters the ANSI code page cannot hold";
      return result;
    }
    // Judged by the published name, so that engine.so counts as a library once it is engine.dll.
    const bool program =
        platform::EndsWithNoCase(published, ".exe") || platform::EndsWithNoCase(published, ".dll");
    items.push_back({entry->path(), key, UrlPath(key), program});
    counted.bytesTotal += entry->file_size(code);
  }
  if (code) {
    result.error = "cannot read the installation: " + code.message();
    return result;
  }
  counted.filesTotal = items.size();
  // Directory iteration has no fixed order; sorting makes the order of copying and of progress
  // reports repeatable.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.urlPath < b.urlPath; });

  std::map<std::string, std::string> fileVersions;
  for (const Item& item : items) {
    const fs::path target = output / item.urlPath;
    if (!CopyTo(item.source, target, result.error)) return result;
    // The copy is signed, not the source. On a repeated run CopyTo has just put the unsigned file
    // back, so signatures do not pile up.
    if (item.sign && !platform::SignFile(target, secretKeyFile)) {
      result.error = "cannot sign " + target.string() + " with " + secretKeyFile.string();
      return result;
    }
    // Hashed after signing, so that the version covers the bytes the updater downloads.
    if (!item.key.empty()) fileVersions[item.key] = ContentVersion(target);
    ++counted.filesDone;
    // The source's size, as in bytesTotal: signing may change the size of the copy, and the two
    // sums would no longer meet.
    counted.bytesDone += fs::file_size(item.source, code);
    if (progress) progress(counted);
  }
  // Written last, so that a list from this run names no file that has yet to be copied.
  if (!WriteList(output / "ver.lua", packVersions) || !WriteList(output / "verser.ini", fileVersions)) {
    result.error = "cannot write the version lists in " + output.string();
    return result;
  }
  result.ok = true;
  result.packs = packVersions.size();
  result.files = fileVersions.size();
  return result;
}

}  // namespace vxrelease
