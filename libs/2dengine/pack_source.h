// Where the engine reads packs from. The engine knows no pack format: the host installs an opener that turns
// a pack path into a source, and the engine asks the sources for entries by name, in the order they were
// added.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vx2d {

class IPackSource {
 public:
  virtual ~IPackSource() = default;
  // True and the entry's bytes, owned by the source and valid while it lives; false when absent.
  virtual bool Read(std::string_view name, const std::uint8_t** data, std::uint32_t* size) = 0;
};

// Opens the pack at a path (application folder + relative system name); null when it cannot be opened.
using PackOpener = std::function<std::unique_ptr<IPackSource>(const std::u16string& path)>;

// Entries held in memory, for tests and for content made at run time. Names match exactly.
class MemoryPackSource : public IPackSource {
 public:
  void Put(std::string name, std::vector<std::uint8_t> bytes) {
    entries_[std::move(name)] = std::move(bytes);
  }
  bool Read(std::string_view name, const std::uint8_t** data, std::uint32_t* size) override;

 private:
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> entries_;
};

}  // namespace vx2d
