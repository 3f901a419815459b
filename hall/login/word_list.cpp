#include "hall/login/word_list.h"

#include "hall/res/res_script.h"

bool HasSensitiveWord(const std::u16string& packPath, std::u16string_view nickname) {
  CResScript runner;
  if (!RunPackEntry(runner, packPath, "CharList.luac")) return false;
  bool found = false;
  for (bool more = runner.FirstItem("CHARLIST"); more; more = runner.NextItem()) {
    if (!runner.ItemIsText()) continue;
    const std::u16string word = runner.GetItemString();
    // A word too long to convert reads as empty text; it must not then match every nickname.
    if (word.empty() && !runner.GetItemStringA().empty()) continue;
    if (nickname.find(word) != std::u16string_view::npos) {
      found = true;
      break;
    }
  }
  runner.Close();
  return found;
}
