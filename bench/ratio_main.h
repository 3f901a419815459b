// Runs the registered benchmarks and prints, for each pair, how our figure compares with its anchor.
#pragma once

#include <initializer_list>
#include <string>

namespace vxbench {

// `ours` and `anchor` are full benchmark names (with their arguments, e.g. "BM_Md5/1048576"). Both must do the
// same work per iteration; the ratio is anchor time / our time, so 1.0 means as fast and more is faster.
struct Ratio {
  std::string ours;
  std::string anchor;
  double goal;  // the least ratio we aim for
};

int RunWithRatios(int argc, char** argv, std::initializer_list<Ratio> ratios);

}  // namespace vxbench
