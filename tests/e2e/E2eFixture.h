// What the end-to-end suites share: a run against the simulator program, the texts the
// upgrader shows, and the check that "Finish!" is only ever shown for a flash that holds the
// package's image.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/UpgradeRun.h"

namespace e2e {

using namespace std::chrono_literals;

inline constexpr const char* kFailureText =
    "Firmware update failded.\nPlease reboot your Computer and your Class B Device.\nRun the program again.";
inline constexpr const char* kNotFoundText = "Please confirm your device connection and power!";
inline constexpr const char* kFlashRangeInvalid = "Flash Range Invalid";
inline constexpr const char* kOldVersion = "1.0.0";
inline constexpr const char* kNewVersion = "1.1.0";

// The command packets with `tag` among `bytes` (framed: 5A A4, length, CRC, tag, ...).
inline std::size_t CountCommands(const std::vector<std::uint8_t>& bytes, std::uint8_t tag) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 6 < bytes.size(); ++i) {
    if (bytes[i] == 0x5A && bytes[i + 1] == 0xA4 && bytes[i + 6] == tag) ++count;
  }
  return count;
}

inline const std::vector<std::uint8_t> kPing = {0x5A, 0xA6};
inline const std::string kEntrySentenceStart = "$PKVL,C,DBG,107,1,,,,,,*";

// A unit without its position reports, for runs whose point lies elsewhere. The probe takes the
// reply to its version query only if it comes within 100 ms of the first byte of that read, and
// the simulator's first report comes 1 s after its start, some 100 ms behind the probe's query:
// a busy machine that lets the report in first and holds the reply back fails the search.
inline constexpr const char* kNoPositionReports = "--ais-period-ms=0";

inline std::size_t CountText(const LineTap& tap, const std::string& text) {
  return tap.CountFromHost(std::vector<std::uint8_t>(text.begin(), text.end()));
}

inline RunSettings Settings(std::size_t imageSize, std::vector<std::string> simulatorOptions = {},
                            double timeScale = 0.05) {
  RunSettings settings;
  settings.imageSize = imageSize;
  settings.simulatorOptions = std::move(simulatorOptions);
  settings.timeScale = timeScale;
  return settings;
}

class EndToEnd : public ::testing::Test {
 protected:
  // Starts the simulator with `options` and builds the window. By default the unit waits
  // 200 ms (not its own 1 s) for the acknowledgement of an answer before it sends it again, so
  // that a unit whose answer found the line closed (a stop) restarts soon.
  void Start(RunSettings settings, std::chrono::milliseconds ackTimeout = 200ms) {
    settings.simulatorOptions.insert(
        settings.simulatorOptions.begin(),
        {std::string("--version=") + kOldVersion, std::string("--version-after=") + kNewVersion,
         "--ack-timeout-ms=" + std::to_string(ackTimeout.count())});
    run = std::make_unique<UpgradeRun>(KIT_TRANSPONDER_SIM, std::move(settings));
  }

  // Start finds the unit and shows the Firmware Version page; Yes starts the upgrade.
  void FindAndConfirm() {
    run->PressStart();
    ASSERT_EQ(run->Form().PageIndex, 1) << "the search found no unit";
    run->PressYes();
    ASSERT_EQ(run->Form().PageIndex, 2);
  }

  void TearDown() override {
    if (!run) return;
    const sim::Verdict& verdict = run->StopSimulator();
    // "Finish!" is a promise about the flash.
    if (run->SawFinish()) {
      EXPECT_EQ(verdict.match, true) << "Finish! was shown for a flash without the image";
    }
  }

  std::unique_ptr<UpgradeRun> run;
};

}  // namespace e2e
