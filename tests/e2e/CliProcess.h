// upgrader-cli as a child process: its standard input a pipe the test writes, its standard
// output and error one pipe the test reads (or two, or a pseudo-terminal of a size the test
// chooses), only the port map file named, so that it finds the simulators and nothing else.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct TerminalSize {
  unsigned short columns = 80;
  unsigned short rows = 24;
};

struct CliSetup {
  // More variables for the program, NAME=value; they replace the ones of the same name.
  std::vector<std::string> environment;
  // Standard error on a pipe of its own, read into Errors().
  bool separateErrors = false;
  // Input and output on a pseudo-terminal of this size instead of pipes.
  std::optional<TerminalSize> terminal;
};

class CliProcess {
 public:
  struct Finished {
    int status = -1;  // the exit status; 128 + the signal when one ended it
    std::string output;
    std::string errors;  // with separateErrors
  };

  CliProcess(const std::vector<std::string>& arguments, const std::string& portMap,
             const CliSetup& setup = {});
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
  // The pseudo-terminal gets a new size, and the program hears of it (SIGWINCH).
  void Resize(TerminalSize size);
  // Reads the output until `text` comes after what the last WaitFor found; false when the
  // program ended or the time is up.
  bool WaitFor(const std::string& text, std::chrono::milliseconds within);
  // The same on standard error, with separateErrors.
  bool WaitForErrors(const std::string& text, std::chrono::milliseconds within);
  // Reads the output to its end (if it is still open) and waits for the program; a program that
  // does not end in time is killed and the test fails.
  Finished Wait(std::chrono::milliseconds within);
  const std::string& Output() const { return output_; }
  const std::string& Errors() const { return errors_; }

 private:
  // Reads until `text` comes in `stream` after `seen`, which then moves past it.
  bool WaitIn(const std::string& stream, std::size_t& seen, const std::string& text,
              std::chrono::milliseconds within);
  // Reads what comes until `deadline`; false at the output's end or the deadline.
  bool ReadSome(std::chrono::steady_clock::time_point deadline);
  // Waits for the program to end until `deadline`; its wait status, or none.
  std::optional<int> Reap(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_fd_ = -1;
  int errors_fd_ = -1;
  int terminal_ = -1;  // the pseudo-terminal's master, with CliSetup::terminal
  std::string output_;
  std::string errors_;
  std::size_t seen_ = 0;  // where the last text waited for ended
  std::size_t seenErrors_ = 0;
  bool ended_ = false;
};

// Runs upgrader-cli with `arguments` and `input` on its standard input until it ends.
CliProcess::Finished RunCli(const std::vector<std::string>& arguments, const std::string& input,
                            const std::string& portMap, std::chrono::milliseconds within,
                            const CliSetup& setup = {});

}  // namespace e2e
