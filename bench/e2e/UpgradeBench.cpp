// Whole upgrades of the simulator program by the upgrader's window, as figures:
//
//   throughput [KiB]  an image (default 256 KiB) over a paced line at 115200 baud, once with a
//                     unit turnaround of 0 and once of 1 ms, on the headless backend. The data
//                     phase (the simulator's read of the first data packet to its write of the
//                     last Ack) beside the line's model: every data packet of 6 + n bytes and its
//                     2-byte Ack at 10 bits per byte, plus the unit's turnaround once per packet.
//                     Also the host's turnaround (the simulator's write of an Ack's last byte to
//                     its read of the next data packet: median and 99th percentile), and this
//                     process's context switches per data packet and CPU time per MiB over the
//                     data phase.
//   ceiling           the same transfer without line emulation: data packets per second.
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
      phase_.used = {end.cpuSeconds - start_.cpuSeconds, end.contextSwitches - start_.contextSwitches};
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
    seconds += (kDataPacketOverhead + payload + kAckBytes) * kBitsPerByte / kBaud + unitTurnaroundSeconds;
  }
  return seconds;
}

bool ThroughputAt(std::size_t imageSize, unsigned turnaroundUs) {
  const DataPhase phase =
      Upgrade(imageSize, {"--baud=115200", "--latency-us=" + std::to_string(turnaroundUs)});
  const sim::HostTimingFigures& host = phase.verdict.hostTimings;
  if (!phase.flashMatches || !host.dataPhaseUs || !host.turnaroundMedianUs) {
    std::printf("turnaround %u us: the upgrade failed; no figures\n", turnaroundUs);
    return false;
  }
  const double model = ModelSeconds(imageSize, turnaroundUs / 1e6);
  const double measured = *host.dataPhaseUs / 1e6;
  const double packets = static_cast<double>(phase.packetsTimed);
  std::printf("unit turnaround %4u us, %zu bytes at 115200 baud:\n", turnaroundUs, imageSize);
  std::printf("  data phase %.3f s = %.1f B/s; line model %.3f s = %.1f B/s; ratio %.4f (goal >= %.2f)\n",
              measured, static_cast<double>(imageSize) / measured, model,
              static_cast<double>(imageSize) / model, model / measured, turnaroundUs == 0 ? 0.95 : 0.97);
  std::printf("  host turnaround over %llu packets: median %.1f us (goal <= 100), p99 %.1f us (goal <= 500)\n",
              static_cast<unsigned long long>(host.turnarounds), *host.turnaroundMedianUs,
              *host.turnaroundP99Us);
  std::printf("  this process: %.2f context switches per data packet (goal <= 3), %.1f ms CPU per MiB\n",
              static_cast<double>(phase.used.contextSwitches) / packets,
              phase.used.cpuSeconds * 1000 / (static_cast<double>(phase.bytesSent) / kMiB));
  return true;
}

int Throughput(std::size_t imageSize) {
  bool good = true;
  for (const unsigned turnaroundUs : {0u, 1000u}) good = ThroughputAt(imageSize, turnaroundUs) && good;
  return good ? 0 : 1;
}

int Ceiling() {
  const DataPhase phase = Upgrade(256 * 1024, {});
  const double seconds = phase.verdict.hostTimings.dataPhaseUs.value_or(0) / 1e6;
  const double packets = static_cast<double>(phase.verdict.dataPackets);
  std::printf("ceiling: %.0f data packets in %.3f s = %.0f packets/s (%.0f payload bytes/s);"
              " %.2f context switches a packet; flash %s\n",
              packets, seconds, packets / seconds, 256 * 1024 / seconds,
              static_cast<double>(phase.used.contextSwitches) / static_cast<double>(phase.packetsTimed),
              phase.flashMatches ? "matches" : "WRONG");
  return phase.flashMatches ? 0 : 1;
}

int Memory() {
  const double goalMiB = static_cast<double>(kLargestImage) / kMiB + 16;
  const DataPhase phase = Upgrade(kLargestImage, {});
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("memory, an image of %zu bytes (goal: peak resident size under %.1f MiB):\n", kLargestImage,
              goalMiB);
  std::printf("  headless window:  %6.1f MiB, flash %s\n", static_cast<double>(usage.ru_maxrss) / 1024,
              phase.flashMatches ? "matches" : "WRONG");
  bool good = phase.flashMatches;
  const bench::FrontEndPeak console = bench::UpgradeWithConsole(kLargestImage);
  std::printf("  upgrader-cli:     %6.1f MiB, flash %s\n", console.peakMiB, console.upgraded ? "matches" : "WRONG");
  good = good && console.upgraded;
  const std::optional<bench::QtPeaks> qt = bench::UpgradeWithQtWindow(kLargestImage);
  if (!qt) {
    std::printf("  Qt window:        SKIPPED (built without Qt)\n");
    return good ? 0 : 1;
  }
  std::printf("  Qt window:        %6.1f MiB, flash %s\n", qt->window.peakMiB, qt->window.upgraded ? "matches" : "WRONG");
  std::printf("  minimal Qt Widgets program: %.1f MiB; the window %.1f MiB above it (goal <= 6)\n",
              qt->floorMiB, qt->window.peakMiB - qt->floorMiB);
  return good && qt->window.upgraded ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  setenv("KIT_PORT_MAP", "", 1);
  setenv("KIT_SYSFS_ROOT", "", 1);
  const std::string mode = argc >= 2 ? argv[1] : "";
  try {
    if (mode == "throughput" && argc <= 3) {
      const long kib = argc == 3 ? std::atol(argv[2]) : 256;
      if (kib > 0) return Throughput(static_cast<std::size_t>(kib) * 1024);
    }
    if (mode == "ceiling" && argc == 2) return Ceiling();
    if (mode == "memory" && argc == 2) return Memory();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "e2e_upgrade_bench: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr, "Usage: e2e_upgrade_bench throughput [KiB] | ceiling | memory\n");
  return 2;
}
