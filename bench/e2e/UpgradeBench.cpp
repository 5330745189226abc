// Whole upgrades of the simulator program, by the upgrader's window on every front end and by the
// minimal host (bench/e2e/MinimalHost.cpp: blocking reads and writes, nothing else), which every
// figure is held against in the same run. Two lines: the serial line at 115200 baud, paced byte
// by byte (uart), and the unit as a USB full-speed device, whose answers come in bulk packets at
// the end of each 1 ms frame (usb-fs).
//
//   throughput [KiB [headless]]
//                     an image (default 256 KiB) on both lines, with a unit turnaround of 0 and of
//                     1 ms, by the minimal host, the headless window in this process and then
//                     (unless "headless") by upgrader-cli and the Qt window offscreen as programs
//                     of their own. The data phase (the simulator's read of the first data packet
//                     to its write of the last Ack) beside the line's model: on the serial line
//                     every data packet of 6 + n bytes and its 2-byte Ack at 10 bits per byte plus
//                     the unit's turnaround, on USB one frame per packet plus the turnaround in
//                     whole frames. Also the host's turnaround (the simulator's write of an Ack's
//                     last byte to its read of the next data packet: median and 99th percentile),
//                     and the context switches and CPU time a data packet costs the whole process:
//                     for the headless window over the data phase, for a program the difference
//                     between its run with the image and with a 1 KiB one, so that what does not
//                     grow with the image (start, search, the steps before and after the data
//                     phase) drops out.
//   verify [KiB]      an image (default 96 KiB) written and read back (ReadMemory, every data
//                     packet acknowledged) on both lines, by the minimal host and upgrader-cli:
//                     the context switches and CPU time of a read-back packet beside those of a
//                     written one (the run with --verify less the run without).
//   ceiling           the transfer without line emulation: data packets per second.
//   adapter           a 96 KiB image at 115200 baud behind a USB serial adapter of the FTDI family
//                     whose latency timer is 16 ms (its default) and then 1 ms (the kit's udev
//                     rule): the data phase's time and its share of the line's stop-and-wait
//                     limit (each data packet and its Ack on the wire, no turnaround at either end)
//   memory            the largest image the unit takes (512 KiB flash, application from 0xA000:
//                     483,328 bytes) without line emulation, on every front end: peak resident
//                     size of the headless window (this process), of upgrader-cli and of the Qt
//                     window offscreen (each its own, started from a small helper), beside that of
//                     a minimal Qt Widgets program.
//
// Only the simulator is probed: the port map file and the machine's serial devices are left out.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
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
using bench::TFrontEnd;

constexpr double kBaud = 115200;
constexpr double kBitsPerByte = 10;
constexpr double kDataPacketOverhead = 6;  // start, type, length, CRC
constexpr double kAckBytes = 2;
constexpr std::size_t kPayloadBytes = 32;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kUsbFrameSeconds = 0.001;
// The image the unit's flash takes: 512 KiB from the application base 0xA000.
constexpr std::size_t kLargestImage = 0x80000 - 0xA000;
// The run whose costs are taken from a program's run, leaving what a data packet costs.
constexpr std::size_t kBaseImage = 1024;
constexpr double kSwitchesGoal = 3;
constexpr double kCpuGoal = 1.5;       // times the minimal host's
constexpr double kReadBackGoal = 1.2;  // a read-back packet against a written one

double Packets(std::size_t imageSize) {
  return std::ceil(static_cast<double>(imageSize) / kPayloadBytes);
}

struct Line {
  const char* name;
  std::vector<std::string> options;
  bool usb;

