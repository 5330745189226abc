// Whole upgrades by the front ends as programs of their own, for their peak memory: the
// simulator program on a pseudo-terminal named COM7 in a port map file, and the front end as a
// child process whose peak resident size its exit reports.
#pragma once

#include <cstddef>
#include <optional>

namespace bench {

struct FrontEndPeak {
  double peakMiB = 0;
  bool upgraded = false;  // the program said so and the flash holds the image
};

struct QtPeaks {
  FrontEndPeak window;
  double floorMiB = 0;  // a minimal Qt Widgets program, shown on the same platform
};

// upgrader-cli --yes upgrades the unit.
FrontEndPeak UpgradeWithConsole(std::size_t imageSize);
// The upgrader's Qt window (offscreen) upgrades the unit, its buttons pressed as a user would;
// none in a build without Qt.
std::optional<QtPeaks> UpgradeWithQtWindow(std::size_t imageSize);

}  // namespace bench
