// SPDX-License-Identifier: MIT
#pragma once

// Rounds a result to binary32 before it takes part in the next step.
//
// An x87 FPU keeps intermediate results in 80-bit registers, so without a
// store 3e38 + 3e38 would stay finite and every later step would see more
// precision than a float has. A store through a volatile float is the one
// portable way to force the rounding; on SSE it costs a store and a load.
inline float binary32(float result)
{
    volatile float stored = result;
    return stored;
}
