#include "platform/win32/PortAdvice.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/win32/posix/OpenRefusal.h"
#include "platform/win32/posix/SysfsSerialDevices.h"
#include "platform/win32/posix/UniqueFd.h"

namespace win32::posix {
namespace {

thread_local std::optional<PermissionDenied> lastDenied;
thread_local std::optional<PortInUse> lastInUse;

std::string GroupName(gid_t gid) {
  std::vector<char> buffer(4096);
  group entry{};
  group* found = nullptr;
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->gr_name;
  }
  return std::to_string(gid);
}

// A real serial device: the kernel showed it in sysfs, or it is a terminal with hardware behind
// it. Pseudo-terminals belong to whoever made them; no group or rule opens another user's.
bool IsRealDevice(const PortTarget& target) {
  return target.foundInSysfs || !IsPseudoTerminalPath(target.path);
}

std::string Canonical(const std::string& path) {
  std::error_code error;
  const auto resolved = std::filesystem::canonical(path, error);
  return error ? std::string() : resolved.string();
}

// Whether the sysfs tree shows the device on a USB bus: the device of that node, else of the
// node that leads to the same device (a path given for it, a link such as /dev/serial/by-id).
bool IsUsbDevice(const std::string& path) {
  const auto tree = SysfsRoot();
  if (!tree) return false;
  const auto devices = ScanSerialDevices(*tree);
  auto found = std::find_if(devices.begin(), devices.end(),
                            [&](const auto& device) { return device.node == path; });
  const std::string node = Canonical(path);
  if (found == devices.end() && !node.empty()) {
    found = std::find_if(devices.begin(), devices.end(),
                         [&](const auto& device) { return Canonical(device.node) == node; });
  }
  return found != devices.end() && found->instanceId.starts_with("USB\\");
}

std::optional<PermissionDenied> DescribeDenial(const PortTarget& target) {
  struct stat info {};
  if (!IsRealDevice(target) || stat(target.path.c_str(), &info) != 0) return std::nullopt;
  constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
  const bool groupMayUse = (info.st_mode & kGroupReadWrite) == kGroupReadWrite && info.st_gid != 0;
  return PermissionDenied{target.path, GroupName(info.st_gid), groupMayUse,
                          IsUsbDevice(target.path)};
}

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The process table to look in: KIT_PROC_ROOT when it is set to an absolute path, else /proc.
std::string ProcessTable() {
  const char* chosen = std::getenv("KIT_PROC_ROOT");
  return chosen != nullptr && chosen[0] == '/' ? chosen : "/proc";
}

// The short command name of a process as the table shows it, without its newline.
std::string CommandName(const std::string& table, const std::string& pid) {
  UniqueFd fd(open((table + "/" + pid + "/comm").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return {};
  char name[32];
  const ssize_t length = read(fd.get(), name, sizeof name);
  if (length <= 0) return {};
  std::string_view text(name, static_cast<std::size_t>(length));
  if (text.back() == '\n') text.remove_suffix(1);
  return std::string(text);
}

bool ModemManagerRuns() {
  const std::string table = ProcessTable();
  std::unique_ptr<DIR, int (*)(DIR*)> processes(opendir(table.c_str()), closedir);
  if (!processes) return false;
  while (const dirent* entry = readdir(processes.get())) {
    if (IsDigits(entry->d_name) && CommandName(table, entry->d_name) == "ModemManager") {
      return true;
    }
  }
  return false;
}

// The process that holds an flock on the device, from the kernel's table of locks:
// "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF" names the holder's PID and the locked file by
// its file system's device (hexadecimal major and minor) and inode. Waiters ("1: -> FLOCK ...")
// hold nothing.
std::optional<int> FlockHolder(const std::string& device) {
  struct stat node {};
  if (stat(device.c_str(), &node) != 0) return std::nullopt;
  std::ifstream table(ProcessTable() + "/locks");
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string number, type, mode, access, file;
    long pid = 0;
    if (!(fields >> number >> type) || type != "FLOCK") continue;
    if (!(fields >> mode >> access >> pid >> file) || pid <= 0) continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    char end = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%llu%c", &major, &minor, &inode, &end) != 3) continue;
    if (major == ::major(node.st_dev) && minor == ::minor(node.st_dev) && inode == node.st_ino) {
      return static_cast<int>(pid);
    }
  }
  return std::nullopt;
}

std::optional<PortInUse> DescribeHolder(const PortTarget& target, const OpenFailure& failure) {
  PortInUse inUse{target.path, PortInUse::How::kLockFile, {}, std::nullopt, {}};
  switch (failure.heldBy) {
    case HeldBy::kNobody:
      return std::nullopt;
    case HeldBy::kLockFile:
      inUse.lockFile = failure.lockFile;
      if (failure.lockFilePid) inUse.pid = static_cast<int>(*failure.lockFilePid);
      break;
    case HeldBy::kFlock:
      inUse.how = PortInUse::How::kFlock;
      inUse.pid = FlockHolder(target.path);
      break;
    case HeldBy::kExclusiveMode:
      // The terminal does not tell who set it.
      inUse.how = PortInUse::How::kExclusiveMode;
      break;
  }
  if (inUse.pid) inUse.program = CommandName(ProcessTable(), std::to_string(*inUse.pid));
  return inUse;
}

bool IsCdcAcmDevice(const std::string& path) {
  return std::string_view(path).substr(path.rfind('/') + 1).starts_with("ttyACM");
}

}  // namespace

void NoteOpenOutcome(const PortTarget* target, const OpenFailure& failure) {
  lastDenied.reset();
  lastInUse.reset();
  if (target == nullptr) return;
  if (failure.notPermitted) lastDenied = DescribeDenial(*target);
  lastInUse = DescribeHolder(*target, failure);
}

}  // namespace win32::posix

namespace win32 {

std::optional<PermissionDenied> LastOpenPermissionDenied() { return posix::lastDenied; }

std::optional<PortInUse> LastOpenPortInUse() { return posix::lastInUse; }

std::optional<std::string> ModemManagerProbedDevice(const char* portName) {
  if (portName == nullptr) return std::nullopt;
  auto target = posix::PortTargetOf(portName);
  if (!target || !posix::IsCdcAcmDevice(target->path) || !posix::ModemManagerRuns()) {
    return std::nullopt;
  }
  return std::move(target->path);
}

}  // namespace win32
