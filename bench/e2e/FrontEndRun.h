// Whole upgrades by the front ends as programs of their own, and by the minimal host that they
// are measured against: the simulator program on a pseudo-terminal named COM7 in a port map
// file, and the program as a child process whose own peak resident size, processor time and
// context switches its exit reports.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sim/Verdict.h"

namespace bench {

enum class TFrontEnd {
  Console,      // upgrader-cli --yes
  QtWindow,     // the upgrader's Qt window offscreen, its buttons pressed as a user would
  MinimalHost,  // bench/e2e/MinimalHost.cpp: blocking reads and writes, nothing else
};

struct FrontEndRun {
  bool upgraded = false;  // the program said so and the flash holds the image
  double peakMiB = 0;
  // Over the program's whole run.
  double cpuSeconds = 0;
  long contextSwitches = 0;
  sim::Verdict verdict;
};

const char* NameOf(TFrontEnd frontEnd);
// Whether this build has the front end's program.
bool Built(TFrontEnd frontEnd);
// The front end upgrades the simulator program, started with `simulatorOptions` beside the
// image it expects; with `verify` it reads the flash back too (not the Qt window: the upgrader
// never verifies).
FrontEndRun UpgradeWith(TFrontEnd frontEnd, std::size_t imageSize,
                        const std::vector<std::string>& simulatorOptions, bool verify = false);
// The peak resident size of a minimal Qt Widgets program shown on the same platform; none in
// a build without Qt.
std::optional<double> QtFloorMiB();

}  // namespace bench
