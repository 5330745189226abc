// Reading back a file of JSON lines, such as the service record: every line parsed, and the
// promise that the file ends with a whole line checked.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace e2e {

// Throws std::runtime_error when the last line has no line end, nlohmann's parse_error when a
// line is no JSON.
inline std::vector<nlohmann::json> ReadJsonLines(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!text.empty() && text.back() != '\n') {
    throw std::runtime_error(path.string() + ": the last line is not whole");
  }
  std::vector<nlohmann::json> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

}  // namespace e2e
