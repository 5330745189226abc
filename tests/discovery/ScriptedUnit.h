// A transponder played by the test on the master side of a pseudo-terminal whose slave is mapped
// as a COM port: a thread answers the probe's ping and version query with scripted bytes and
// records everything the program wrote.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/NmeaSentence.h"
#include "platform/win32/Win32.h"
#include "platform/win32/posix/LineSettings.h"
#include "tests/platform/FarEnd.h"
#include "tests/platform/OtherPrograms.h"

namespace kit_test {

inline const std::string kPing("\x5A\xA6", 2);
inline const std::string kPingResponse("\x5A\xA7\x00\x02\x01\x50\x00\x00\xAA\xEA", 10);

// Bytes that the unit sends some time after the one before them.
struct Burst {
  std::chrono::milliseconds after;
  std::string bytes;
};

struct UnitScript {
  UnitScript(std::string ping = {}, std::string query = {})
      : onPing(std::move(ping)), onQuery(std::move(query)) {}

  std::string onPing;   // sent when the ping arrives
  std::string onQuery;  // sent when the version query arrives
  std::string chatter;  // sent again and again, every chatterEvery
  std::chrono::milliseconds chatterEvery{0};
  // Sent one after the other once the version query has arrived: the first `after` the query,
  // each later one `after` the burst before it went out. A busy machine can only lengthen the
  // pauses, never shorten them.
  std::vector<Burst> queryBursts;
};

// A VER reply of a Q-317 whose field 10 is `version`.
inline std::string VerReply(std::string_view version) {
  return "$AIVER,,,,Q-317,KORVEL,,,," + std::string(version) + ",,*00\r\n";
}

// A unit of COM number 0 is not mapped: a sysfs fixture names its device.
class ScriptedUnit {
 public:
  ScriptedUnit(DWORD comNumber, UnitScript script) : number_(comNumber), script_(std::move(script)) {
    char name[128] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty failed";
      return;
    }
    path_ = name;
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);  // no echo: the line carries bytes only
    tcsetattr(slave_, TCSANOW, &raw);
    if (number_ != 0 && !DefineDosDeviceA(0, ComName().c_str(), path_.c_str())) {
      ADD_FAILURE() << "cannot map";
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedUnit() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (number_ != 0) {
      DefineDosDeviceA(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, ComName().c_str(),
                       path_.c_str());
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  ScriptedUnit(const ScriptedUnit&) = delete;
  ScriptedUnit& operator=(const ScriptedUnit&) = delete;

  const std::string& path() const { return path_; }
  int slave() const { return slave_; }
  DWORD number() const { return number_; }

  // Everything the program wrote to the unit so far.
  std::string Received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

  // The line's settings as the program had set them when its ping arrived.
  struct Line {
    termios settings;
    std::optional<DWORD> speed;
  };
  std::optional<Line> LineAtPing() const {
    std::lock_guard lock(mutex_);
    return lineAtPing_;
  }

  // When the ping response went out (for timing the probe's recognition of it).
  std::chrono::steady_clock::time_point PingAnsweredAt() const { return pingAnsweredAt_.load(); }

  // The pauses the unit really left before each of the query's bursts that went out so far.
  std::vector<std::chrono::milliseconds> BurstPauses() const {
    std::lock_guard lock(mutex_);
    return burstPauses_;
  }

 private:
  std::string ComName() const { return "COM" + std::to_string(number_); }

  void Run() {
    auto nextChatter = std::chrono::steady_clock::now();
    std::size_t pingScan = 0;
    std::size_t queryScan = 0;
    while (!stop_) {
      if (script_.chatterEvery.count() > 0 && std::chrono::steady_clock::now() >= nextChatter) {
        Send(script_.chatter);
        nextChatter += script_.chatterEvery;
      }
      SendDueBurst();
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 2) <= 0 || (fd.revents & POLLIN) == 0) continue;
      char buffer[512];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::string seen;
      {
        std::lock_guard lock(mutex_);
        received_.append(buffer, static_cast<std::size_t>(n));
        seen = received_;
      }
      if (auto at = seen.find(kPing, pingScan); at != std::string::npos) {
        pingScan = at + kPing.size();
        NoteLine();
        Send(script_.onPing);
        if (!script_.onPing.empty()) pingAnsweredAt_ = std::chrono::steady_clock::now();
      }
      if (auto at = seen.find(discovery::kVersionQuery, queryScan); at != std::string::npos) {
        queryScan = at + discovery::kVersionQuery.size();
        Send(script_.onQuery);
        lastBurstAt_ = std::chrono::steady_clock::now();
        nextBurst_ = 0;
      }
    }
  }

