// The login result and server list handlers over bodies of any length and content: short bodies read as
// zeros beyond their end, and only the address kinds 1, 3 and 7 are stored.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "hall/core/app.h"
#include "hall/login/login_exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> body(data + 1, size - 1);
  CVXApp* app = GetApp();
  if (data[0] & 1) {
    login::GetLoginExchange().OnLoginResult(body);
  } else {
    login::GetLoginExchange().OnServerList(body);
    for (std::int32_t kind : {1, 3, 7}) {
      if (app->Endpoint(kind)->host.size() > 255) std::abort();
    }
  }
  return 0;
}