  // The line's time for an image: each data packet and its answer, and the unit's turnaround.
  double ModelSeconds(std::size_t imageSize, unsigned turnaroundUs) const {
    const double turnaround = turnaroundUs / 1e6;
    if (usb) {
      // The Ack leaves at the end of the frame in which the unit produced it.
      const double frames = 1 + std::ceil(turnaround / kUsbFrameSeconds);
      return Packets(imageSize) * frames * kUsbFrameSeconds;
    }
    double seconds = 0;
    for (std::size_t sent = 0; sent < imageSize; sent += kPayloadBytes) {
      const double payload = static_cast<double>(std::min(kPayloadBytes, imageSize - sent));
      seconds += (kDataPacketOverhead + payload + kAckBytes) * kBitsPerByte / kBaud + turnaround;
    }
    return seconds;
  }
};

const Line kLines[] = {
    {"uart: 115200 baud, byte by byte", {"--baud=115200"}, false},
    {"usb-fs: 1 ms frames, bulk packets", {"--line=usb-fs"}, true},
};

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

// What a host did in one upgrade: the data phase on the simulator's clock, and what one data
// packet cost the whole process.
struct HostFigures {
  bool good = false;
  sim::HostTimingFigures timings;
  double switchesPerPacket = 0;
  double cpuMsPerMiB = 0;
};

std::vector<std::string> WithLine(const Line& line, unsigned turnaroundUs) {
  std::vector<std::string> options = line.options;
  options.push_back("--latency-us=" + std::to_string(turnaroundUs));
  return options;
}

// A packet's cost in a program: its run with the image less its run with the base image.
HostFigures MeasureProgram(TFrontEnd frontEnd, std::size_t imageSize,
                           const std::vector<std::string>& options) {
  const bench::FrontEndRun run = bench::UpgradeWith(frontEnd, imageSize, options);
  const bench::FrontEndRun base = bench::UpgradeWith(frontEnd, kBaseImage, options);
  const double packets = Packets(imageSize) - Packets(kBaseImage);
  const double mebibytes = static_cast<double>(imageSize - kBaseImage) / kMiB;
  return {run.upgraded && base.upgraded && run.verdict.hostTimings.dataPhaseUs.has_value(),
          run.verdict.hostTimings,
          static_cast<double>(run.contextSwitches - base.contextSwitches) / packets,
          (run.cpuSeconds - base.cpuSeconds) * 1000 / mebibytes};
}

HostFigures MeasureHeadless(std::size_t imageSize, const std::vector<std::string>& options) {
  const DataPhase phase = Upgrade(imageSize, options);
  return {phase.flashMatches && phase.verdict.hostTimings.dataPhaseUs.has_value(),
          phase.verdict.hostTimings,
          static_cast<double>(phase.used.contextSwitches) / static_cast<double>(phase.packetsTimed),
          phase.used.cpuSeconds * 1000 / (static_cast<double>(phase.bytesSent) / kMiB)};
}

double Ratio(double figure, double base) { return base > 0 ? figure / base : 0; }

// One host's figures, and against the minimal host's (`base`, none for the minimal host itself).
bool PrintHost(const char* name, const HostFigures& figures, const HostFigures* base,
               double modelSeconds, double ratioGoal) {
  if (!figures.good || !figures.timings.turnaroundMedianUs) {
    std::printf("  %-16s the upgrade failed; no figures\n", name);
    return false;
  }
  const double seconds = *figures.timings.dataPhaseUs / 1e6;
  const double median = *figures.timings.turnaroundMedianUs;
  std::printf(
      "  %-16s data phase %.3f s, model/measured %.4f (goal >= %.2f); turnaround median %.1f us"
      " (goal <= 100), p99 %.1f us (goal <= 500); %.2f switches a packet (goal <= %.0f); %.0f ms"
      " CPU a MiB\n",
      name, seconds, modelSeconds / seconds, ratioGoal, median, *figures.timings.turnaroundP99Us,
      figures.switchesPerPacket, kSwitchesGoal, figures.cpuMsPerMiB);
  if (base == nullptr || !base->good) return true;
  std::printf(
      "  %-16s x minimal host: data phase %.3f, turnaround %.2f, switches %.2f, CPU %.2f"
      " (goal <= %.1f)\n",
      "", Ratio(seconds, *base->timings.dataPhaseUs / 1e6),
      Ratio(median, base->timings.turnaroundMedianUs.value_or(0)),
      Ratio(figures.switchesPerPacket, base->switchesPerPacket),
      Ratio(figures.cpuMsPerMiB, base->cpuMsPerMiB), kCpuGoal);
  return true;
}

