// The simulator as a child process: starts the transponder-sim program with the given options,
// learns the path it serves from its first line, and collects its verdict and exit status. The
// child also ends when this side goes away (it is started with --exit-on-eof on a pipe).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "sim/FileDescriptor.h"

namespace sim {

class SimulatorProcess {
 public:
  struct Result {
    int exitStatus = -1;      // the program's exit status, or 128 + signal when it was killed
    std::string verdictLine;  // the JSON line it printed last; empty when it printed none
  };

  // Throws std::runtime_error when the program can't be started or names no path in time.
  SimulatorProcess(const std::string& program, const std::vector<std::string>& options,
                   std::chrono::milliseconds startTimeout = std::chrono::seconds(10));
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;
  // Terminates the child if it still runs.
  ~SimulatorProcess();

  const std::string& path() const { return path_; }
  pid_t pid() const { return pid_; }

  // Closes the child's standard input, which ends it (it runs with --exit-on-eof).
  void endInput() { input_.reset(); }
  // Asks the child to end (SIGTERM) and waits for it.
  Result stop(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for the child to end by itself; nothing on time-out.
  std::optional<Result> waitForExit(std::chrono::milliseconds timeout);

 private:
  bool readUntil(std::chrono::steady_clock::time_point deadline, bool wholeOutput);
  Result reap();

  pid_t pid_ = -1;
  FileDescriptor input_;   // the child's standard input
  FileDescriptor output_;  // the child's standard output
  std::string received_;
  std::string path_;
};

}  // namespace sim
