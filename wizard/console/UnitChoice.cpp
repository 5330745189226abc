#include "wizard/console/UnitChoice.h"

#include <algorithm>

#include "platform/vcl/terminal/TerminalScreen.h"
#include "wizard/console/UnitRecord.h"

namespace {

template <class T>
bool Contains(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

String NameOf(const TFoundUnit& unit) {
  String name = "COM" + std::to_string(unit.Port);
  if (const auto serial = SerialNumberOf(unit)) name += " " + TTerminalScreen::Printable(*serial);
  return name;
}

TSkippedPort Passed(const TFoundUnit& unit, TSkippedPort::TReason reason, const String& why) {
  TSkippedPort skipped;
  skipped.Port = unit.Port;
  skipped.DevicePath = unit.DevicePath;
  skipped.Reason = reason;
  skipped.Message = NameOf(unit) + ": " + why;
  return skipped;
}

}  // namespace

std::optional<String> SerialNumberOf(const TFoundUnit& Unit) {
  TUnitRecord record;
  TakeProbeAnswer(record, Unit.Answer);
  return record.SerialNumber;
}

std::optional<TSkippedPort> PassOver(const TFoundUnit& Unit, const TChoiceRules& Rules) {
  if (!Rules.Names() || Contains(Rules.Ports, Unit.Port)) return std::nullopt;
  const std::optional<String> serial = SerialNumberOf(Unit);
  if (serial && Contains(Rules.SerialNumbers, *serial)) return std::nullopt;
  if (!serial && !Rules.SerialNumbers.empty()) {
    return Passed(Unit, TSkippedPort::TReason::NoSerialNumber,
                  "skipped: it is in its bootloader and gives no serial number to choose it by; "
                  "name its port (--port=COM" + std::to_string(Unit.Port) + ") to take it.");
  }
  return Passed(Unit, TSkippedPort::TReason::NotChosen,
                "skipped: not one of the units named by --port or --serial.");
}

TChoice ChooseUnits(const TSurvey& Survey, const TChoiceRules& Rules) {
  TChoice choice;
  for (const TFoundUnit& unit : Survey.Found) {
    if (auto passed = PassOver(unit, Rules)) {
      choice.Passed.push_back(std::move(*passed));
    } else if (Rules.Every || Rules.Names() || choice.Chosen.empty()) {
      choice.Chosen.push_back(unit);
    } else {
      choice.Passed.push_back(Passed(unit, TSkippedPort::TReason::NotChosen,
                                     "skipped: only the first unit found is taken without --all, "
                                     "--port or --serial."));
    }
  }
  for (std::uint8_t port : Rules.Ports) {
    const bool found = std::any_of(choice.Chosen.begin(), choice.Chosen.end(),
                                   [&](const TFoundUnit& unit) { return unit.Port == port; });
    if (found) continue;
    choice.Missing.push_back(
        {port, std::nullopt, "no unit answered on COM" + std::to_string(port) + "."});
  }
  for (const String& serial : Rules.SerialNumbers) {
    const bool found = std::any_of(choice.Chosen.begin(), choice.Chosen.end(),
                                   [&](const TFoundUnit& unit) { return SerialNumberOf(unit) == serial; });
    if (found) continue;
    choice.Missing.push_back({std::nullopt, serial,
                              "no unit with serial number " + TTerminalScreen::Printable(serial) +
                                  " answered."});
  }
  return choice;
}
