#include "hall/login/server_list.h"

#include <algorithm>

#include "hall/res/res_script.h"

namespace {

// A group claims its address count; past this many it is taken as broken data rather than looped over for
// minutes while empty entries pile up.
constexpr int kMaxAddressesPerGroup = 1000;

std::u16string Decimal(int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

bool LoadServerList(const std::u16string& packPath, ServerTable& table) {
  CResScript runner;
  if (!RunPackEntry(runner, packPath, "server.luac")) return false;
  for (bool more = runner.FirstItem("Login_Server"); more; more = runner.NextItem()) {
    const int count = std::min(runner.GetInt("Count", 0), kMaxAddressesPerGroup);
    for (int i = 1; i <= count; ++i) {
      const std::u16string name = runner.GetString("EnName", u"") + Decimal(i);
      table.emplace(name, runner.GetStringA("Address" + std::to_string(i), ""));
    }
  }
  runner.Close();
  return true;
}