bool ThroughputAt(const Line& line, std::size_t imageSize, unsigned turnaroundUs,
                  bool withProgramsToo) {
  const std::vector<std::string> options = WithLine(line, turnaroundUs);
  const double model = line.ModelSeconds(imageSize, turnaroundUs);
  const double ratioGoal = turnaroundUs == 0 ? 0.95 : 0.97;
  std::printf("%s, unit turnaround %u us, %zu bytes: line model %.3f s = %.1f B/s\n", line.name,
              turnaroundUs, imageSize, model, static_cast<double>(imageSize) / model);
  const HostFigures minimal = MeasureProgram(TFrontEnd::MinimalHost, imageSize, options);
  bool good = PrintHost("minimal host", minimal, nullptr, model, ratioGoal);
  good = PrintHost("headless window", MeasureHeadless(imageSize, options), &minimal, model,
                   ratioGoal) &&
         good;
  if (!withProgramsToo) return good;
  for (const TFrontEnd frontEnd : {TFrontEnd::Console, TFrontEnd::QtWindow}) {
    if (!bench::Built(frontEnd)) {
      std::printf("  %-16s SKIPPED (not in this build)\n", bench::NameOf(frontEnd));
      continue;
    }
    good = PrintHost(bench::NameOf(frontEnd), MeasureProgram(frontEnd, imageSize, options),
                     &minimal, model, ratioGoal) &&
           good;
  }
  return good;
}

int Throughput(std::size_t imageSize, bool withProgramsToo) {
  bool good = true;
  for (const Line& line : kLines) {
    for (const unsigned turnaroundUs : {0u, 1000u}) {
      good = ThroughputAt(line, imageSize, turnaroundUs, withProgramsToo) && good;
    }
  }
  return good ? 0 : 1;
}

// A written and a read-back data packet's cost in a program.
struct ReadBackFigures {
  bool good = false;
  double writeSwitches = 0;
  double writeCpuMsPerMiB = 0;
  double readBackSwitches = 0;
  double readBackCpuMsPerMiB = 0;
};

ReadBackFigures MeasureReadBack(TFrontEnd frontEnd, std::size_t imageSize,
                                const std::vector<std::string>& options) {
  const bench::FrontEndRun base = bench::UpgradeWith(frontEnd, kBaseImage, options);
  const bench::FrontEndRun written = bench::UpgradeWith(frontEnd, imageSize, options);
  const bench::FrontEndRun verified = bench::UpgradeWith(frontEnd, imageSize, options, true);
  const double writtenPackets = Packets(imageSize) - Packets(kBaseImage);
  const double mebibytes = static_cast<double>(imageSize) / kMiB;
  return {base.upgraded && written.upgraded && verified.upgraded,
          static_cast<double>(written.contextSwitches - base.contextSwitches) / writtenPackets,
          (written.cpuSeconds - base.cpuSeconds) * 1000 /
              (static_cast<double>(imageSize - kBaseImage) / kMiB),
          static_cast<double>(verified.contextSwitches - written.contextSwitches) /
              Packets(imageSize),
          (verified.cpuSeconds - written.cpuSeconds) * 1000 / mebibytes};
}

