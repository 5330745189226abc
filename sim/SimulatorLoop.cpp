#include "sim/SimulatorLoop.h"

#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "sim/Sha256.h"

namespace sim {
namespace {

std::optional<std::string> expectedDigest(const SimulatorSettings& settings) {
  if (!settings.expectedImagePath) {
    return std::nullopt;
  }
  return sha256HexOfFile(*settings.expectedImagePath);
}

SerialLine openLine(const SimulatorSettings& settings) {
  return settings.devicePath ? SerialLine::openDevice(*settings.devicePath)
                             : SerialLine::openPseudoTerminal();
}

std::optional<SimTime> earliest(std::optional<SimTime> a, std::optional<SimTime> b) {
  if (!a) {
    return b;
  }
  if (!b) {
    return a;
  }
  return std::min(*a, *b);
}

timespec timeoutUntil(SimTime deadline, SimTime now) {
  if (deadline <= now) {
    return timespec{0, 0};
  }
  // Rounded up, so that the wake-up never comes before the deadline and spins.
  const auto wait = std::chrono::ceil<std::chrono::microseconds>(deadline - now);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  const auto micros = wait - seconds;
  return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(micros.count() * 1000)};
}

}  // namespace

const char* runEndName(RunEnd end) {
  switch (end) {
    case RunEnd::Stopped:
      return "stopped";
    case RunEnd::InputClosed:
      return "input closed";
    case RunEnd::UpgradesDone:
      return "upgrades done";
    case RunEnd::Vanished:
      return "vanished";
    case RunEnd::LineLost:
      return "line lost";
  }
  return "unknown";
}

SimulatorLoop::SimulatorLoop(SimulatorSettings settings)
    : settings_(std::move(settings)),
      expectedSha256_(expectedDigest(settings_)),
      line_(openLine(settings_)),
      path_(line_.path()),
      started_(SimClock::now()),
      unit_(settings_.unit, started_),
      emulation_(settings_.wire) {
  if (settings_.trace) {
    unit_.setTrace([this](std::string_view line) { trace(line); });
  }
}

void SimulatorLoop::trace(std::string_view line) const {
  if (!settings_.trace) {
    return;
  }
  const auto elapsed = std::chrono::duration<double>(SimClock::now() - started_).count();
  std::fprintf(stderr, "[%10.3f] %.*s\n", elapsed, static_cast<int>(line.size()), line.data());
}

Verdict SimulatorLoop::verdict(std::string end) const {
  const std::lock_guard lock(unitMutex_);
  Verdict verdict = makeVerdict(unit_, expectedSha256_, std::move(end));
  verdict.hostTimings = timings_.figures();
  return verdict;
}

void SimulatorLoop::sendOutput(SimTime producedAt) {
  const Bytes output = unit_.takeOutput();
  if (!output.empty() && line_.isOpen()) {
    emulation_.send(output, producedAt);
    timings_.outputQueued(output.size());
  }
}

std::optional<SimTime> SimulatorLoop::stepUnit(SimTime now, bool& gone, std::uint64_t& upgrades) {
  const std::lock_guard lock(unitMutex_);
  for (const auto& arrival : emulation_.arrived(now)) {
    const std::uint64_t dataPackets = unit_.counters().dataPackets;
    unit_.receive(arrival.bytes, arrival.at);
    if (unit_.counters().dataPackets != dataPackets) {
      timings_.dataPacketTaken(arrival.readAt);
    }
    // The answer starts when the bytes arrived, however late this loop woke up.
    sendOutput(arrival.at);
  }
  unit_.advance(now);
  sendOutput(now);
  gone = unit_.mode() == UnitMode::Gone;
  upgrades = unit_.counters().upgrades;
  return unit_.nextDeadline();
}

SimulatorLoop::Flush SimulatorLoop::flushOutput(SimTime now) {
  for (;;) {
    const auto bytes = emulation_.writable(now);
    if (bytes.empty()) {
      return Flush::Done;
    }
    const auto result = line_.write(bytes);
    if (result.status == SerialLine::Status::WouldBlock) {
      return Flush::Blocked;
    }
    if (result.status == SerialLine::Status::Closed) {
      return Flush::Failed;
    }
    emulation_.written(result.bytes);
    const std::lock_guard lock(unitMutex_);
    timings_.outputWritten(result.bytes, SimClock::now());
  }
}

// Takes in everything the host has written; false when the line has gone away.
bool SimulatorLoop::readLine() {
  std::array<std::uint8_t, 4096> buffer{};
  for (;;) {
    const auto result = line_.read(buffer);
    if (result.status == SerialLine::Status::WouldBlock) {
      return true;
    }
    if (result.status == SerialLine::Status::Closed) {
      return false;
    }
    const SimTime at = SimClock::now();
    emulation_.received(std::span(buffer).first(result.bytes), at);
    const std::lock_guard lock(unitMutex_);
    timings_.inputRead(at);
  }
}

RunEnd SimulatorLoop::run(int stopFd, int inputFd) {
  // The line is paced by poll time-outs: the kernel's default slack (50 us) would make every
  // paced byte late, and the line slower than its model.
  ::prctl(PR_SET_TIMERSLACK, 1UL);
  bool inputOpen = inputFd >= 0;
  for (;;) {
    const SimTime now = SimClock::now();
    bool gone = false;
    std::uint64_t upgrades = 0;
    std::optional<SimTime> wake = stepUnit(now, gone, upgrades);
    const Flush flush = line_.isOpen() ? flushOutput(now) : Flush::Done;
    if (flush == Flush::Failed) {
      return RunEnd::LineLost;
    }
    if (gone && line_.isOpen() && emulation_.outputEmpty()) {
      line_.close();
      trace("line closed");
      if (!settings_.stayGoneAfterVanish) {
        return RunEnd::Vanished;
      }
    }
    if (settings_.exitAfterUpgrades && upgrades >= *settings_.exitAfterUpgrades &&
        emulation_.outputEmpty()) {
      return RunEnd::UpgradesDone;
    }

    wake = earliest(wake, emulation_.nextArrival());
    if (flush != Flush::Blocked) {
      wake = earliest(wake, emulation_.nextWritable());
    }
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    fds[count++] = pollfd{stopFd, POLLIN, 0};
    const nfds_t lineIndex = count;
    if (line_.isOpen()) {
      fds[count++] = pollfd{line_.fd(),
                            static_cast<short>(POLLIN | (flush == Flush::Blocked ? POLLOUT : 0)),
                            0};
    }
    const nfds_t inputIndex = count;
    if (inputOpen) {
      fds[count++] = pollfd{inputFd, POLLIN, 0};
    }
    const timespec timeout = wake ? timeoutUntil(*wake, SimClock::now()) : timespec{};
    const int ready = ::ppoll(fds.data(), count, wake ? &timeout : nullptr, nullptr);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
    }
    if (fds[0].revents != 0) {
      return RunEnd::Stopped;
    }
    if (inputOpen && fds[inputIndex].revents != 0) {
      std::array<char, 512> discard{};
      const ssize_t got = ::read(inputFd, discard.data(), discard.size());
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
        inputOpen = false;
        if (settings_.exitOnEndOfInput) {
          return RunEnd::InputClosed;
        }
      }
    }
    if (line_.isOpen() && lineIndex < count && fds[lineIndex].revents != 0) {
      const short events = fds[lineIndex].revents;
      if ((events & POLLIN) != 0 && !readLine()) {
        return RunEnd::LineLost;
      }
      if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (events & POLLIN) == 0) {
        return RunEnd::LineLost;
      }
    }
  }
}

}  // namespace sim
