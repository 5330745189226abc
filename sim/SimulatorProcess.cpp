#include "sim/SimulatorProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace sim {
namespace {

std::runtime_error failure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

struct Pipe {
  FileDescriptor read;
  FileDescriptor write;
};

Pipe newPipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    throw failure("cannot create a pipe");
  }
  return Pipe{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

std::string lastLine(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '\n') {
    --end;
  }
  const std::size_t begin = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(begin == std::string::npos ? 0 : begin + 1,
                     end - (begin == std::string::npos ? 0 : begin + 1));
}

}  // namespace

SimulatorProcess::SimulatorProcess(const std::string& program,
                                   const std::vector<std::string>& options,
                                   std::chrono::milliseconds startTimeout) {
  Pipe input = newPipe();
  Pipe output = newPipe();
  std::vector<std::string> arguments{program, "--exit-on-eof"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (auto& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output.write.get(), STDOUT_FILENO);
  const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    errno = spawned;
    throw failure("cannot start " + program);
  }
  input_ = std::move(input.write);
  output_ = std::move(output.read);

  const auto deadline = std::chrono::steady_clock::now() + startTimeout;
  if (!readUntil(deadline, false)) {
    const Result result = stop();
    throw std::runtime_error(program + " named no line (exit status " +
                             std::to_string(result.exitStatus) + ")");
  }
  const std::size_t newline = received_.find('\n');
  path_ = received_.substr(0, newline);
  received_.erase(0, newline + 1);
}

SimulatorProcess::~SimulatorProcess() {
  if (pid_ > 0) {
    stop();
  }
}

// Reads the child's output until its first line is complete (or, with `wholeOutput`, until it
// closes its output); false when the deadline passes first or the output ends too early.
bool SimulatorProcess::readUntil(std::chrono::steady_clock::time_point deadline, bool wholeOutput) {
  std::array<char, 4096> buffer{};
  for (;;) {
    if (!wholeOutput && received_.find('\n') != std::string::npos) {
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd ready{output_.get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) {
      continue;
    }
    if (polled <= 0) {
      return false;
    }
    const ssize_t count = ::read(output_.get(), buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return wholeOutput;
    }
    received_.append(buffer.data(), static_cast<std::size_t>(count));
  }
}

SimulatorProcess::Result SimulatorProcess::reap() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  Result result;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.verdictLine = lastLine(received_);
  return result;
}

SimulatorProcess::Result SimulatorProcess::stop(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) {
    return Result{};
  }
  ::kill(pid_, SIGTERM);
  if (!readUntil(std::chrono::steady_clock::now() + timeout, true)) {
    ::kill(pid_, SIGKILL);
  }
  return reap();
}

std::optional<SimulatorProcess::Result> SimulatorProcess::waitForExit(
    std::chrono::milliseconds timeout) {
  if (pid_ <= 0) {
    return std::nullopt;
  }
  if (!readUntil(std::chrono::steady_clock::now() + timeout, true)) {
    return std::nullopt;
  }
  return reap();
}

}  // namespace sim
