#include "tests/e2e/CliProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "tests/e2e/RunPlace.h"

namespace e2e {

CliProcess::CliProcess(const std::vector<std::string>& arguments, const std::string& portMap) {
  int in[2];
  int out[2];
  EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  std::vector<std::string> words{KIT_UPGRADER_CLI};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> variables = EnvironmentWithPortMap(portMap);
  const std::vector<char*> argv = ArgumentVector(words);
  const std::vector<char*> envp = ArgumentVector(variables);
  // The program starts with the signal dispositions a shell gives it, whatever this process
  // does with its own.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGHUP, SIGINT, SIGTERM}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()), 0);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  output_fd_ = out[0];
}

CliProcess::~CliProcess() {
  CloseInput();
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_fd_ >= 0) close(output_fd_);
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

bool CliProcess::ReadSome(std::chrono::steady_clock::time_point deadline) {
  if (ended_) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  pollfd ready{output_fd_, POLLIN, 0};
  if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(output_fd_, buffer, sizeof buffer);
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  output_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool CliProcess::WaitFor(const std::string& text, std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    if (const auto at = output_.find(text, seen_); at != std::string::npos) {
      seen_ = at + text.size();
      return true;
    }
    if (!ReadSome(deadline)) return false;
  }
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
  return finished;
}

CliProcess::Finished RunCli(const std::vector<std::string>& arguments, const std::string& input,
                            const std::string& portMap, std::chrono::milliseconds within) {
  CliProcess cli(arguments, portMap);
  cli.Write(input);
  cli.CloseInput();
  return cli.Wait(within);
}

}  // namespace e2e
