// One run of the simulator: the line, the unit behind it, and the loop that moves bytes between
// them, keeps the unit's timers and paces the wire. The loop sleeps in ppoll until a byte, a
// timer or a stop request is due; it never spins.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "sim/HostTimings.h"
#include "sim/LineEmulation.h"
#include "sim/SerialLine.h"
#include "sim/SimulatorSettings.h"
#include "sim/TransponderUnit.h"
#include "sim/Verdict.h"

namespace sim {

enum class RunEnd { Stopped, InputClosed, UpgradesDone, Vanished, LineLost };

const char* runEndName(RunEnd end);

class SimulatorLoop {
 public:
  // Reads the expected image and opens the line; throws std::runtime_error when either fails.
  explicit SimulatorLoop(SimulatorSettings settings);

  const std::string& path() const { return path_; }

  // Runs until `stopFd` becomes readable or the run ends by itself. `inputFd` (or -1) is read
  // and discarded; its end counts when the settings ask for it.
  RunEnd run(int stopFd, int inputFd);

  // Safe to call from another thread while `run` is going on.
  Verdict verdict(std::string end) const;

 private:
  enum class Flush { Done, Blocked, Failed };

  std::optional<SimTime> stepUnit(SimTime now, bool& gone, std::uint64_t& upgrades);
  // Puts what the unit has sent on the line, as produced at `producedAt`.
  void sendOutput(SimTime producedAt);
  Flush flushOutput(SimTime now);
  bool readLine();
  void trace(std::string_view line) const;

  SimulatorSettings settings_;
  std::optional<std::string> expectedSha256_;
  SerialLine line_;
  std::string path_;
  SimTime started_;
  mutable std::mutex unitMutex_;  // guards unit_ and timings_
  TransponderUnit unit_;
  HostTimings timings_;
  LineEmulation emulation_;
};

}  // namespace sim
