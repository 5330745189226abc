#include "platform/win32/posix/PortMapFile.h"

#include <optional>
#include <string_view>

#include "platform/win32/posix/PortNames.h"
#include "platform/win32/posix/SettingFile.h"
#include "platform/win32/posix/TerminalDevice.h"

namespace win32::posix {
namespace {

std::string_view Trim(std::string_view text) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The entry of one line, nothing for a blank or comment line, or the reason it is malformed.
using LineResult = SettingLine<PortMapEntry>;

LineResult ParseLine(std::string_view line) {
  line = Trim(line.substr(0, line.find('#')));
  if (line.empty()) return {};
  auto equals = line.find('=');
  if (equals == std::string_view::npos) return {std::nullopt, "expected \"COMn = /device/path\""};
  std::string_view name = Trim(line.substr(0, equals));
  std::string_view path = Trim(line.substr(equals + 1));
  auto number = ParseComName(name);
  if (!number) {
    return {std::nullopt, "\"" + Printable(name) + "\" is not a port name COM1 to COM255"};
  }
  if (!IsAcceptableTarget(path)) {
    return {std::nullopt, "\"" + Printable(path) + "\" is not an absolute device path"};
  }
  // A probe of a terminal without hardware would write into someone's own terminal.
  if (NamesNonSerialDevice(std::string(path))) {
    return {std::nullopt, "\"" + Printable(path) + "\" is not a serial device"};
  }
  return {PortMapEntry{*number, std::string(path)}, {}};
}

}  // namespace

std::string PortMapFilePath(const char* kitPortMap, const char* xdgConfigHome, const char* home) {
  return SettingFilePath(kitPortMap, xdgConfigHome, home, "ports");
}

std::vector<PortMapEntry> ParsePortMap(std::istream& in, const std::string& source,
                                       std::ostream& diagnostics) {
  return ReadSettingLines<PortMapEntry>(
      in, source, diagnostics, ParseLine, [](const PortMapEntry& e) { return e.number; },
      [](const PortMapEntry& e) { return ComName(e.number); });
}

}  // namespace win32::posix
