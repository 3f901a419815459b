// The info.db parser over arbitrary plain bytes; what it reads must survive writing and reading again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "hall/core/options_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::OptionsRecord options;
  vxstore::ParseOptions(std::span(data, size), options);
  if (options.nWidth < 1 || options.nHeight < 1 || options.szPass.back() != u'\0') __builtin_trap();
  core::OptionsRecord again;
  vxstore::ParseOptions(vxstore::SerializeOptions(options), again);
  if (!(again == options)) __builtin_trap();
  return 0;
}
