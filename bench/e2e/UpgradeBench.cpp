// Whole upgrades of the simulator program by the upgrader's window, as figures:
//
//   throughput [KiB [headless]]
//                     an image (default 256 KiB) over a paced line at 115200 baud, once with a
//                     unit turnaround of 0 and once of 1 ms, by the headless window in this
//                     process and then (unless "headless") by upgrader-cli and the Qt window
//                     offscreen as programs of their own. The data phase (the simulator's read of
//                     the first data packet to its write of the last Ack) beside the line's
//                     model: every data packet of 6 + n bytes and its 2-byte Ack at 10 bits per
//                     byte, plus the unit's turnaround once per packet.
//                     Also the host's turnaround (the simulator's write of an Ack's last byte to
//                     its read of the next data packet: median and 99th percentile), and the
//                     context switches per data packet and CPU time per MiB: of this process over
//                     the data phase, of a program over its whole run.
//   ceiling           the same transfer without line emulation: data packets per second.
//   adapter           a 96 KiB image at 115200 baud behind a USB serial adapter of the FTDI family
//                     whose latency timer is 16 ms (its default) and then 1 ms (the kit's udev
//                     rule): the data phase's time and its share of the line's stop-and-wait
//                     limit (each data packet and its Ack on the wire, no turnaround at either end)
//   memory            the largest image the unit takes (512 KiB flash, application from 0xA000:
//                     483,328 bytes) without line emulation, on every front end: peak resident
//                     size of the headless window (this process), of upgrader-cli and of the Qt
//                     window offscreen, beside that of a minimal Qt Widgets program.
//
// Only the simulator is probed: the port map file and the machine's serial devices are left out.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/e2e/FrontEndRun.h"
#include "comm/Comm.h"
#include "platform/vcl/ExtCtrls.h"
#include "tests/e2e/UpgradeRun.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kBaud = 115200;
constexpr double kBitsPerByte = 10;
constexpr double kDataPacketOverhead = 6;  // start, type, length, CRC
constexpr double kAckBytes = 2;
constexpr std::size_t kPayloadBytes = 32;
constexpr double kMiB = 1024.0 * 1024.0;
// The image the unit's flash takes: 512 KiB from the application base 0xA000.
constexpr std::size_t kLargestImage = 0x80000 - 0xA000;

struct Usage {
  double cpuSeconds = 0;
  long contextSwitches = 0;
};

Usage UsageNow() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
}

struct DataPhase {
  sim::Verdict verdict;
  bool flashMatches = false;
  // This process over the data phase, as the host saw it: from the handler that sent the
  // first data packet to the one that took the last Ack.
  Usage used;
  std::size_t bytesSent = 0;
  std::size_t packetsTimed = 0;
};

// Serves the window's loop without polling until the data phase is over, and takes this
// process's figures at its two ends from inside the receive handler.
class DataPhaseWatch {
 public:
  DataPhaseWatch(e2e::UpgradeRun& run, DataPhase& phase) : run_(run), phase_(phase) {}

  void Serve() {
    TFormMain& form = run_.Form();
    TComm* port = form.UpgradePort;
    if (port == nullptr) throw std::runtime_error("the upgrade port was not opened");
    const TCommRxCharEvent received = port->OnRxChar;
    port->OnRxChar = [this, received](TObject* sender, DWORD count) {
      received(sender, count);
      Look();
    };
    // Ends a run that fails before or during the data phase.
    TTimer guard(nullptr);
    guard.Interval = 1000;
    guard.OnTimer = [this](TObject*) {
      if (run_.Form().PageIndex == 0 || Clock::now() > deadline_) Stop();
    };
    run_.Headless().Run();
    port->OnRxChar = received;
  }

 private:
  void Look() {
    const engine::ImageTransfer& transfer = run_.Form().Transfer;
    const bool sending = transfer.ImageBuffer != nullptr && transfer.ImagePosition > 0;
    if (sending && !started_) {
      started_ = true;
      firstPosition_ = transfer.ImagePosition;
      // The window's timers as the program runs them, so that they cost what they cost there.
      run_.Headless().TimeScale = 1.0;
      start_ = UsageNow();
    } else if (!sending && started_) {
      const Usage end = UsageNow();
      phase_.used = {end.cpuSeconds - start_.cpuSeconds,
                     end.contextSwitches - start_.contextSwitches};
      phase_.bytesSent = static_cast<std::size_t>(run_.Form().ImageSize - firstPosition_);
      phase_.packetsTimed = (phase_.bytesSent + kPayloadBytes - 1) / kPayloadBytes;
      Stop();
    }
  }

  void Stop() { run_.Headless().Quit(); }

