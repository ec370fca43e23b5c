// The six-float level filter block the processor takes for a level in dB: g and h, two fixed
// shaping coefficients, then g and h again. The maximum-bass block and the room correction block
// share the formula and differ in the two constants.
#pragma once

#include <array>
#include <cstdint>

namespace dsp {

using LevelBlock = std::array<uint32_t, 6>;  // float bits, in wire order

// g = 10^(L/20); h = 10^((0.0022594517 L^2 + 0.7999020 L)/20), with the roundings the
// processor's firmware was tuned against (see level_block.cpp).
LevelBlock MakeLevelBlock(float levelDb, uint32_t coefficient3, uint32_t coefficient4);
// 10^(L/20) as a float: the linear gain of a level.
float LevelGain(float levelDb);

}  // namespace dsp
