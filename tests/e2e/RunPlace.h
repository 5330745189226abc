// Where an end-to-end run happens: a fresh folder of its own, and the environment of a program
// it starts, which sees the run's port map and no serial device of the machine.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// A new, empty folder below the system's temporary folder, named `prefix` and random digits.
std::filesystem::path NewRunFolder(const std::string& prefix);

// This process's environment with KIT_PORT_MAP set to `portMap` and KIT_SYSFS_ROOT empty.
std::vector<std::string> EnvironmentWithPortMap(const std::string& portMap);

// Pointers to the strings of `words` and a closing null, as exec and posix_spawn take them.
std::vector<char*> ArgumentVector(std::vector<std::string>& words);

}  // namespace e2e
