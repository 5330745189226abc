// What the suites of upgrader-cli as a program share: a firmware package in a folder of the
// run's own, simulator programs on pseudo-terminals mapped as COM ports in the run's port map
// file (plugged in and unplugged while the program runs, as the file is read again when it
// changes), and the service record the program writes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/SimulatorProcess.h"
#include "sim/Verdict.h"
#include "tests/e2e/CliProcess.h"
#include "tests/e2e/FirmwarePackage.h"
#include "tests/e2e/JsonLines.h"
#include "tests/e2e/RunPlace.h"

namespace e2e {

using namespace std::chrono_literals;

using Finished = CliProcess::Finished;

class Console : public ::testing::Test {
 protected:
  Console() {
    folder_ = NewRunFolder("kit-cli");
    image_ = WriteFirmwarePackage(folder_ / "package", MakeImage(3000), "1.1.0");
  }
  ~Console() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The simulator runs its application at 1.0.0, mapped as COM9 in the port map file.
  void StartSimulator(std::vector<std::string> options = {}) {
    StartSimulators({std::move(options)});
  }

  // One simulator for each list of options, mapped as COM9, COM10, ... in that order, each with
  // a serial number of its own (317 and its COM number in six digits).
  void StartSimulators(std::vector<std::vector<std::string>> units) {
    for (auto& options : units) {
      Plug(kFirstCom + static_cast<int>(simulators_.size()), std::move(options));
    }
  }

  // A simulator that runs its application at 1.0.0 (unless `options` say otherwise) with the
  // serial number of `com`, mapped as `com`; the index of its simulator.
  std::size_t Plug(int com, std::vector<std::string> options = {}) {
    const std::size_t unit = StartUnit(com, std::move(options));
    Map(com, simulators_[unit]->path());
    return unit;
  }

  // The simulator of Plug, not mapped.
  std::size_t StartUnit(int com, std::vector<std::string> options = {}) {
    options.insert(options.begin(),
                   {"--version=1.0.0", "--version-after=1.1.0", "--ack-timeout-ms=200",
                    "--serial-number=" + SerialNumber(com), "--expect=" + image_.string()});
    simulators_.push_back(std::make_unique<sim::SimulatorProcess>(KIT_TRANSPONDER_SIM, options));
    return simulators_.size() - 1;
  }

  // The unit's simulator ends and `com` leaves the map: its pseudo-terminal's name may soon be
  // another program's, which a port still mapped to it would reach.
  sim::Verdict Unplug(std::size_t unit, int com) {
    const sim::Verdict verdict = Verdict(unit);
    mapped_.erase(com);
    WriteMap();
    return verdict;
  }

  // Maps `com` to `path` in the port map file.
  void Map(int com, const std::string& path) {
    mapped_[com] = path;
    WriteMap();
  }

  // The port map file, written anew whole: a program that reads it while it changes reads the
  // old file or the new one.
  void WriteMap() {
    const std::filesystem::path next = PortMap().string() + ".next";
    {
      std::ofstream map(next);
      for (const auto& [number, target] : mapped_) map << "COM" << number << " = " << target << "\n";
    }
    std::filesystem::rename(next, PortMap());
  }

  // The package's image replaced by one of `size` bytes, before the simulators start.
  void UseImageOf(std::size_t size) {
    image_ = WriteFirmwarePackage(folder_ / "package", MakeImage(size), "1.1.0");
  }

  std::vector<std::string> WithFolder(std::vector<std::string> arguments) const {
    arguments.push_back("--folder=" + (folder_ / "package").string());
    return arguments;
  }

  Finished Run(const std::vector<std::string>& arguments, const std::string& input = "",
               const CliSetup& setup = {}) {
    return RunCli(WithFolder(arguments), input, PortMap().string(), 60s, setup);
  }

  // Ends the unit's simulator (its line goes away: unplugged) and gives its verdict.
  sim::Verdict Verdict(std::size_t unit = 0) {
    return sim::parseVerdict(simulators_.at(unit)->stop().verdictLine);
  }
  std::filesystem::path PortMap() const { return folder_ / "ports"; }
  std::filesystem::path Report() const { return folder_ / "service.jsonl"; }

  // The lines of the service record, each parsed; the file must end with a whole line.
  std::vector<nlohmann::json> ReportLines() const { return ReadJsonLines(Report()); }

  static std::string SerialNumber(int com) {
    const std::string digits = std::to_string(com);
    return "317" + std::string(6 - digits.size(), '0') + digits;
  }

  static constexpr int kFirstCom = 9;

  std::filesystem::path folder_;
  std::filesystem::path image_;
  std::vector<std::unique_ptr<sim::SimulatorProcess>> simulators_;
  std::map<int, std::string> mapped_;
};

inline void ExpectHas(const std::string& output, const std::string& text) {
  EXPECT_NE(output.find(text), std::string::npos) << "missing \"" << text << "\" in\n" << output;
}

inline std::size_t Occurrences(const std::string& output, const std::string& text) {
  std::size_t count = 0;
  for (auto at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) {
    ++count;
  }
  return count;
}

// A line that begins with `start` and ends with `end`.
inline bool HasLine(const std::string& output, const std::string& start, const std::string& end) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(start) && line.ends_with(end)) return true;
  }
  return false;
}

// Each line of `text` parsed as JSON (the test fails at a line that is none).
inline std::vector<nlohmann::json> JsonEvents(const std::string& text) {
  std::vector<nlohmann::json> events;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    try {
      events.push_back(nlohmann::json::parse(line));
    } catch (const nlohmann::json::parse_error&) {
      ADD_FAILURE() << "not a JSON line: " << line;
    }
  }
  return events;
}

}  // namespace e2e
