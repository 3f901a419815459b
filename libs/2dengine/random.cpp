/*
 * Integer and float draws share one Mersenne Twister, so repeating a sequence after Random_Seed
 * takes the same calls in the same order.
 */
#include "libs/2dengine/random.h"

#include <chrono>
#include <random>
#include <utility>

namespace {

std::mt19937& Generator() {
  static std::mt19937 generator(
      static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return generator;
}

}  // namespace

void CVXRandom::Random_Seed(std::uint32_t seed) {
  Generator().seed(seed);
}

int CVXRandom::Random_Int(int min, int max) {
  if (min > max) std::swap(min, max);
  return std::uniform_int_distribution<int>(min, max)(Generator());
}

float CVXRandom::Random_Float(float min, float max) {
  // Two negated comparisons also catch a NaN bound; nothing is drawn from the generator here.
  if (!(min < max) && !(max < min)) return min;
  // 24 random bits give every float step of [0, 1) the same weight.
  const float unit = static_cast<float>(Generator()() >> 8) * (1.0f / 16777216.0f);
  return min + (max - min) * unit;
}