bool PrintReadBack(const char* name, const ReadBackFigures& figures,
                   const ReadBackFigures* base) {
  if (!figures.good) {
    std::printf("  %-14s an upgrade failed; no figures\n", name);
    return false;
  }
  std::printf(
      "  %-14s written: %.2f switches a packet, %.0f ms CPU a MiB; read back: %.2f switches a"
      " packet, %.0f ms CPU a MiB; read back / written: switches %.2f, CPU %.2f (goal <= %.1f)\n",
      name, figures.writeSwitches, figures.writeCpuMsPerMiB, figures.readBackSwitches,
      figures.readBackCpuMsPerMiB, Ratio(figures.readBackSwitches, figures.writeSwitches),
      Ratio(figures.readBackCpuMsPerMiB, figures.writeCpuMsPerMiB), kReadBackGoal);
  if (base == nullptr || !base->good) return true;
  std::printf(
      "  %-14s x minimal host: written switches %.2f, CPU %.2f; read back switches %.2f, CPU "
      "%.2f\n",
      "", Ratio(figures.writeSwitches, base->writeSwitches),
      Ratio(figures.writeCpuMsPerMiB, base->writeCpuMsPerMiB),
      Ratio(figures.readBackSwitches, base->readBackSwitches),
      Ratio(figures.readBackCpuMsPerMiB, base->readBackCpuMsPerMiB));
  return true;
}

int Verify(std::size_t imageSize) {
  bool good = true;
  for (const Line& line : kLines) {
    const std::vector<std::string> options = WithLine(line, 0);
    std::printf("read-back, %s, %zu bytes:\n", line.name, imageSize);
    const ReadBackFigures minimal = MeasureReadBack(TFrontEnd::MinimalHost, imageSize, options);
    good = PrintReadBack("minimal host", minimal, nullptr) && good;
    good = PrintReadBack("upgrader-cli", MeasureReadBack(TFrontEnd::Console, imageSize, options),
                         &minimal) &&
           good;
  }
  return good ? 0 : 1;
}

int Ceiling() {
  constexpr std::size_t kImage = 256 * 1024;
  const DataPhase phase = Upgrade(kImage, {});
  const bench::FrontEndRun minimal = bench::UpgradeWith(TFrontEnd::MinimalHost, kImage, {});
  const auto perSecond = [](const sim::Verdict& verdict) {
    const double seconds = verdict.hostTimings.dataPhaseUs.value_or(0) / 1e6;
    return seconds > 0 ? static_cast<double>(verdict.dataPackets) / seconds : 0;
  };
  const double ours = perSecond(phase.verdict);
  const double theirs = perSecond(minimal.verdict);
  std::printf(
      "ceiling: headless window %.0f data packets/s (%.0f payload bytes/s), %.2f context "
      "switches a packet, flash %s; minimal host %.0f packets/s, flash %s; ratio %.3f\n",
      ours, ours * kPayloadBytes,
      static_cast<double>(phase.used.contextSwitches) / static_cast<double>(phase.packetsTimed),
      phase.flashMatches ? "matches" : "WRONG", theirs, minimal.upgraded ? "matches" : "WRONG",
      Ratio(ours, theirs));
  return phase.flashMatches && minimal.upgraded ? 0 : 1;
}

int Adapter() {
  constexpr std::size_t kImage = 96 * 1024;
  const Line& serial = kLines[0];
  const double limit = serial.ModelSeconds(kImage, 0);
  bool flashMatches = true;
  for (const int timerMs : {16, 1}) {
    const std::vector<std::string> options{"--baud=115200",
                                           "--adapter-latency-ms=" + std::to_string(timerMs)};
    const DataPhase phase = Upgrade(kImage, options);
    const bench::FrontEndRun minimal = bench::UpgradeWith(TFrontEnd::MinimalHost, kImage, options);
    const double seconds = phase.verdict.hostTimings.dataPhaseUs.value_or(0) / 1e6;
    const double minimalSeconds = minimal.verdict.hostTimings.dataPhaseUs.value_or(0) / 1e6;
    const double packets = static_cast<double>(phase.verdict.dataPackets);
    std::printf(
        "adapter latency %2d ms: %zu bytes in %.2f s = %.0f payload bytes/s;"
        " the line's limit %.0f B/s (%.2f s); ratio %.3f; %.2f ms a packet; flash %s;"
        " minimal host %.2f s, x minimal host %.3f\n",
        timerMs, kImage, seconds, static_cast<double>(kImage) / seconds,
        static_cast<double>(kImage) / limit, limit, limit / seconds, 1000 * seconds / packets,
        phase.flashMatches ? "matches" : "WRONG", minimalSeconds, Ratio(seconds, minimalSeconds));
    flashMatches = flashMatches && phase.flashMatches && minimal.upgraded;
  }
  return flashMatches ? 0 : 1;
}

