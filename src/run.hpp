// SPDX-License-Identifier: MIT
#pragma once

// One run of grades on the standard streams, as src/main.cpp tells it: the
// class's grades read, each average and the pass rates written, or the
// message that ended the run. Returns the exit status, 0 or 1.
int run_grades();
