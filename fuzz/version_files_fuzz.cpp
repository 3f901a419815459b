// A verser.ini of any shape: every key it lists for fetching is a safe name below the program folder, and
// every refused one is not; version comparison of any two texts never says both are older.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "update/version_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string client = input.ConsumeRandomLengthString(24);
  const std::string server = input.ConsumeRandomLengthString(24);
  if (!client.empty() && !server.empty() && update::CompareVersions(client, server) == 1 &&
      update::CompareVersions(server, client) == 1) {
    std::abort();
  }
  const std::string installed = input.ConsumeRandomLengthString(8);
  const update::ChangedFiles changed = update::FindChangedFiles(
      input.ConsumeRemainingBytesAsString(), [&](const std::string&) { return installed; });
  for (const std::string& key : changed.keys) {
    if (!update::SafeRelativeName(key) || key.find(',') != std::string::npos || key.size() > 259)
      std::abort();
  }
  for (const std::string& key : changed.refused) {
    if (update::SafeRelativeName(key)) std::abort();
  }
  return 0;
}
