#include "tests/e2e/RunPlace.h"

#include <random>

extern char** environ;

namespace e2e {

std::filesystem::path NewRunFolder(const std::string& prefix) {
  std::random_device random;
  const auto folder = std::filesystem::temp_directory_path() /
                      (prefix + "-" + std::to_string(random()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(folder);
  return folder;
}

std::vector<std::string> EnvironmentWithPortMap(const std::string& portMap) {
  std::vector<std::string> variables{"KIT_PORT_MAP=" + portMap, "KIT_SYSFS_ROOT="};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry = *variable;
    if (entry.rfind("KIT_PORT_MAP=", 0) != 0 && entry.rfind("KIT_SYSFS_ROOT=", 0) != 0) {
      variables.push_back(entry);
    }
  }
  return variables;
}

std::vector<char*> ArgumentVector(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace e2e
