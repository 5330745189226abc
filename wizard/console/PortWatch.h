// The production line's watch for units: after the first search it looks at the serial ports
// every 2 s (the port map file is read again when it changed, sysfs lists adapters as they come
// and go), probes every port that appears or comes back (another device behind its COM number)
// until a unit answers there, and tells of each unit that answers.
//
// A unit whose run is over is remembered by its port (and serial number) for as long as its
// port stays: it is not probed again, so a unit that stays plugged in is not upgraded twice. A
// port that goes away takes what was remembered of it, so a unit unplugged and plugged in again
// is new. A port that was there at the first search without a unit is another device and left
// alone, and so is a port that appeared and where nothing answered for 30 s (until it goes away
// and comes back); a port named by --port is probed for as long as it is there.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "wizard/console/BackgroundWork.h"
#include "wizard/console/PortChoice.h"
#include "wizard/console/PortSurvey.h"

class TPortWatch {
 public:
  struct TEvents {
    // A unit answered on a port that appeared; the port is the run's until Done.
    std::function<void(const TFoundUnit& Unit)> Arrived;
    // A port that appeared is left alone: nothing there answered as a unit in time.
    std::function<void(const TSkippedPort& Port)> LeftAlone;
  };

  // `Named`: the ports that --port named, the only ones watched; empty: every port.
  TPortWatch(TApplication& Application, TEvents Events, std::vector<TNamedPort> Named);
  TPortWatch(const TPortWatch&) = delete;
  TPortWatch& operator=(const TPortWatch&) = delete;
  // Waits for the probes still running.
  ~TPortWatch();

  // Starts watching. `Present`: the ports of the first search; `Taken`: those of them whose
  // unit the run took (they are its until Done).
  void Start(const std::vector<TPresentPort>& Present, const std::vector<std::uint8_t>& Taken);
  // No more arrivals.
  void Stop();
  bool Watching() const noexcept { return watching_; }

  // The unit's run on `Port` is over: remembered while the port stays (with its serial number,
  // where it gave one).
  void Done(std::uint8_t Port, const std::optional<String>& SerialNumber);

 private:
  enum class TState { Idle, Probing, Taken, Remembered, LeftAlone };
  struct TPort {
    String Path;
    TState State = TState::Idle;
    std::optional<String> SerialNumber;  // Remembered: the unit's
    std::chrono::steady_clock::time_point Appeared;
    std::optional<TSkippedPort> LastLook;  // why the last probe found no unit
  };

  bool IsWatched(int number) const;
  void Rescan();
  void Probe(std::uint8_t number, const TPresentPort& port);
  void Answered(std::uint8_t number, const String& path, TPortLook look);
  bool RemembersElsewhere(std::uint8_t number, const std::optional<String>& serial) const;

  TApplication& application_;
  TEvents events_;
  std::vector<TNamedPort> named_;
  std::map<std::uint8_t, TPort> ports_;
  std::unique_ptr<TTimer> rescan_;
  bool watching_ = false;
  TBackgroundWork probes_;
  // Lets a probe's answer that is still queued see that the watch is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
