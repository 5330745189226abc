// Other programs on the machine, as the serial port tests need them: a program that holds a
// device the way serial programs do, and programs run as the unprivileged user `nobody` (root,
// which the suites usually run as, passes file modes and TIOCEXCL by).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace kit_test {

// How another program holds a device it has open.
enum class Hold {
  kNothing,        // a plain open(), as programs that know nothing of locks (or only of lock files)
  kFlock,          // flock(LOCK_EX), as this layer and some terminal programs do
  kExclusiveMode,  // TIOCEXCL, which refuses later opens of anyone but root
};

// The command name that /proc shows for a process (its first 15 bytes), without the newline.
inline std::string CommandName(pid_t pid) {
  std::string name;
  if (FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r")) {
    char text[64] = {};
    if (std::fgets(text, sizeof text, file) != nullptr) name = text;
    std::fclose(file);
  }
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// A child process of the test's, killed and waited for when the object goes.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid = -1) : pid_(pid) {}
  ~ChildProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

// Starts the program in the background; -1 when it can't be started.
inline pid_t StartProgram(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& word : argv) args.push_back(word.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return -1;
  }
  return pid;
}

// A child process that opens the device and holds it until the object goes.
class OtherProgramHolding {
 public:
  explicit OtherProgramHolding(const std::string& path, Hold hold = Hold::kFlock)
      : child_(Start(path, hold)) {}

  pid_t pid() const { return child_.pid(); }

 private:
  static pid_t Start(const std::string& path, Hold hold) {
    int ready[2];
    if (pipe(ready) != 0) {
      ADD_FAILURE() << "pipe failed";
      return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
      // Only async-signal-safe calls between fork and _exit.
      int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
      bool held = fd >= 0;
      if (held && hold == Hold::kFlock) held = flock(fd, LOCK_EX | LOCK_NB) == 0;
      if (held && hold == Hold::kExclusiveMode) held = ioctl(fd, TIOCEXCL) == 0;
      char ok = held ? '1' : '0';
      (void)!write(ready[1], &ok, 1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char ok = '0';
    if (read(ready[0], &ok, 1) != 1 || ok != '1') {
      ADD_FAILURE() << "the other program can't hold it";
    }
    close(ready[0]);
    return child;
  }

  ChildProcess child_;
};

struct Finished {
  int status = -1;  // the exit status, or -1 when the program did not exit by itself
  std::string out;
  std::string err;
};

// Runs the program to its end with the given environment entries added ("NAME=value" replaces
// the caller's NAME), collecting both output streams.
inline Finished RunProgram(std::vector<std::string> argv, const std::vector<std::string>& env = {},
                           std::chrono::seconds within = std::chrono::seconds(60)) {
  std::vector<std::string> variables = env;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry = *variable;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& added : env) replaced = replaced || added.starts_with(name);
    if (!replaced) variables.push_back(entry);
  }
  std::vector<char*> args;
  for (auto& word : argv) args.push_back(word.data());
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  int out[2];
  int err[2];
  Finished finished;
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return finished;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    close(out[0]);
    close(err[0]);
    return finished;
  }
  const auto deadline = std::chrono::steady_clock::now() + within;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&finished.out, &finished.err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count())) <= 0) {
      ADD_FAILURE() << argv[0] << " did not end in time";
      kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (const auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return finished;
}

inline constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Why programs can't be run as `nobody` here, or nothing when they can.
inline std::optional<std::string> NobodyUnavailable() {
  if (geteuid() != 0) return "only root can run a program as another user";
  if (access(kSetpriv, X_OK) != 0) return std::string(kSetpriv) + " is missing";
  if (getpwnam("nobody") == nullptr || getgrnam("nogroup") == nullptr) {
    return "the user nobody or the group nogroup is missing";
  }
  return std::nullopt;
}

// Runs the program as the user nobody of group nogroup and no other group.
inline Finished RunAsNobody(std::vector<std::string> argv, const std::vector<std::string>& env = {},
                            std::chrono::seconds within = std::chrono::seconds(60)) {
  argv.insert(argv.begin(),
              {kSetpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"});
  return RunProgram(std::move(argv), env, within);
}

}  // namespace kit_test
