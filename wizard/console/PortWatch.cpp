#include "wizard/console/PortWatch.h"

#include <algorithm>
#include <utility>

#include "wizard/console/UnitChoice.h"

namespace {

constexpr unsigned kRescanIntervalMs = 2000;
constexpr std::chrono::seconds kProbeFor(30);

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

TPortWatch::~TPortWatch() { rescan_->Enabled = false; }

bool TPortWatch::IsWatched(int number) const {
  return named_.empty() || std::any_of(named_.begin(), named_.end(), [&](const TNamedPort& port) {
           return port.Number == number;
         });
}

void TPortWatch::Start(const std::vector<TPresentPort>& Present,
                       const std::vector<std::uint8_t>& Taken) {
  const auto now = std::chrono::steady_clock::now();
  for (const TPresentPort& present : Present) {
    const auto number = static_cast<std::uint8_t>(present.Number);
    const bool taken = std::find(Taken.begin(), Taken.end(), number) != Taken.end();
    const bool named = !named_.empty() && IsWatched(number);
    ports_[number] = {present.DevicePath,
                      taken ? TState::Taken : (named ? TState::Idle : TState::LeftAlone),
                      std::nullopt, now, std::nullopt};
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
  found->second.State = TState::Remembered;
  found->second.SerialNumber = SerialNumber;
}

void TPortWatch::Rescan() {
  std::map<std::uint8_t, String> present;
  for (const TPresentPort& port : PresentSerialPorts()) {
    if (IsWatched(port.Number)) present[static_cast<std::uint8_t>(port.Number)] = port.DevicePath;
  }
  // A port that went, or has another device now, is forgotten; a running unit's is its own.
  for (auto it = ports_.begin(); it != ports_.end();) {
    const auto now = present.find(it->first);
    const bool same = now != present.end() && now->second == it->second.Path;
    const bool kept = it->second.State == TState::Taken;
    it = same || kept ? std::next(it) : ports_.erase(it);
  }
  const auto now = std::chrono::steady_clock::now();
  for (const auto& [number, path] : present) {
    auto [entry, appeared] = ports_.try_emplace(number, TPort{path, TState::Idle, std::nullopt,
                                                              now, std::nullopt});
    TPort& port = entry->second;
    if (port.State != TState::Idle) continue;
    const bool named = !named_.empty();
    if (!appeared && !named && now - port.Appeared > kProbeFor) {
      port.State = TState::LeftAlone;
      if (port.LastLook && events_.LeftAlone) events_.LeftAlone(*port.LastLook);
      continue;
    }
    Probe(number, {number, path});
  }
}

void TPortWatch::Probe(std::uint8_t number, const TPresentPort& port) {
  ports_[number].State = TState::Probing;
  probes_.Run([this, number, port, alive = std::weak_ptr<int>(alive_)] {
    TPortLook look = LookAtPort(port, false);
    application_.Post([this, number, path = port.DevicePath, alive, look = std::move(look)] {
      if (!alive.expired()) Answered(number, path, look);
    });
  });
}

void TPortWatch::Answered(std::uint8_t number, const String& path, TPortLook look) {
  const auto entry = ports_.find(number);
  if (entry == ports_.end() || entry->second.Path != path) return;
  TPort& port = entry->second;
  if (auto* skipped = std::get_if<TSkippedPort>(&look)) {
    port.State = TState::Idle;
    port.LastLook = *skipped;
    return;
  }
  const TFoundUnit& unit = std::get<TFoundUnit>(look);
  const std::optional<String> serial = SerialNumberOf(unit);
  // A unit that came up on another port than the one it was remembered on is still that unit.
  if (!watching_ || RemembersElsewhere(number, serial)) {
    port.State = watching_ ? TState::Remembered : TState::Idle;
    port.SerialNumber = serial;
    return;
  }
  port.State = TState::Taken;
  if (events_.Arrived) events_.Arrived(unit);
}

bool TPortWatch::RemembersElsewhere(std::uint8_t number, const std::optional<String>& serial) const {
  if (!serial) return false;
  return std::any_of(ports_.begin(), ports_.end(), [&](const auto& entry) {
    return entry.first != number && entry.second.State == TState::Remembered &&
           entry.second.SerialNumber == serial;
  });
}
