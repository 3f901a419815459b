// A program that loses a block of its own on purpose: the sanitizer build runs it with the leak suppressions
// of every test (cmake/lsan.supp) and expects LeakSanitizer's report, so that a suppression broad enough to
// hide a leak of this project's code fails the suite.
#include <string>

namespace {

// Not inlined, so that the lost block's stack names this program's code.
[[gnu::noinline]] std::string* MakeAndLose(const char* text) {
  return new std::string(text, 64);
}

}  // namespace

int main() {
  static const char kText[64] = "a block that nothing frees";
  std::string* volatile lost = MakeAndLose(kText);
  lost = nullptr;
  return lost == nullptr ? 0 : 1;
}