  e2e::UpgradeRun& run_;
  DataPhase& phase_;
  bool started_ = false;
  std::int32_t firstPosition_ = 0;
  Usage start_;
  const Clock::time_point deadline_ = Clock::now() + 600s;
};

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
  DataPhase phase;
  DataPhaseWatch(run, phase).Serve();
  run.RunToEnd(30s);
  phase.verdict = run.StopSimulator();
  phase.flashMatches = phase.verdict.match.value_or(false) && form.SpeedButtonFrmUpgFinish->Enabled;
  return phase;
}

// The line's time for an image: each data packet and its Ack on the wire, and the unit's
// turnaround once per packet.
double ModelSeconds(std::size_t imageSize, double unitTurnaroundSeconds) {
  double seconds = 0;
  for (std::size_t sent = 0; sent < imageSize; sent += kPayloadBytes) {
    const double payload = static_cast<double>(std::min(kPayloadBytes, imageSize - sent));
    seconds +=
        (kDataPacketOverhead + payload + kAckBytes) * kBitsPerByte / kBaud + unitTurnaroundSeconds;
  }
  return seconds;
}

struct PhaseFigures {
  const char* frontEnd;
  const sim::HostTimingFigures* host;
  double contextSwitchesPerPacket;
  double cpuMsPerMiB;
  const char* over;  // what the process figures cover
};

bool PrintPhase(const PhaseFigures& figures, bool upgraded, double modelSeconds,
                std::size_t imageSize, double ratioGoal) {
  const sim::HostTimingFigures& host = *figures.host;
  if (!upgraded || !host.dataPhaseUs || !host.turnaroundMedianUs) {
    std::printf("  %-16s the upgrade failed; no figures\n", figures.frontEnd);
    return false;
  }
  const double measured = *host.dataPhaseUs / 1e6;
  std::printf("  %-16s data phase %.3f s = %.1f B/s, ratio %.4f (goal >= %.2f)\n", figures.frontEnd,
              measured, static_cast<double>(imageSize) / measured, modelSeconds / measured,
              ratioGoal);
  std::printf(
      "  %-16s host turnaround median %.1f us (goal <= 100), p99 %.1f us (goal <= 500), over %llu"
      " packets\n",
      "", *host.turnaroundMedianUs, *host.turnaroundP99Us,
      static_cast<unsigned long long>(host.turnarounds));
  std::printf(
      "  %-16s %.2f context switches per data packet (goal <= 3), %.1f ms CPU per MiB, %s\n", "",
      figures.contextSwitchesPerPacket, figures.cpuMsPerMiB, figures.over);
  return true;
}

bool ThroughputAt(std::size_t imageSize, unsigned turnaroundUs, bool withProgramsToo) {
  const std::vector<std::string> line{"--baud=115200",
                                      "--latency-us=" + std::to_string(turnaroundUs)};
  const double model = ModelSeconds(imageSize, turnaroundUs / 1e6);
  const double ratioGoal = turnaroundUs == 0 ? 0.95 : 0.97;
  std::printf("unit turnaround %u us, %zu bytes at 115200 baud: line model %.3f s = %.1f B/s\n",
              turnaroundUs, imageSize, model, static_cast<double>(imageSize) / model);
  const DataPhase phase = Upgrade(imageSize, line);
  bool good = PrintPhase(
      {"headless window", &phase.verdict.hostTimings,
       static_cast<double>(phase.used.contextSwitches) / static_cast<double>(phase.packetsTimed),
       phase.used.cpuSeconds * 1000 / (static_cast<double>(phase.bytesSent) / kMiB),
       "this process over the data phase"},
      phase.flashMatches, model, imageSize, ratioGoal);
  if (!withProgramsToo) return good;
  for (const bench::TFrontEnd frontEnd : {bench::TFrontEnd::Console, bench::TFrontEnd::QtWindow}) {
    if (!bench::Built(frontEnd)) {
      std::printf("  %-16s SKIPPED (not in this build)\n", bench::NameOf(frontEnd));
      continue;
    }
    const bench::FrontEndRun run = bench::UpgradeWith(frontEnd, imageSize, line);
    const double packets = static_cast<double>(run.verdict.dataPackets);
    good = PrintPhase({bench::NameOf(frontEnd), &run.verdict.hostTimings,
                       static_cast<double>(run.contextSwitches) / packets,
                       run.cpuSeconds * 1000 / (static_cast<double>(imageSize) / kMiB),
                       "the program's whole run"},
                      run.upgraded, model, imageSize, ratioGoal) &&
           good;
  }
  return good;
}

int Throughput(std::size_t imageSize, bool withProgramsToo) {
  bool good = true;
  for (const unsigned turnaroundUs : {0u, 1000u}) {
    good = ThroughputAt(imageSize, turnaroundUs, withProgramsToo) && good;
  }
  return good ? 0 : 1;
}

