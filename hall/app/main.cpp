// The hall program.
#include <string_view>
#include <vector>

#include "hall/app/startup.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return HallMain(argv[0], arguments);
}
