#include "platform/win32/posix/SettingFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/win32/posix/PortNames.h"
#include "platform/win32/posix/RegularFile.h"

namespace win32::posix {

std::string SettingFilePath(const char* variable, const char* xdgConfigHome, const char* home,
                            std::string_view name) {
  if (variable != nullptr) return variable;
  if (xdgConfigHome != nullptr && *xdgConfigHome != '\0') {
    return std::string(xdgConfigHome) + "/korvel/" + std::string(name);
  }
  if (home != nullptr && *home != '\0') {
    return std::string(home) + "/.config/korvel/" + std::string(name);
  }
  return {};
}

SettingFileText ReadSettingFile(const std::string& file, std::size_t limit) {
  OpenedFile opened = OpenRegularFile(file);
  switch (opened.problem) {
    case OpenProblem::None:
      break;
    case OpenProblem::Missing:
      return {};
    case OpenProblem::NotAFile:
      return {std::nullopt, Printable(file) + " is not a regular file; not read"};
    case OpenProblem::Unreadable:
      return {std::nullopt, "cannot read " + Printable(file) + ": " + std::strerror(opened.error)};
  }
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(opened.fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      return {std::nullopt, "cannot read " + Printable(file) + ": " + std::strerror(errno)};
    }
    if (got == 0) return {std::move(text), {}};
    text.append(chunk, static_cast<std::size_t>(got));
    if (text.size() > limit) {
      return {std::nullopt, Printable(file) + " is larger than " + std::to_string(limit) +
                                " bytes, too large for a map; not read"};
    }
  }
}

}  // namespace win32::posix
