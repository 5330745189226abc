#include "tests/e2e/CliProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include "tests/e2e/RunPlace.h"

namespace e2e {
namespace {

// Reads what waits on `fd` into `text`; false at its end.
bool ReadInto(int fd, std::string& text) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  text.append(buffer, static_cast<std::size_t>(n));
  return true;
}

std::vector<std::string> Environment(const std::string& portMap, const CliSetup& setup) {
  std::vector<std::string> variables = EnvironmentWithPortMap(portMap);
  for (const std::string& extra : setup.environment) {
    const std::string name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(variables, [&](const std::string& variable) { return variable.starts_with(name); });
    variables.push_back(extra);
  }
  return variables;
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& arguments, const std::string& portMap,
                       const CliSetup& setup) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int slave = -1;
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (setup.terminal) {
    winsize size{setup.terminal->rows, setup.terminal->columns, 0, 0};
    EXPECT_EQ(openpty(&terminal_, &slave, nullptr, nullptr, &size), 0);
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_adddup2(&actions, slave, fd);
  } else {
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (setup.separateErrors) {
      EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
      posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    } else {
      posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    }
  }
  std::vector<std::string> words{KIT_UPGRADER_CLI};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> variables = Environment(portMap, setup);
  const std::vector<char*> argv = ArgumentVector(words);
  const std::vector<char*> envp = ArgumentVector(variables);
  // The program starts with the signal dispositions a shell gives it, whatever this process
  // does with its own.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGWINCH}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()), 0);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (setup.terminal) {
    close(slave);
    input_ = dup(terminal_);
    output_fd_ = terminal_;
    return;
  }
  close(in[0]);
  close(out[1]);
  if (err[1] >= 0) close(err[1]);
  input_ = in[1];
  output_fd_ = out[0];
  errors_fd_ = err[0];
}

CliProcess::~CliProcess() {
  CloseInput();
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_fd_ >= 0) close(output_fd_);
  if (errors_fd_ >= 0) close(errors_fd_);
}

void CliProcess::Write(const std::string& input) {
  EXPECT_EQ(write(input_, input.data(), input.size()), static_cast<ssize_t>(input.size()));
}

void CliProcess::CloseInput() {
  if (input_ < 0) return;
  close(input_);
  input_ = -1;
}

void CliProcess::CloseOutput() {
  if (output_fd_ < 0) return;
  close(output_fd_);
  output_fd_ = -1;
  ended_ = true;
}

void CliProcess::Signal(int signal) { kill(pid_, signal); }

void CliProcess::Resize(TerminalSize size) {
  const winsize window{size.rows, size.columns, 0, 0};
  ASSERT_EQ(ioctl(terminal_, TIOCSWINSZ, &window), 0);
  // The program has no controlling terminal of its own here: the signal the kernel sends the
  // terminal's foreground processes comes from the test.
  Signal(SIGWINCH);
}

bool CliProcess::ReadSome(std::chrono::steady_clock::time_point deadline) {
  if (ended_) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  pollfd ready[2] = {{output_fd_, POLLIN, 0}, {errors_fd_, POLLIN, 0}};
  const nfds_t count = errors_fd_ >= 0 ? 2 : 1;
  if (left.count() <= 0 || poll(ready, count, static_cast<int>(left.count())) <= 0) return false;
  if (count == 2 && ready[1].revents != 0 && !ReadInto(errors_fd_, errors_)) {
    close(errors_fd_);
    errors_fd_ = -1;
  }
  if (ready[0].revents == 0) return true;
  // A pseudo-terminal whose far end has closed reads EIO instead of its end.
  if (!ReadInto(output_fd_, output_)) ended_ = true;
  return !ended_;
}

bool CliProcess::WaitIn(const std::string& stream, std::size_t& seen, const std::string& text,
                        std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    if (const auto at = stream.find(text, seen); at != std::string::npos) {
      seen = at + text.size();
      return true;
    }
    if (!ReadSome(deadline)) return false;
  }
}

bool CliProcess::WaitFor(const std::string& text, std::chrono::milliseconds within) {
  return WaitIn(output_, seen_, text, within);
}

bool CliProcess::WaitForErrors(const std::string& text, std::chrono::milliseconds within) {
  return WaitIn(errors_, seenErrors_, text, within);
}

std::optional<int> CliProcess::Reap(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) return status;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

CliProcess::Finished CliProcess::Wait(std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (ReadSome(deadline)) {
  }
  while (errors_fd_ >= 0 && ReadInto(errors_fd_, errors_)) {
  }
  Finished finished;
  std::optional<int> reaped = ended_ ? Reap(deadline) : std::nullopt;
  if (!reaped) {
    ADD_FAILURE() << "upgrader-cli did not end in time:\n" << output_;
    kill(pid_, SIGKILL);
    int killed = 0;
    waitpid(pid_, &killed, 0);
    reaped = killed;
  }
  const int status = *reaped;
  pid_ = -1;
  finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  finished.output = output_;
  finished.errors = errors_;
  return finished;
}

CliProcess::Finished RunCli(const std::vector<std::string>& arguments, const std::string& input,
                            const std::string& portMap, std::chrono::milliseconds within,
                            const CliSetup& setup) {
  CliProcess cli(arguments, portMap, setup);
  cli.Write(input);
  cli.CloseInput();
  return cli.Wait(within);
}

}  // namespace e2e
