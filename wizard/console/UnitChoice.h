// Which of the units found a run takes: all of them, those on the ports that --port names and
// those whose VER answer gives a serial number that --serial names, or (neither) the first.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/vcl/System.h"
#include "wizard/console/PortSurvey.h"

struct TChoiceRules {
  bool Every = false;  // --all, --wait: every unit found (unless ports or serial numbers are named)
  std::vector<std::uint8_t> Ports;
  std::vector<String> SerialNumbers;

  bool Names() const { return !Ports.empty() || !SerialNumbers.empty(); }
};

// A port or serial number that was named and at which no unit answered.
struct TMissingUnit {
  std::optional<std::uint8_t> Port;
  std::optional<String> SerialNumber;
  String Reason;  // "no unit answered on COM12."
};

struct TChoice {
  std::vector<TFoundUnit> Chosen;
  std::vector<TSkippedPort> Passed;  // units found and not chosen, with the reason
  std::vector<TMissingUnit> Missing;
};

// The serial number of the unit's VER answer; none for a unit in its bootloader.
std::optional<String> SerialNumberOf(const TFoundUnit& Unit);

// Whether the rules take this unit, and why not: none when they do.
std::optional<TSkippedPort> PassOver(const TFoundUnit& Unit, const TChoiceRules& Rules);

// The units of a survey that the rules take, in its order.
TChoice ChooseUnits(const TSurvey& Survey, const TChoiceRules& Rules);
