// comm_bench [idle-seconds [gone-seconds [trips]]]  (defaults 10, 5, 2000)
//
// Idle: CPU time of the process while an open TComm waits through silence, with the main
// thread blocked in the application's loop. Goal: under 1 ms of CPU per second.
// Device gone: the same after the far end of the pseudo-terminal has closed. Goal: under 5 ms
// per second.
// Round trip: a 38-byte write answered with 2 bytes by a child process on the pty master,
// received through OnRxChar; median beside the same trip with plain read/write on a pty.
// Goal: ours at most 1.2 times the plain one. Also the context switches and CPU time of this
// process per trip, and the same trip by a TComm that watches only EV_RXCHAR: the upgrader's
// port watches every event, so each write's EV_TXEMPTY is a hand-over of its own, which this
// figure leaves out.
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "comm/Comm.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPacketSize = 38;
constexpr int kReplySize = 2;
constexpr int kWarmUpTrips = 100;

struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;
};

Pty OpenPty() {
  Pty pty;
  char name[128] = {};
  if (openpty(&pty.master, &pty.slave, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    std::exit(1);
  }
  pty.path = name;
  return pty;
}

// The far end of a round trip: 2 bytes back for every 38 received, until the line closes.
pid_t StartEchoChild(const Pty& pty) {
  const pid_t child = fork();
  if (child != 0) return child;
  // Ends with the benchmark, even when that dies.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  close(pty.slave);
  char buffer[256];
  const char reply[kReplySize] = {'\x5A', '\xA1'};
  long pending = 0;
  for (;;) {
    const ssize_t got = read(pty.master, buffer, sizeof buffer);
    if (got <= 0) _exit(0);
    pending += got;
    for (; pending >= kPacketSize; pending -= kPacketSize) {
      if (write(pty.master, reply, kReplySize) != kReplySize) _exit(1);
    }
  }
}

void StopChild(pid_t child) {
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The application's loop until StopLoop; unlike Application->Run it can be served again.
void RunLoop() { Application->Backend().Run(); }
void StopLoop() { Application->Backend().Quit(); }

// Serves the loop for the given time, blocked between events.
void RunLoopFor(unsigned milliseconds) {
  TTimer stop(Application);
  stop.Interval = milliseconds;
  stop.OnTimer = [](TObject*) { StopLoop(); };
  RunLoop();
}

TComm* OpenComm(const char* comName, const std::string& path,
                TCommEventTypes events = kAllCommEvents) {
  DefineDosDeviceA(0, comName, path.c_str());
  auto* comm = new TComm(Application);
  comm->DeviceName = String("\\\\.\\") + comName;
  comm->BaudRate = br115200;
  comm->MonitorEvents = events;
  comm->Open();
  if (!comm->Connected) {
    std::fprintf(stderr, "cannot open %s (%s)\n", comName, path.c_str());
    std::exit(1);
  }
  comm->SetRTS(true);
  comm->SetDTR(true);
  return comm;
}

void MeasureIdle(unsigned seconds) {
  Pty pty = OpenPty();
  TComm* comm = OpenComm("COM21", pty.path);
  const double before = CpuSeconds();
  RunLoopFor(seconds * 1000);
  const double used = CpuSeconds() - before;
  std::printf("idle:        %.3f ms CPU per second over %u s (goal < 1)\n", used * 1000 / seconds,
              seconds);
  comm->Close();
  close(pty.master);
  close(pty.slave);
}

void MeasureDeviceGone(unsigned seconds) {
  Pty pty = OpenPty();
  TComm* comm = OpenComm("COM22", pty.path);
  close(pty.master);
  close(pty.slave);
  const double before = CpuSeconds();
  RunLoopFor(seconds * 1000);
  const double used = CpuSeconds() - before;
  std::printf("device gone: %.3f ms CPU per second over %u s (goal < 5)\n", used * 1000 / seconds,
              seconds);
  comm->Close();
}

struct Figures {
  double median;
  double p90;
  double p99;
};

Figures Summarise(std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  return {micros[micros.size() / 2], micros[micros.size() * 9 / 10],
          micros[micros.size() * 99 / 100]};
}

void MakeRaw(const Pty& pty) {
  termios raw{};
  tcgetattr(pty.slave, &raw);
  cfmakeraw(&raw);
  cfsetspeed(&raw, B115200);
  tcsetattr(pty.slave, TCSANOW, &raw);
}

long ContextSwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

// One kind of trip: its times, and what its batches cost this process.
struct Trips {
  std::vector<double> micros;
  long switches = 0;
  double cpuSeconds = 0;

  // Runs `batch` trips with `run` and counts what they cost.
  template <class Run>
  void Measure(int batch, Run run) {
    const long switchesBefore = ContextSwitches();
    const double cpuBefore = CpuSeconds();
    run(batch, micros);
    switches += ContextSwitches() - switchesBefore;
    cpuSeconds += CpuSeconds() - cpuBefore;
  }
};

// Trips timed one by one, with plain write and blocking read on the slave.
void PlainRoundTrips(const Pty& pty, int trips, std::vector<double>& micros) {
  const std::string packet(kPacketSize, '\x5A');
  for (int trip = 0; trip < trips; ++trip) {
    const auto start = Clock::now();
    if (write(pty.slave, packet.data(), packet.size()) != kPacketSize) std::exit(1);
    char reply[kReplySize];
    for (int got = 0; got < kReplySize;) {
      const ssize_t n = read(pty.slave, reply + got, static_cast<std::size_t>(kReplySize - got));
      if (n <= 0) std::exit(1);
      got += static_cast<int>(n);
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
}

// The same trips as the upgrader makes them: the next packet is written from OnRxChar once the
// reply is complete.
class TCommRoundTrips {
 public:
  TCommRoundTrips(const char* comName, const Pty& pty, TCommEventTypes events)
      : comm_(OpenComm(comName, pty.path, events)) {
    comm_->OnRxChar = [this](TObject*, DWORD count) { Received(count); };
  }
  ~TCommRoundTrips() { comm_->Close(); }

  void Run(int trips, std::vector<double>& micros) {
    micros_ = &micros;
    left_ = trips;
    Send();
    RunLoop();
  }

 private:
  void Send() {
    start_ = Clock::now();
    comm_->Write(packet_.data(), kPacketSize);
  }

  void Received(DWORD count) {
    char buffer[64];
    received_ += comm_->Read(buffer, static_cast<int>(std::min<DWORD>(count, sizeof buffer)));
    if (received_ < kReplySize) return;
    received_ -= kReplySize;
    micros_->push_back(std::chrono::duration<double, std::micro>(Clock::now() - start_).count());
    if (--left_ == 0) {
      StopLoop();
      return;
    }
    Send();
  }

  TComm* comm_;
  const std::string packet_ = std::string(kPacketSize, '\x5A');
  std::vector<double>* micros_ = nullptr;
  int left_ = 0;
  int received_ = 0;
  Clock::time_point start_;
};

void PrintTrips(const char* name, const Trips& trips, int count) {
  const Figures figures = Summarise(trips.micros);
  std::printf(
      "  %-26s median %6.1f us (p90 %6.1f, p99 %7.1f); %.2f switches and %.1f us CPU a trip\n",
      name, figures.median, figures.p90, figures.p99,
      static_cast<double>(trips.switches) / count, trips.cpuSeconds * 1e6 / count);
}

// Batches of every kind take turns, so that a change in the machine's load meets all alike.
void MeasureRoundTrips(const Pty& plainPty, const Pty& commPty, const Pty& rxOnlyPty,
                       int trips) {
  constexpr int kBatch = 100;
  MakeRaw(plainPty);
  TCommRoundTrips ours("COM23", commPty, kAllCommEvents);
  TCommRoundTrips rxOnly("COM24", rxOnlyPty, TCommEventTypes{evRxChar});
  const auto runOurs = [&ours](int batch, std::vector<double>& micros) { ours.Run(batch, micros); };
  const auto runRxOnly = [&rxOnly](int batch, std::vector<double>& micros) {
    rxOnly.Run(batch, micros);
  };
  const auto runPlain = [&plainPty](int batch, std::vector<double>& micros) {
    PlainRoundTrips(plainPty, batch, micros);
  };
  Trips warmUp;
  warmUp.Measure(kWarmUpTrips, runPlain);
  warmUp.Measure(kWarmUpTrips, runOurs);
  warmUp.Measure(kWarmUpTrips, runRxOnly);
  Trips plain;
  Trips comm;
  Trips commRxOnly;
  for (int done = 0; done < trips; done += kBatch) {
    const int batch = std::min(kBatch, trips - done);
    plain.Measure(batch, runPlain);
    comm.Measure(batch, runOurs);
    commRxOnly.Measure(batch, runRxOnly);
  }
  std::printf("round trip, %d trips of each kind:\n", trips);
  PrintTrips("plain read/write", plain, trips);
  PrintTrips("TComm + OnRxChar", comm, trips);
  PrintTrips("the same, EV_RXCHAR only", commRxOnly, trips);
  const double plainMedian = Summarise(plain.micros).median;
  std::printf("  ratio %.2f (goal <= 1.2); EV_RXCHAR only %.2f\n",
              Summarise(comm.micros).median / plainMedian,
              Summarise(commRxOnly.micros).median / plainMedian);
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned idleSeconds = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 10;
  const unsigned goneSeconds = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 5;
  const int trips = argc > 3 ? std::atoi(argv[3]) : 2000;
  if (idleSeconds == 0 || goneSeconds == 0 || trips <= 0) {
    std::fprintf(stderr, "usage: comm_bench [idle-seconds [gone-seconds [trips]]]\n");
    return 2;
  }
  // The children are forked before any thread exists.
  const Pty plainPty = OpenPty();
  const Pty commPty = OpenPty();
  const Pty rxOnlyPty = OpenPty();
  const pid_t children[] = {StartEchoChild(plainPty), StartEchoChild(commPty),
                            StartEchoChild(rxOnlyPty)};

  TApplication application;
  MeasureIdle(idleSeconds);
  MeasureDeviceGone(goneSeconds);
  MeasureRoundTrips(plainPty, commPty, rxOnlyPty, trips);
  for (pid_t child : children) StopChild(child);
  return 0;
}
