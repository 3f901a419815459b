#include "ui/backend.h"

namespace ui {

std::unique_ptr<BackendImpl> MakeGtkBackend() {
  return nullptr;
}

}  // namespace ui
