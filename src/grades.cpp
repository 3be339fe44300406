// SPDX-License-Identifier: MIT
// The grades executable: one run, as src/main.cpp tells it.

#include "run.hpp"

int main()
{
    return run_grades();
}
