// The production line's watch for units: after the first search it looks at the serial ports
// every 2 s (the port map file is read again when it changed, sysfs lists adapters as they come
// and go), probes every port that appears or comes back (another device behind its COM number)
// until a unit answers there, and tells of each unit that answers.
//
// A unit whose run is over is remembered on its port by its serial number (a unit in its
// bootloader gives none: by its port alone), and its port is looked at again at every look: the
// same unit answering (or a unit answering from its bootloader, as one whose upgrade failed
// does) is not upgraded twice, while another one (a unit swapped on an adapter that stays
// plugged in) is new, and so is any unit after two looks without an answer there (the unit was
// taken off; the port, a unit's, is then probed for as long as it is there). A port that goes away, also while its unit runs, takes what was
// remembered of it, so a unit unplugged and plugged in again is new. A port that was there at
// the first search without a unit is another device and left alone, and so is a port that
// appeared and where nothing answered for 30 s (until it goes away and comes back); a port named
// by --port is probed for as long as it is there.
#pragma once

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
    // A unit answered that is new on its port; the port is the run's until Done.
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
  // unit the run took (they are its until Done); `Known`: those whose unit is left as it is,
  // remembered with its serial number.
  void Start(const std::vector<TPresentPort>& Present, const std::vector<std::uint8_t>& Taken,
             const std::map<std::uint8_t, std::optional<String>>& Known);
  // No more arrivals.
  void Stop();
  bool Watching() const noexcept { return watching_; }

  // The unit's run on `Port` is over: remembered while the port stays (with its serial number,
  // where it gave one).
  void Done(std::uint8_t Port, const std::optional<String>& SerialNumber);

 private:
  enum class TState { Idle, Taken, Remembered, LeftAlone };
  struct TPort {
    String Path;
    TState State = TState::Idle;
    int Looks = 0;  // Idle: the looks since it appeared
    bool Probing = false;
    std::optional<String> SerialNumber;    // Remembered: the unit's
    int Silent = 0;                        // Remembered: looks in a row without an answer
    std::optional<TSkippedPort> LastLook;  // Idle: why the last probe found no unit
    // Taken: the port went away (or led to another device) while its unit ran, so what comes
    // there next is new.
    bool Replugged = false;
    // A unit was there: the port is a unit's (an adapter cable) and never left alone.
    bool HeldAUnit = false;
  };

  bool IsWatched(int number) const;
  TPort NewPort(const String& path) const;
  void Rescan();
  void LookAgain(std::uint8_t number, TPort& port);
  void Probe(std::uint8_t number, const String& path);
  void Answered(std::uint8_t number, const String& path, TPortLook look);
  bool IsRememberedUnit(const TPort& port, const std::optional<String>& serial) const;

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
