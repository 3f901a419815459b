/*
 * Hands the words after the program name to vxpack::Run and exits with its status.
 */
#include <iostream>

#include "tools/vxpack/vxpack_commands.h"

int main(int argc, char** argv) {
  return vxpack::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
