#include "update/version_files.h"

#include <algorithm>
#include <array>

#include "platform/paths.h"
#include "platform/text.h"

namespace update {

namespace {

constexpr std::size_t kLineLimit = 259;

// The three parts of a version: before the first '.', then the rest cut again at its first '.'. A text
// without '.' has an empty part before and the whole text after.
std::array<int, 3> VersionParts(std::string_view version) {
  auto split = [](std::string_view text) {
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) return std::pair{std::string_view(), text};
    return std::pair{text.substr(0, dot), text.substr(dot + 1)};
  };
  const auto [first, rest] = split(version);
  const auto [second, third] = split(rest);
  return {platform::ParseDecimal(first), platform::ParseDecimal(second), platform::ParseDecimal(third)};
}

}  // namespace

int CompareVersions(std::string_view client, std::string_view server) {
  if (client.empty()) return 1;
  return VersionParts(client) < VersionParts(server) ? 1 : 0;
}

bool SafeRelativeName(std::string_view name) {
  if (!platform::StaysInside(name)) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == ',') return false;
  }
  return true;
}

ChangedFiles FindChangedFiles(std::string_view verserText,
                              const std::function<std::string(const std::string&)>& installed) {
  ChangedFiles changed;
  while (!verserText.empty()) {
    const std::size_t end = verserText.find('\n');
    std::string_view line = verserText.substr(0, end);
    verserText.remove_prefix(end == std::string_view::npos ? verserText.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = line.substr(0, kLineLimit);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    const std::string key(line.substr(0, equals));
    const std::string_view version = line.substr(equals + 1);
    if (installed(key) == version) continue;
    (SafeRelativeName(key) ? changed.keys : changed.refused).push_back(key);
  }
  return changed;
}

Download VersionListDownload() {
  return {"ver", "ver.lua", "", "ver.lua"};
}

Download FileListDownload() {
  return {"verser", "verser.ini", "", "verser.ini"};
}

Download FileDownload(const std::string& key) {
  // The separators of the text, not every byte 0x5C: in GBK that is also the second byte of some characters.
  std::string text = platform::AnsiToUtf8(key);
  const bool converted = !text.empty() || key.empty();
  if (!converted) text = key;
  std::replace(text.begin(), text.end(), '\\', '/');
  return {key, converted ? platform::Utf8ToAnsi(text) : text, "", key};
}

Download HallPackDownload(std::string_view entry) {
  const std::size_t underscore = entry.find('_');
  const std::string p(entry.substr(0, underscore));
  const std::string q(underscore == std::string_view::npos ? std::string_view()
                                                           : entry.substr(underscore + 1));
  return {std::string(entry), p + "/" + q + "/" + q + ".vxp", p + "\\" + q + "\\", q + ".vxp"};
}

Download GamePackDownload(std::string_view gameName, std::string_view gameMode, std::string_view entry) {
  const std::string a(gameName), b(gameMode), e(entry);
  return {a + "_" + b + "_" + e, "game/" + a + "/" + b + "/" + e + "/" + e + ".vxp",
          "game\\" + a + "\\" + b + "\\" + e + "\\", e + ".vxp"};
}

std::string TakeFirstEntry(std::string& list) {
  const std::size_t comma = list.find(',');
  std::string entry = list.substr(0, comma);
  list.erase(0, comma == std::string::npos ? list.size() : comma + 1);
  return entry;
}

std::string DownloadUrl(std::string_view serverAddress, const Download& download) {
  // A URL holds no blank, and '#', '?' or '%' would end or change its path: every byte but the unreserved
  // ones and '/' is escaped, and the ANSI text goes as UTF-8, as web servers name files.
  const std::string utf8 = platform::AnsiToUtf8(download.urlPath);
  const std::string& bytes = utf8.empty() ? download.urlPath : utf8;
  std::string url = "http://" + std::string(serverAddress) + "/";
  for (const unsigned char c : bytes) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      url += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      url += {'%', kHex[c >> 4], kHex[c & 0xF]};
    }
  }
  return url;
}

}  // namespace update
