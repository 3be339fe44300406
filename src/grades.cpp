// SPDX-License-Identifier: MIT
// The grades executable: one run, as src/main.cpp tells it. The run is a
// function of its own, declared in run.hpp, so that the run fuzzer and the
// tests can call it on simulated streams; this file only calls it.

#include "run.hpp"

int main()
{
    return run_grades();
}
