// upgrader-cli as a child process: its standard input a pipe the test writes, its standard
// output and error one pipe the test reads, only the port map file named, so that it finds the
// simulators and nothing else.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class CliProcess {
 public:
  struct Finished {
    int status = -1;  // the exit status; 128 + the signal when one ended it
    std::string output;
  };

  CliProcess(const std::vector<std::string>& arguments, const std::string& portMap);
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;
  // Kills the program if it still runs.
  ~CliProcess();

  void Write(const std::string& input);
  void CloseInput();
  // Stops reading the output and closes it, as a reader that quits does (head, less): the
  // program's next write to it fails.
  void CloseOutput();
  void Signal(int signal);
  // Reads the output until `text` comes after what the last WaitFor found; false when the
  // program ended or the time is up.
  bool WaitFor(const std::string& text, std::chrono::milliseconds within);
  // Reads the output to its end (if it is still open) and waits for the program; a program that
  // does not end in time is killed and the test fails.
  Finished Wait(std::chrono::milliseconds within);
  const std::string& Output() const { return output_; }

 private:
  // Reads what comes until `deadline`; false at the output's end or the deadline.
  bool ReadSome(std::chrono::steady_clock::time_point deadline);
  // Waits for the program to end until `deadline`; its wait status, or none.
  std::optional<int> Reap(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_fd_ = -1;
  std::string output_;
  std::size_t seen_ = 0;  // where the last text waited for ended
  bool ended_ = false;
};

// Runs upgrader-cli with `arguments` and `input` on its standard input until it ends.
CliProcess::Finished RunCli(const std::vector<std::string>& arguments, const std::string& input,
                            const std::string& portMap, std::chrono::milliseconds within);

}  // namespace e2e
