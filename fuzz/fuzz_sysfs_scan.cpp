// The scan of the serial devices of a sysfs tree, over trees built from arbitrary input in a
// private folder: whatever the folders, files, links and FIFOs, the scan ends, and every device
// it lists has a plain kernel name, its node beside the tree, an instance identifier of safe
// characters and a description that makes a friendly name with the device's own COM number.
//
// Each line of the input is one step, "<kind> <path>[ <text>]", paths below the folder that
// holds "sys" and "dev":
//   d sys/devices/usb1           a folder
//   f sys/devices/usb1/idVendor 0403
//                                a file with the text (\n, \t, \\ and \xNN decoded)
//   l sys/class/tty/ttyUSB0 /sys/devices/usb1/1-2/ttyUSB0
//                                a link; a target that begins with "/" is taken from the
//                                folder, and one that leads out of the folder is left out
//   p sys/class/tty/ttyS0/type   a FIFO
// Folders are made on the way. Steps that name ".." or lead out of the folder are left out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "discovery/FriendlyName.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/ScratchFolder.h"
#include "platform/win32/posix/PortDescription.h"
#include "platform/win32/posix/SysfsSerialDevices.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxSteps = 64;
constexpr std::size_t kMaxPathLength = 256;
constexpr std::size_t kMaxDepth = 32;

const fs::path& Base() {
  static const ScratchFolder folder("kit-fuzz-sysfs");
  return folder.path();
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::string Decode(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      decoded += text[i];
      continue;
    }
    const char kind = text[++i];
    if (kind == 'n') {
      decoded += '\n';
    } else if (kind == 't') {
      decoded += '\t';
    } else if (kind == 'x' && i + 2 < text.size() && IsHexDigit(text[i + 1]) &&
               IsHexDigit(text[i + 2])) {
      decoded += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      decoded += kind;
    }
  }
  return decoded;
}

// A relative path below the folder, or nothing.
std::optional<fs::path> Inside(std::string_view text) {
  if (text.empty() || text.size() > kMaxPathLength) return std::nullopt;
  const fs::path relative = fs::path(text).lexically_normal();
  if (relative.is_absolute() || relative.empty()) return std::nullopt;
  std::size_t depth = 0;
  for (const auto& part : relative) {
    if (part == ".." || part == "." || ++depth > kMaxDepth) return std::nullopt;
  }
  return relative;
}

// The link's target as written into the folder's tree, or nothing when it leads out of it.
std::optional<fs::path> LinkTarget(const fs::path& link, std::string_view target) {
  if (target.starts_with("/")) {
    auto inside = Inside(target.substr(1));
    if (!inside) return std::nullopt;
    return Base() / *inside;
  }
  const fs::path resolved = (link.parent_path() / fs::path(target)).lexically_normal();
  if (!Inside(resolved.string())) return std::nullopt;
  return fs::path(target);
}

// Writes only a regular file: a FIFO or a link in its place (the tree may hold both) would
// block the builder or write outside the file meant.
void WriteFile(const fs::path& where, const std::string& bytes) {
  const int fd = open(where.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                      0600);
  if (fd < 0) return;
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    [[maybe_unused]] const ssize_t written = write(fd, bytes.data(), bytes.size());
  }
  close(fd);
}

void Step(std::string_view line) {
  if (line.size() < 3 || line[1] != ' ') return;
  const std::string_view rest = line.substr(2);
  const auto space = rest.find(' ');
  const auto path = Inside(rest.substr(0, space));
  if (!path) return;
  const std::string_view text = space == std::string_view::npos ? "" : rest.substr(space + 1);
  const fs::path where = Base() / *path;
  std::error_code ignored;
  fs::create_directories(where.parent_path(), ignored);
  switch (line[0]) {
    case 'd':
      fs::create_directories(where, ignored);
      return;
    case 'f':
      WriteFile(where, Decode(text));
      return;
    case 'l':
      if (auto target = LinkTarget(*path, text)) fs::create_symlink(*target, where, ignored);
      return;
    case 'p':
      mkfifo(where.c_str(), 0600);
      return;
    default:
      return;
  }
}

void Build(const std::string& input) {
  std::error_code ignored;
  fs::remove_all(Base(), ignored);
  fs::create_directories(Base() / "sys" / "class" / "tty", ignored);
  fs::create_directories(Base() / "dev", ignored);
  std::istringstream in(input);
  std::string line;
  for (std::size_t steps = 0; steps < kMaxSteps && std::getline(in, line); ++steps) Step(line);
}

bool IsPlainName(const std::string& name) {
  if (name.empty() || name.front() == '.') return false;
  for (const char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}

bool IsSafeInstanceId(const std::string& id) {
  if (!id.starts_with("USB\\VID_") && !id.starts_with("SYSFS")) return false;
  for (const char c : id) {
    const bool safe = std::isalnum(static_cast<unsigned char>(c)) ||
                      std::string_view("-_.:\\&").find(c) != std::string_view::npos;
    if (!safe) return false;
  }
  return true;
}

void CheckDevice(const win32::posix::SysfsSerialDevice& device, DWORD number) {
  FUZZ_CHECK(IsPlainName(device.name));
  FUZZ_CHECK(device.node == (Base() / "dev" / device.name).string());
  FUZZ_CHECK(IsSafeInstanceId(device.instanceId));
  FUZZ_CHECK(device.key.starts_with("usb-") || device.key.starts_with("tty-"));
  const std::string description = win32::posix::CleanDescription(device.description);
  FUZZ_CHECK(!description.empty() && description.size() <= win32::posix::kMaxDescriptionLength);
  const std::string friendly =
      win32::posix::FriendlyPortName(device.description, number, device.node);
  FUZZ_CHECK(discovery::PortNumberFromFriendlyName(friendly) == static_cast<std::int32_t>(number));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Build(std::string(reinterpret_cast<const char*>(data), size));
  const auto devices = win32::posix::ScanSerialDevices(Base() / "sys");
  std::set<std::string> names;
  DWORD number = 1;
  for (const auto& device : devices) {
    FUZZ_CHECK(names.insert(device.name).second);
    CheckDevice(device, number);
    number = number % 255 + 1;
  }
  return 0;
}
