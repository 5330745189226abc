#include "platform/win32/posix/Drives.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/win32/Volumes.h"
#include "platform/win32/posix/BlockDevices.h"
#include "platform/win32/posix/Immortal.h"
#include "platform/win32/posix/PortNames.h"
#include "platform/win32/posix/SettingFile.h"

namespace win32::posix {
namespace {

bool BackingPresent(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

Drive MapDrive(const DriveMapEntry& entry,
               const std::function<bool(const std::string&)>& present) {
  bool hasBacking = !entry.backing.empty() && present(entry.backing);
  // A card slot holds a medium only when its backing file is there; a fixed drive is always
  // ready unless the backing it names has gone.
  bool ready = entry.type == DRIVE_REMOVABLE ? hasBacking : entry.backing.empty() || hasBacking;
  return {entry.letter, entry.type, ready ? entry.folder : "", ready ? entry.backing : ""};
}

// Remembers which messages about the map file were shown, so that reading the file at every
// call does not repeat them.
class MapMessages {
 public:
  void Show(const std::string& file, const std::string& messages) {
    std::lock_guard lock(mutex_);
    auto [shown, inserted] = shown_.try_emplace(file, messages);
    if (!inserted && shown->second == messages) return;
    shown->second = messages;
    std::cerr << messages;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> shown_;
};

MapMessages& Messages() {
  static Immortal<MapMessages> messages;
  return messages.get();
}

}  // namespace

std::vector<Drive> AssignLetters(const std::vector<DriveMapEntry>& map,
                                 const std::vector<MachineDrive>& machine,
                                 const std::function<bool(const std::string&)>& present) {
  std::vector<Drive> drives;
  bool taken[26] = {};
  for (const auto& entry : map) {
    drives.push_back(MapDrive(entry, present));
    taken[entry.letter - 'A'] = true;
  }
  int next = 'C' - 'A';
  for (const auto& own : machine) {
    while (next < 26 && taken[next]) ++next;
    if (next == 26) break;
    taken[next] = true;
    drives.push_back({static_cast<char>('A' + next), own.type, own.folder, own.device});
  }
  std::sort(drives.begin(), drives.end(),
            [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
  return drives;
}

std::vector<Mount> CurrentMounts(const SystemPaths& system) {
  std::ifstream in(system.mountInfo);
  return ParseMountInfo(in);
}

std::vector<DriveMapEntry> CurrentDriveMap() {
  std::string file =
      DriveMapFilePath(std::getenv("KIT_DRIVE_MAP"), std::getenv("XDG_CONFIG_HOME"),
                       std::getenv("HOME"));
  if (file.empty()) return {};
  // A missing file is the usual case: no map. Anything else the user should hear about.
  const SettingFileText read = ReadSettingFile(file);
  if (!read.text) {
    if (!read.problem.empty()) Messages().Show(file, "drive map: " + read.problem + "\n");
    return {};
  }
  std::istringstream in(*read.text);
  std::ostringstream diagnostics;
  auto entries = ParseDriveMap(in, Printable(file), diagnostics);
  Messages().Show(file, diagnostics.str());
  return entries;
}

std::vector<Drive> CurrentDrives(const SystemPaths& system) {
  BlockDevices devices(system.sysRoot);
  auto machine = FindMachineDrives(CurrentMounts(system), devices, system.devRoot);
  return AssignLetters(CurrentDriveMap(), machine, BackingPresent);
}

std::optional<Drive> FindDrive(const std::vector<Drive>& drives, char letter) {
  auto found = std::find_if(drives.begin(), drives.end(),
                            [&](const Drive& d) { return d.letter == letter; });
  if (found == drives.end()) return std::nullopt;
  return *found;
}

}  // namespace win32::posix
