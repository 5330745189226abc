/*
 * Looks at the serial ports on a timer and reports a unit that appears on a watched one, without
 * reporting again a unit that was already dealt with. The port table holds a state for each
 * number: idle and remembered ports are probed, those taken by a running unit or left alone are
 * not. Probes post their answers to the application's loop, where the table is updated. Start
 * fills the table and begins the looks, Done hands back a port whose unit has finished, and Stop
 * ends the looks but keeps the table.
 */
#include "wizard/console/PortWatch.h"

#include <algorithm>
#include <utility>

#include "wizard/console/UnitChoice.h"

namespace {

// The two counts below are in looks of this length (15 times 2 s is the 30 s), so a change here
// stretches or shortens them as well.
constexpr unsigned kRescanIntervalMs = 2000;
// Looks (about 30 s) for which a port that appeared is probed until a unit answers there.
constexpr int kProbeLooks = 15;
// Looks in a row without an answer after which a remembered unit is taken to be gone.
constexpr int kSilentLooks = 2;

}  // namespace

TPortWatch::TPortWatch(TApplication& Application, TEvents Events, std::vector<TNamedPort> Named)
    : application_(Application),
      events_(std::move(Events)),
      named_(std::move(Named)),
      rescan_(std::make_unique<TTimer>(nullptr)) {
  rescan_->Enabled = false;
  rescan_->Interval = kRescanIntervalMs;
  rescan_->OnTimer = [this](TObject*) { Rescan(); };
}

// No further look may begin during the teardown; answers still on their way are dropped through
// alive_.
TPortWatch::~TPortWatch() { rescan_->Enabled = false; }

bool TPortWatch::IsWatched(int number) const {
  return named_.empty() || std::any_of(named_.begin(), named_.end(), [&](const TNamedPort& port) {
           return port.Number == number;
         });
}

TPortWatch::TPort TPortWatch::NewPort(const String& path) const {
  TPort port;
  port.Path = path;
  return port;
}

// Sorts the ports present at the start. One that is neither taken nor known is left alone when no
// ports were named, so it is probed only after it has gone and come back; a named one is probed
// from the first look.
void TPortWatch::Start(const std::vector<TPresentPort>& Present,
                       const std::vector<std::uint8_t>& Taken,
                       const std::map<std::uint8_t, std::optional<String>>& Known) {
  for (const TPresentPort& present : Present) {
    const auto number = static_cast<std::uint8_t>(present.Number);
    if (!IsWatched(number)) continue;
    TPort port = NewPort(present.DevicePath);
    if (std::find(Taken.begin(), Taken.end(), number) != Taken.end()) {
      port.State = TState::Taken;
      port.HeldAUnit = true;
    } else if (const auto known = Known.find(number); known != Known.end()) {
      port.State = TState::Remembered;
      port.SerialNumber = known->second;
      port.HeldAUnit = true;
    } else if (named_.empty()) {
      port.State = TState::LeftAlone;
    }
    ports_[number] = std::move(port);
  }
  watching_ = true;
  rescan_->Enabled = true;
}

void TPortWatch::Stop() {
  watching_ = false;
  rescan_->Enabled = false;
}

void TPortWatch::Done(std::uint8_t Port, const std::optional<String>& SerialNumber) {
  const auto found = ports_.find(Port);
  if (found == ports_.end()) return;
  // The device changed or went during the run, so the entry's path is out of date. Without the
  // entry, the next rescan treats whatever is there as new.
  if (found->second.Replugged) {
    ports_.erase(found);
    return;
  }
  found->second.State = TState::Remembered;
  found->second.SerialNumber = SerialNumber;
  found->second.Silent = 0;
}

void TPortWatch::Rescan() {
  std::map<std::uint8_t, String> present;
  for (const TPresentPort& port : PresentSerialPorts()) {
    if (IsWatched(port.Number)) present[static_cast<std::uint8_t>(port.Number)] = port.DevicePath;
  }
  // A port that went, or has another device now, is forgotten; a running unit's is its own
  // until the unit is done.
  for (auto it = ports_.begin(); it != ports_.end();) {
    const auto now = present.find(it->first);
    if (now != present.end() && now->second == it->second.Path) {
      ++it;
    } else if (it->second.State == TState::Taken) {
      it->second.Replugged = true;
      ++it;
    } else {
      it = ports_.erase(it);
    }
  }
  for (const auto& [number, path] : present) {
    auto entry = ports_.try_emplace(number, NewPort(path)).first;
    LookAgain(number, entry->second);
  }
}

void TPortWatch::LookAgain(std::uint8_t number, TPort& port) {
  if (port.State == TState::Taken || port.State == TState::LeftAlone) return;
  // The count stands last in the condition, so it grows only for an idle port that was not named
  // and never held a unit. Looks 1 to 15 may probe; the 16th leaves the port alone and reports its
  // last result, once.
  if (port.State == TState::Idle && named_.empty() && !port.HeldAUnit &&
      ++port.Looks > kProbeLooks) {
    port.State = TState::LeftAlone;
    if (port.LastLook && events_.LeftAlone) events_.LeftAlone(*port.LastLook);
    return;
  }
  // A silent port can take longer than the interval, and this keeps a second probe from starting
  // on it meanwhile.
  if (!port.Probing) Probe(number, port.Path);
}

void TPortWatch::Probe(std::uint8_t number, const String& path) {
  ports_[number].Probing = true;
  probes_.Run([this, number, path, alive = std::weak_ptr<int>(alive_)] {
    TPortLook look = LookAtPort({number, path}, false);
    application_.Post([this, number, path, alive, look = std::move(look)] {
      // The posted call may run after the watch has gone; the expired pointer then makes it do
      // nothing.
      if (!alive.expired()) Answered(number, path, look);
    });
  });
}

// A unit in its bootloader gives no serial number: it is taken for the unit remembered there.
bool TPortWatch::IsRememberedUnit(const TPort& port, const std::optional<String>& serial) const {
  // With "123" remembered, "123" or no number is the same unit and "456" is a new one. A unit
  // remembered without a number matches only an answer without one.
  return port.State == TState::Remembered && (!serial || port.SerialNumber == serial);
}

void TPortWatch::Answered(std::uint8_t number, const String& path, TPortLook look) {
  const auto entry = ports_.find(number);
  // The port went or changed its device while the probe ran, so the answer says nothing about the
  // present entry.
  if (entry == ports_.end() || entry->second.Path != path) return;
  TPort& port = entry->second;
  port.Probing = false;
  if (auto* skipped = std::get_if<TSkippedPort>(&look)) {
    // Only silences in a row count, as an answer from the remembered unit sets them back to zero.
    // HeldAUnit stays set, so the port is then probed without the limit on looks.
    if (port.State == TState::Remembered && ++port.Silent >= kSilentLooks) {
      // The unit was taken off: whatever answers there next is new.
      port.State = TState::Idle;
      port.SerialNumber.reset();
    }
    port.LastLook = *skipped;
    return;
  }
  const TFoundUnit& unit = std::get<TFoundUnit>(look);
  const std::optional<String> serial = SerialNumberOf(unit);
  if (IsRememberedUnit(port, serial)) {
    port.Silent = 0;
    return;
  }
  // The answer came after Stop: the unit is not reported, and its port must not stay marked as
  // taken.
  if (!watching_) {
    port.State = TState::Idle;
    return;
  }
  // The entry is complete before the handler runs, and nothing touches it afterwards: a Done
  // called from inside the handler may change or erase it.
  port.State = TState::Taken;
  port.Replugged = false;
  port.HeldAUnit = true;
  if (events_.Arrived) events_.Arrived(unit);
}