  void NoteLine() {
    termios settings{};
    if (tcgetattr(slave_, &settings) != 0) return;
    const auto speed = win32::posix::LineSpeed(slave_);
    std::lock_guard lock(mutex_);
    lineAtPing_ = Line{settings, speed};
  }

  void SendDueBurst() {
    if (!lastBurstAt_ || nextBurst_ >= script_.queryBursts.size()) return;
    const Burst& burst = script_.queryBursts[nextBurst_];
    const auto now = std::chrono::steady_clock::now();
    if (now < *lastBurstAt_ + burst.after) return;
    Send(burst.bytes);
    {
      std::lock_guard lock(mutex_);
      burstPauses_.push_back(
          std::chrono::duration_cast<std::chrono::milliseconds>(now - *lastBurstAt_));
    }
    lastBurstAt_ = std::chrono::steady_clock::now();
    ++nextBurst_;
  }

  void Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  DWORD number_;
  UnitScript script_;
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string received_;
  std::atomic<std::chrono::steady_clock::time_point> pingAnsweredAt_{};
  // Only the unit's thread touches the next two.
  std::optional<std::chrono::steady_clock::time_point> lastBurstAt_;
  std::size_t nextBurst_ = 0;
  std::vector<std::chrono::milliseconds> burstPauses_;  // guarded by mutex_
  std::optional<Line> lineAtPing_;                       // guarded by mutex_
};

// A unit that takes no byte: the line's buffer towards it is full and it never reads, so every
// write to it can only end by its time-out.
class UnitThatTakesNothing {
 public:
  explicit UnitThatTakesNothing(DWORD comNumber) : name_("COM" + std::to_string(comNumber)) {
    if (!DefineDosDeviceA(0, name_.c_str(), far_.path().c_str())) ADD_FAILURE() << "cannot map";
    // The test's own descriptor of the line, raw and non-blocking, writes until nothing more
    // fits: until the kernel, which passes bytes on to the far end's buffer a little later, has
    // found room for none for a while.
    const int slave = far_.slave();
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
    const std::string block(4096, 'x');
    for (int refusals = 0; refusals < 20;) {
      if (write(slave, block.data(), block.size()) > 0) {
        refusals = 0;
        continue;
      }
      if (errno != EAGAIN) {
        ADD_FAILURE() << "cannot fill the line";
        return;
      }
      ++refusals;
      usleep(10000);
    }
  }
  ~UnitThatTakesNothing() {
    DefineDosDeviceA(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, name_.c_str(),
                     far_.path().c_str());
  }
  UnitThatTakesNothing(const UnitThatTakesNothing&) = delete;
  UnitThatTakesNothing& operator=(const UnitThatTakesNothing&) = delete;

  // Runs `call` on a thread of its own. When it has not returned within `guard`, the test fails
  // and the unit starts reading, so that a write that would wait for ever can end.
  template <typename Call>
  auto ReturnsWithin(std::chrono::seconds guard, Call call) {
    auto result = std::async(std::launch::async, std::move(call));
    if (result.wait_for(guard) != std::future_status::ready) {
      ADD_FAILURE() << "still busy after " << guard.count() << " s on a line that takes nothing";
      while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        far_.Receive(SIZE_MAX, std::chrono::milliseconds(50));
      }
    }
    return result.get();
  }

 private:
  std::string name_;
  FarEnd far_;
};

}  // namespace kit_test
