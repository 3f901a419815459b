/*
 * Creates the 2D engine for the hall and lets it read `.vxp` packs. CreateEngineObject puts an
 * opener into the engine's configuration; called with a path, the opener returns a pack source
 * that passes reads on to its own CVXPFileLoader.
 */
#include "hall/engine/engine.h"

#include <memory>

#include "hall/res/pack_loader.h"

namespace hall_engine {
namespace {

class VxpPackSource : public vx2d::IPackSource {
 public:
  bool Open(const std::u16string& path) { return loader_.Open(path); }
  bool Read(std::string_view name, const std::uint8_t** data, std::uint32_t* size) override {
    return loader_.Load(name, data, size);
  }

 private:
  CVXPFileLoader loader_;
};

}  // namespace

vx2d::PackOpener VxpPackOpener() {
  return [](const std::u16string& path) -> std::unique_ptr<vx2d::IPackSource> {
    auto source = std::make_unique<VxpPackSource>();
    // Null tells the caller that the pack did not open, so no half-opened source gets out.
    if (!source->Open(path)) return nullptr;
    return source;
  };
}

}  // namespace hall_engine

vx2d::Engine* CreateEngineObject(int width, int height, int version, IEventReceiver* owner) {
  if (version != 1) return nullptr;
  vx2d::EngineConfig config;
  config.width = width;
  config.height = height;
  config.owner = owner;
  config.opener = hall_engine::VxpPackOpener();
  return vx2d::CreateEngine(config);
}