int Ceiling() {
  const DataPhase phase = Upgrade(256 * 1024, {});
  const double seconds = phase.verdict.hostTimings.dataPhaseUs.value_or(0) / 1e6;
  const double packets = static_cast<double>(phase.verdict.dataPackets);
  std::printf(
      "ceiling: %.0f data packets in %.3f s = %.0f packets/s (%.0f payload bytes/s);"
      " %.2f context switches a packet; flash %s\n",
      packets, seconds, packets / seconds, 256 * 1024 / seconds,
      static_cast<double>(phase.used.contextSwitches) / static_cast<double>(phase.packetsTimed),
      phase.flashMatches ? "matches" : "WRONG");
  return phase.flashMatches ? 0 : 1;
}

int Adapter() {
  constexpr std::size_t kImage = 96 * 1024;
  const double limit = ModelSeconds(kImage, 0);
  bool flashMatches = true;
  for (const int timerMs : {16, 1}) {
    const DataPhase phase =
        Upgrade(kImage, {"--baud=115200", "--adapter-latency-ms=" + std::to_string(timerMs)});
    const double seconds = phase.verdict.hostTimings.dataPhaseUs.value_or(0) / 1e6;
    const double packets = static_cast<double>(phase.verdict.dataPackets);
    std::printf(
        "adapter latency %2d ms: %zu bytes in %.2f s = %.0f payload bytes/s;"
        " the line's limit %.0f B/s (%.2f s); ratio %.3f; %.2f ms a packet; flash %s\n",
        timerMs, kImage, seconds, static_cast<double>(kImage) / seconds,
        static_cast<double>(kImage) / limit, limit, limit / seconds, 1000 * seconds / packets,
        phase.flashMatches ? "matches" : "WRONG");
    flashMatches = flashMatches && phase.flashMatches;
  }
  return flashMatches ? 0 : 1;
}

int Memory() {
  const double goalMiB = static_cast<double>(kLargestImage) / kMiB + 16;
  const DataPhase phase = Upgrade(kLargestImage, {});
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("memory, an image of %zu bytes (goal: peak resident size under %.1f MiB):\n",
              kLargestImage, goalMiB);
  std::printf("  %-16s %6.1f MiB, flash %s\n", "headless window",
              static_cast<double>(usage.ru_maxrss) / 1024,
              phase.flashMatches ? "matches" : "WRONG");
  bool good = phase.flashMatches;
  std::optional<double> qtWindowMiB;
  for (const bench::TFrontEnd frontEnd : {bench::TFrontEnd::Console, bench::TFrontEnd::QtWindow}) {
    if (!bench::Built(frontEnd)) {
      std::printf("  %-16s SKIPPED (not in this build)\n", bench::NameOf(frontEnd));
      continue;
    }
    const bench::FrontEndRun run = bench::UpgradeWith(frontEnd, kLargestImage, {});
    std::printf("  %-16s %6.1f MiB, flash %s\n", bench::NameOf(frontEnd), run.peakMiB,
                run.upgraded ? "matches" : "WRONG");
    good = good && run.upgraded;
    if (frontEnd == bench::TFrontEnd::QtWindow) qtWindowMiB = run.peakMiB;
  }
  const std::optional<double> floorMiB = bench::QtFloorMiB();
  if (qtWindowMiB && floorMiB) {
    std::printf(
        "  minimal Qt Widgets program: %.1f MiB; the Qt window %.1f MiB above it (goal <= 6)\n",
        *floorMiB, *qtWindowMiB - *floorMiB);
  }
  return good ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  setenv("KIT_PORT_MAP", "", 1);
  setenv("KIT_SYSFS_ROOT", "", 1);
  const std::string mode = argc >= 2 ? argv[1] : "";
  try {
    if (mode == "throughput" && argc <= 4) {
      const long kib = argc >= 3 ? std::atol(argv[2]) : 256;
      const bool headlessOnly = argc == 4 && std::string(argv[3]) == "headless";
      if (kib > 0 && (argc < 4 || headlessOnly)) {
        return Throughput(static_cast<std::size_t>(kib) * 1024, !headlessOnly);
      }
    }
    if (mode == "ceiling" && argc == 2) return Ceiling();
    if (mode == "memory" && argc == 2) return Memory();
    if (mode == "adapter" && argc == 2) return Adapter();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "e2e_upgrade_bench: %s\n", error.what());
    return 1;
  }
  std::fprintf(
      stderr,
      "Usage: e2e_upgrade_bench throughput [KiB [headless]] | ceiling | memory | adapter\n");
  return 2;
}
