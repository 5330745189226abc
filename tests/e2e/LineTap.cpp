#include "tests/e2e/LineTap.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace e2e {
namespace {

void MakeRaw(int fd) {
  termios settings{};
  tcgetattr(fd, &settings);
  cfmakeraw(&settings);
  cfsetspeed(&settings, B115200);
  tcsetattr(fd, TCSANOW, &settings);
}

// Writes all of `bytes`; false when the far side is gone.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

LineTap::LineTap(const std::string& unitPath)
    : unit_(open(unitPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)),
      stop_(eventfd(0, EFD_CLOEXEC)) {
  if (unit_.get() < 0) throw std::runtime_error("cannot open " + unitPath);
  MakeRaw(unit_.get());
  int master = -1;
  int slave = -1;
  char name[128] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  hostMaster_ = win32::posix::UniqueFd(master);
  hostSlave_ = win32::posix::UniqueFd(slave);
  hostPath_ = name;
  // Bytes of the unit that come before the upgrader opens the line must not be echoed back.
  MakeRaw(hostSlave_.get());
  thread_ = std::thread([this] { Relay(); });
}

LineTap::~LineTap() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(stop_.get(), &one, sizeof one);
  thread_.join();
}

std::vector<std::uint8_t> LineTap::FromHost() const {
  std::lock_guard lock(mutex_);
  return fromHost_;
}

std::size_t LineTap::CountFromHost(const std::vector<std::uint8_t>& pattern) const {
  const std::vector<std::uint8_t> sent = FromHost();
  std::size_t count = 0;
  for (auto at = sent.begin();
       (at = std::search(at, sent.end(), pattern.begin(), pattern.end())) != sent.end(); ++at) {
    ++count;
  }
  return count;
}

void LineTap::Relay() {
  std::uint8_t buffer[4096];
  for (;;) {
    pollfd fds[3] = {{stop_.get(), POLLIN, 0}, {unit_.get(), POLLIN, 0}, {hostMaster_.get(), POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    if (fds[1].revents != 0) {
      const ssize_t n = read(unit_.get(), buffer, sizeof buffer);
      // The simulator closed its line: the unit vanished.
      if (n <= 0) return Hang();
      WriteAll(hostMaster_.get(), buffer, static_cast<std::size_t>(n));
    }
    if ((fds[2].revents & POLLIN) != 0) {
      const ssize_t n = read(hostMaster_.get(), buffer, sizeof buffer);
      if (n > 0) {
        {
          std::lock_guard lock(mutex_);
          fromHost_.insert(fromHost_.end(), buffer, buffer + n);
        }
        if (!WriteAll(unit_.get(), buffer, static_cast<std::size_t>(n))) return Hang();
      }
    }
  }
}

void LineTap::Hang() {
  hostSlave_.reset();
  hostMaster_.reset();
}

}  // namespace e2e
