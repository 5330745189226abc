// Whole upgrades of the simulator program by the upgrader's window on the headless backend, as
// figures:
//   throughput  a 256 KiB image over a modelled line (115200 baud, 1 ms turnaround): the data
//               phase's payload bytes per second and its share of the stop-and-wait limit
//   ceiling     the same transfer without line emulation: data packets per second
//   memory      a 1 MiB image without line emulation: the peak resident size of this process
//   adapter     a 96 KiB image at 115200 baud behind a USB serial adapter of the FTDI family
//               whose latency timer is 16 ms (its default) and then 1 ms (the kit's udev rule):
//               the data phase's time and its share of the line's stop-and-wait limit
// Only the simulator is probed: the port map file and the machine's serial devices are left out.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/UpgradeRun.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kBaud = 115200;
constexpr double kTurnaroundSeconds = 0.001;
constexpr double kBitsPerByte = 10;
constexpr double kDataPacketBytes = 38;
constexpr double kAckBytes = 2;
constexpr double kPayloadBytes = 32;

struct DataPhase {
  double seconds = 0;
  std::size_t bytes = 0;
  bool flashMatches = false;
};

// From the first data packet sent to the acknowledgement of the last one.
DataPhase Upgrade(std::size_t imageSize, std::vector<std::string> options) {
  options.insert(options.end(), {"--start-in-bootloader", "--ais-period-ms=0",
                                 "--flash-size=" + std::to_string(0xA000 + 2 * imageSize)});
  e2e::RunSettings settings;
  settings.imageSize = imageSize;
  settings.simulatorOptions = std::move(options);
  settings.tapLine = false;
  e2e::UpgradeRun run(KIT_TRANSPONDER_SIM, settings);
  TFormMain& form = run.Form();
  run.PressStart();
  if (form.PageIndex != 1) throw std::runtime_error("the simulator was not found");
  run.PressYes();
  Clock::time_point first{};
  Clock::time_point last{};
  run.RunUntil(
      [&] {
        const bool sending = form.Transfer.ImageBuffer != nullptr && form.Transfer.ImagePosition > 0;
        if (sending && first == Clock::time_point{}) first = Clock::now();
        if (!sending && first != Clock::time_point{} && last == Clock::time_point{}) last = Clock::now();
        return form.SpeedButtonFrmUpgFinish->Enabled || form.PageIndex == 0;
      },
      600s);
  DataPhase phase;
  phase.seconds = std::chrono::duration<double>(last - first).count();
  phase.bytes = imageSize;
  phase.flashMatches = run.StopSimulator().match.value_or(false) && form.SpeedButtonFrmUpgFinish->Enabled;
  return phase;
}

int Throughput() {
  const DataPhase phase = Upgrade(256 * 1024, {"--baud=115200", "--latency-us=1000"});
  const double packetSeconds =
      (kDataPacketBytes + kAckBytes) * kBitsPerByte / kBaud + 2 * kTurnaroundSeconds;
  const double limit = kPayloadBytes / packetSeconds;
  const double rate = static_cast<double>(phase.bytes) / phase.seconds;
  // What a packet took beyond the wire and the unit's own turnaround: the host's turnaround.
  const double packetMs = 1000 * kPayloadBytes / rate;
  const double hostMs = packetMs - 1000 * (packetSeconds - kTurnaroundSeconds);
  std::printf("throughput: %zu bytes in %.3f s = %.1f payload bytes/s; stop-and-wait limit %.1f B/s;"
              " ratio %.4f (goal 0.97); %.3f ms a packet, of which the host's turnaround %.3f ms;"
              " flash %s\n",
              phase.bytes, phase.seconds, rate, limit, rate / limit, packetMs, hostMs,
              phase.flashMatches ? "matches" : "WRONG");
  return phase.flashMatches ? 0 : 1;
}

int Ceiling() {
  const DataPhase phase = Upgrade(256 * 1024, {});
  const double packets = static_cast<double>((phase.bytes + 31) / 32);
  std::printf("ceiling: %.0f data packets in %.3f s = %.0f packets/s (%.0f payload bytes/s); flash %s\n",
              packets, phase.seconds, packets / phase.seconds, static_cast<double>(phase.bytes) / phase.seconds,
              phase.flashMatches ? "matches" : "WRONG");
  return phase.flashMatches ? 0 : 1;
}

int Adapter() {
  constexpr std::size_t kImage = 96 * 1024;
  // The wire alone: each data packet out and its Ack back, with no turnaround at either end.
  const double packetSeconds = (kDataPacketBytes + kAckBytes) * kBitsPerByte / kBaud;
  const double limit = kPayloadBytes / packetSeconds;
  bool flashMatches = true;
  for (int timerMs : {16, 1}) {
    const DataPhase phase =
        Upgrade(kImage, {"--baud=115200", "--adapter-latency-ms=" + std::to_string(timerMs)});
    const double rate = static_cast<double>(phase.bytes) / phase.seconds;
    std::printf("adapter latency %2d ms: %zu bytes in %.2f s = %.0f payload bytes/s; the line's"
                " limit %.0f B/s (%.2f s); ratio %.3f; %.2f ms a packet; flash %s\n",
                timerMs, phase.bytes, phase.seconds, rate, limit, phase.bytes / limit,
                rate / limit, 1000 * kPayloadBytes / rate,
                phase.flashMatches ? "matches" : "WRONG");
    flashMatches = flashMatches && phase.flashMatches;
  }
  return flashMatches ? 0 : 1;
}

int Memory() {
  constexpr std::size_t kImage = 1024 * 1024;
  const DataPhase phase = Upgrade(kImage, {});
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  const double goalMiB = static_cast<double>(kImage) / (1024.0 * 1024.0) + 16;
  std::printf("memory: peak resident size %.1f MiB for a 1 MiB image (goal under %.0f MiB); flash %s\n",
              peakMiB, goalMiB, phase.flashMatches ? "matches" : "WRONG");
  return phase.flashMatches ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  setenv("KIT_PORT_MAP", "", 1);
  setenv("KIT_SYSFS_ROOT", "", 1);
  const std::string mode = argc == 2 ? argv[1] : "";
  try {
    if (mode == "throughput") return Throughput();
    if (mode == "ceiling") return Ceiling();
    if (mode == "memory") return Memory();
    if (mode == "adapter") return Adapter();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "e2e_upgrade_bench: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr, "Usage: e2e_upgrade_bench throughput|ceiling|memory|adapter\n");
  return 2;
}
