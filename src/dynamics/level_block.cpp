#include "dynamics/level_block.h"

#include <cmath>

#include "protocol/wire.h"

namespace dsp {

float LevelGain(float levelDb) {
  return static_cast<float>(std::pow(10.0, static_cast<double>(levelDb) / 20.0));
}

LevelBlock MakeLevelBlock(float levelDb, uint32_t coefficient3, uint32_t coefficient4) {
  const float g = LevelGain(levelDb);
  // L^2 in double narrowed to float, the products and their sum in single precision, the
  // division and the power in double: the exact words the processor expects.
  const float square = static_cast<float>(static_cast<double>(levelDb) * levelDb);
  const float exponent = 0.0022594517f * square + 0.7999020f * levelDb;
  const float h = static_cast<float>(std::pow(10.0, static_cast<double>(exponent) / 20.0));
  return {FloatBits(g), FloatBits(h), coefficient3, coefficient4, FloatBits(g), FloatBits(h)};
}

}  // namespace dsp
