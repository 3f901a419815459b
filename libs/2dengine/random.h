// The engine's random numbers: one generator for the whole process, seeded from the clock unless a seed is
// set.
#pragma once

#include <cstdint>

// The platform's name, which the hall's code is written against.
class CVXRandom {
 public:
  static void Random_Seed(std::uint32_t seed);
  // Uniform in [min, max], both ends included; min > max is read as the same range reversed.
  static int Random_Int(int min, int max);
  // Uniform in [min, max) (min itself when the range is empty).
  static float Random_Float(float min, float max);
};
