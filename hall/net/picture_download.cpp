/*
 * Takes bytes out of a packet and stores them as one file in a folder chosen by number. The bytes
 * are read before the name is checked, so the read position moves on even when the name is then
 * refused. Success is reported only once the file has been closed.
 */
#include "hall/net/picture_download.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"

namespace {

std::u16string_view DownloadFolder(std::int32_t folderNumber) {
  switch (folderNumber) {
    case 0:
      return u"DownLoad\\Head";
    case 1:
      return u"DownLoad\\Hall";
    case 2:
      return u"DownLoad\\Game";
    default:
      return u"DownLoad";
  }
}

// Without separators or a colon the file lands directly in the chosen folder: "a.jpg" passes,
// "..\a.jpg" does not.
bool IsPlainFileName(std::u16string_view name) {
  return !name.empty() && name != u"." && name != u".." &&
         name.find_first_of(u"\\/:") == std::u16string_view::npos;
}

// Makes the folder unless it is one already; a failure shows later, when the file cannot be created.
void EnsureFolder(std::u16string_view name) {
  const std::filesystem::path folder = platform::ResolveWide(name);
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder, ignored)) std::filesystem::create_directory(folder, ignored);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool SaveDownload(std::int32_t folderNumber, std::string_view ansiName, std::int32_t length,
                  CVXPacket& packet) {
  // Has to come before the vector is sized, as a negative length cast to size_t would ask for an
  // enormous one.
  if (length < 0 || static_cast<std::size_t>(length) > CByteBuffer::kMaxSize) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  packet.ReadBytes(bytes.data(), bytes.size());

  const std::u16string name = ToWide(ansiName);
  if (!IsPlainFileName(name)) return false;
  // create_directory makes one level only, so the parent comes first. For an unlisted folder
  // number both calls name this same folder.
  EnsureFolder(u"DownLoad");
  const std::u16string folder(DownloadFolder(folderNumber));
  EnsureFolder(folder);

  const std::filesystem::path file = platform::ResolveWide(folder + u"\\" + name);
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
  if (!out) return false;
  const std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), out.get());
  // release keeps the deleter from closing the file a second time. Buffered bytes may be written
  // out only on closing, so the result of fclose counts too.
  return std::fclose(out.release()) == 0 && written == bytes.size();
}