int Memory() {
  const double goalMiB = static_cast<double>(kLargestImage) / kMiB + 16;
  const DataPhase phase = Upgrade(kLargestImage, {});
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const bench::FrontEndRun minimal = bench::UpgradeWith(TFrontEnd::MinimalHost, kLargestImage, {});
  std::printf("memory, an image of %zu bytes (goal: peak resident size under %.1f MiB):\n",
              kLargestImage, goalMiB);
  std::printf("  %-16s %6.1f MiB, flash %s\n", "minimal host", minimal.peakMiB,
              minimal.upgraded ? "matches" : "WRONG");
  const auto print = [&minimal](const char* name, double peakMiB, bool upgraded) {
    std::printf("  %-16s %6.1f MiB, flash %s; x minimal host %.1f\n", name, peakMiB,
                upgraded ? "matches" : "WRONG", Ratio(peakMiB, minimal.peakMiB));
  };
  print("headless window", static_cast<double>(usage.ru_maxrss) / 1024, phase.flashMatches);
  bool good = phase.flashMatches && minimal.upgraded;
  std::optional<double> qtWindowMiB;
  for (const TFrontEnd frontEnd : {TFrontEnd::Console, TFrontEnd::QtWindow}) {
    if (!bench::Built(frontEnd)) {
      std::printf("  %-16s SKIPPED (not in this build)\n", bench::NameOf(frontEnd));
      continue;
    }
    const bench::FrontEndRun run = bench::UpgradeWith(frontEnd, kLargestImage, {});
    print(bench::NameOf(frontEnd), run.peakMiB, run.upgraded);
    good = good && run.upgraded;
    if (frontEnd == TFrontEnd::QtWindow) qtWindowMiB = run.peakMiB;
  }
  const std::optional<double> floorMiB = bench::QtFloorMiB();
  if (qtWindowMiB && floorMiB) {
    std::printf(
        "  minimal Qt Widgets program: %.1f MiB; the Qt window %.1f MiB above it (goal <= 6)\n",
        *floorMiB, *qtWindowMiB - *floorMiB);
  }
  return good ? 0 : 1;
}

std::optional<std::size_t> KiBArgument(int argc, char* argv[], int index, std::size_t fallback) {
  if (argc <= index) return fallback * 1024;
  const long kib = std::atol(argv[index]);
  if (kib <= 1) return std::nullopt;  // the base run's image is 1 KiB
  return static_cast<std::size_t>(kib) * 1024;
}

}  // namespace

int main(int argc, char* argv[]) {
  setenv("KIT_PORT_MAP", "", 1);
  setenv("KIT_SYSFS_ROOT", "", 1);
  const std::string mode = argc >= 2 ? argv[1] : "";
  try {
    if (mode == "throughput" && argc <= 4) {
      const bool headlessOnly = argc == 4 && std::string(argv[3]) == "headless";
      const auto size = KiBArgument(argc, argv, 2, 256);
      if (size && (argc < 4 || headlessOnly)) return Throughput(*size, !headlessOnly);
    }
    if (mode == "verify" && argc <= 3) {
      if (const auto size = KiBArgument(argc, argv, 2, 96)) return Verify(*size);
    }
    if (mode == "ceiling" && argc == 2) return Ceiling();
    if (mode == "memory" && argc == 2) return Memory();
    if (mode == "adapter" && argc == 2) return Adapter();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "e2e_upgrade_bench: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr,
               "Usage: e2e_upgrade_bench throughput [KiB [headless]] | verify [KiB] | ceiling |"
               " memory | adapter\n");
  return 2;
}
