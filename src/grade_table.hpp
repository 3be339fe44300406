// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>

// The class's grades: one row per student, in the order of entry, so the row
// index is the student number shown in the prompts.
inline constexpr int CLASS_SIZE = 10;

inline constexpr std::size_t COL_P1 = 0;
inline constexpr std::size_t COL_P2 = 1;
inline constexpr std::size_t COL_AVERAGE = 2;

// An average equal to or above this passes.
inline constexpr float PASS_MARK = 6.0F;

using GradeRow = std::array<float, 3>;
using GradeTable = std::array<GradeRow, CLASS_SIZE>;
