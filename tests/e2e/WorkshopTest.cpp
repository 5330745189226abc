// upgrader-cli in the workshop and on the production line, as a program against simulator
// programs: the list of what is connected, units chosen by serial number, units on the
// package's version (or a newer one) left alone, events for scripts, and units plugged in one
// after another while it waits.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/ConsoleFixture.h"
#include "tests/platform/FakeSysfs.h"
#include "tests/platform/FarEnd.h"
#include "tests/platform/OtherPrograms.h"

namespace e2e {
namespace {

using nlohmann::json;

constexpr const char* kFailureText =
    "Firmware update failded.\nPlease reboot your Computer and your Class B Device.\nRun the "
    "program again.";

// The events of one kind, or of one port, in their order.
std::vector<json> Only(const std::vector<json>& events, const std::string& event,
                       const std::string& port = "") {
  std::vector<json> chosen;
  for (const json& one : events) {
    if (one.at("event") != event) continue;
    if (!port.empty() && one.at("port") != port) continue;
    chosen.push_back(one);
  }
  return chosen;
}

// The report's line without what only the record carries, as a summary event carries it.
json AsSummary(json line) {
  line.erase("time");
  line.erase("kit_version");
  line["event"] = "summary";
  return line;
}

// Every port the list looks at holds something else: units in each state, and ports that hold
// none for the kit. A real USB adapter (a sysfs tree whose node leads to a simulator) has its
// /dev/serial/by-id link.
class ListOfPorts : public Console {
 protected:
  void SetUp() override {
    Plug(9);
    Plug(10, {"--version=1.1.0"});
    Plug(11, {"--version=1.2.0"});
    Plug(12, {"--start-in-bootloader"});
    Plug(13, {"--model=Q-316"});
    Map(14, held_.path());
    Map(15, silent_.path());
    adapter_ = std::make_unique<sim::SimulatorProcess>(
        KIT_TRANSPONDER_SIM, std::vector<std::string>{"--version=1.0.0", "--serial-number=317000001"});
    tree_.AddUsbSerial({"ttyUSB0", "1-2", "0403", "6001", "A12345", "FT232R USB UART"});
    tree_.LinkNode("ttyUSB0", adapter_->path());
    const std::filesystem::path node = tree_.node("ttyUSB0");
    std::filesystem::create_directories(node.parent_path() / "serial" / "by-id");
    byId_ = (node.parent_path() / "serial" / "by-id" / "usb-FTDI_FT232R_USB_UART_A12345-if00-port0")
                .string();
    std::filesystem::create_symlink("../../ttyUSB0", byId_);
  }

  CliSetup WithTheAdapter(bool separateErrors = false) const {
    CliSetup setup;
    setup.environment = {"KIT_SYSFS_ROOT=" + tree_.root()};
    setup.separateErrors = separateErrors;
    return setup;
  }

  kit_test::FarEnd held_;
  kit_test::OtherProgramHolding holder_{held_.path()};
  kit_test::FarEnd silent_;
  kit_test::FakeSysfs tree_;
  std::unique_ptr<sim::SimulatorProcess> adapter_;
  std::string byId_;
};

TEST_F(ListOfPorts, TellsWhatEachPortHoldsAndTouchesNoUnit) {
  const Finished listed = Run({"--list", "--report=" + Report().string()}, "", WithTheAdapter());
  EXPECT_EQ(listed.status, 0) << listed.output;
  const std::string node = tree_.node("ttyUSB0");
  for (const std::string& line : std::vector<std::string>{
           "COM1 (" + node + ", " + byId_ +
               "): application, model Q-317, serial number 317000001, MMSI 244000317, hardware "
               "revision 1.0, firmware 1.0.0, package 1.1.0: older\n",
           "COM9 (" + mapped_[9] +
               "): application, model Q-317, serial number 317000009, MMSI 244000317, hardware "
               "revision 1.0, firmware 1.0.0, package 1.1.0: older\n",
           "COM10 (" + mapped_[10] + "): application, model Q-317, serial number 317000010, " +
               "MMSI 244000317, hardware revision 1.0, firmware 1.1.0, package 1.1.0: current\n",
           std::string("firmware 1.2.0, package 1.1.0: newer\n"),
           "COM12 (" + mapped_[12] +
               "): bootloader K1.2.0 (flash 512 KiB, sectors of 4 KiB, secured); model, serial "
               "number and firmware show once it runs its application; package 1.1.0\n",
           "device search: COM13 (" + mapped_[13] +
               ") is skipped: it answered as another model, Q-316, not as a Q-317.\n",
           "device search: COM14 (" + held_.path() + ") is skipped: process " +
               std::to_string(holder_.pid()) + " (" + kit_test::CommandName(holder_.pid()) +
               ") holds it with an flock. Close that program and search again.\n",
           "device search: COM15 (" + silent_.path() +
               ") is skipped: nothing answered the bootloader ping or the version query.\n",
           std::string("5 units found; 3 ports without a unit to take.\n")}) {
    ExpectHas(listed.output, line);
  }
  // In the order of the ports.
  EXPECT_LT(listed.output.find("COM1 ("), listed.output.find("COM9 ("));
  EXPECT_LT(listed.output.find("COM12 ("), listed.output.find("COM13 ("));
  const auto records = ReportLines();
  ASSERT_EQ(records.size(), 5u);
  for (const json& record : records) EXPECT_EQ(record.at("outcome"), "listed") << record.dump();
  EXPECT_EQ(records[4].at("mode"), "bootloader");

  // The same as events, one JSON object per line and nothing else on standard output.
  const Finished events = Run({"--list", "--json"}, "", WithTheAdapter(true));
  EXPECT_EQ(events.status, 0) << events.errors;
  const std::vector<json> lines = JsonEvents(events.output);
  ASSERT_EQ(lines.size(), 9u) << events.output;
  const json& adapter = lines[0];
  EXPECT_EQ(adapter.at("event"), "found");
  EXPECT_EQ(adapter.at("port"), "COM1");
  EXPECT_EQ(adapter.at("device"), node);
  EXPECT_EQ(adapter.at("by_id"), byId_);
  EXPECT_EQ(adapter.at("against_package"), "older");
  EXPECT_EQ(lines[2].at("against_package"), "current");
  EXPECT_EQ(lines[3].at("against_package"), "newer");
  const json& bootloader = lines[4];
  EXPECT_EQ(bootloader.at("mode"), "bootloader");
  EXPECT_EQ(bootloader.at("serial_number"), nullptr);
  EXPECT_EQ(bootloader.at("against_package"), "unknown");
  EXPECT_EQ(bootloader.at("bootloader"),
            json({{"version", "K1.2.0"}, {"flash_size", 524288}, {"sector_size", 4096},
                  {"secured", true}}));
  EXPECT_EQ(lines[5].at("reason"), "other_model");
  EXPECT_EQ(lines[5].at("model"), "Q-316");
  EXPECT_EQ(lines[6].at("reason"), "busy");
  EXPECT_EQ(lines[6].at("pid"), holder_.pid());
  EXPECT_EQ(lines[6].at("program"), kit_test::CommandName(holder_.pid()));
  EXPECT_EQ(lines[7].at("reason"), "no_answer");
  EXPECT_EQ(lines[8], json({{"event", "end"}, {"found", 5}, {"skipped", 3}, {"exit_status", 0}}));
  ExpectHas(events.errors, "5 units found; 3 ports without a unit to take.\n");

  // A list of no unit is nothing to do; a named unit that is not there fails it.
  const std::filesystem::path silentOnly = folder_ / "silent-ports";
  std::ofstream(silentOnly) << "COM15 = " << silent_.path() << "\n";
  const Finished none = RunCli(WithFolder({"--list"}), "", silentOnly.string(), 20s);
  EXPECT_EQ(none.status, 3) << none.output;
  ExpectHas(none.output, "0 units found; 1 port without a unit to take.\n");
  const Finished namedNone = Run({"--list", "--port=COM15"}, "", WithTheAdapter());
  EXPECT_EQ(namedNone.status, 1) << namedNone.output;
  ExpectHas(namedNone.output, "COM15: not found: no unit answered on COM15.\n");
  const Finished missing =
      Run({"--list", "--serial=317000099,317000009"}, "", WithTheAdapter());
  EXPECT_EQ(missing.status, 1) << missing.output;
  ExpectHas(missing.output, "317000099: not found: no unit with serial number 317000099 answered.\n");
  ExpectHas(missing.output, "COM10 317000010: skipped: not one of the units named by --port or --serial.\n");

  for (std::size_t unit = 0; unit < 5; ++unit) {
    const sim::Verdict verdict = Verdict(unit);
    EXPECT_EQ(verdict.bytesWritten, 0u) << unit;
    EXPECT_EQ(verdict.erases, 0u) << unit;
    EXPECT_EQ(verdict.protocolErrors, 0u) << unit;
    EXPECT_EQ(verdict.mode, unit == 3 ? "bootloader" : "application") << unit;
  }
}

// --serial takes units wherever they are; a unit in its bootloader has no serial number and is
// taken by its port; the unit on the package's version is left as it is.
TEST_F(Console, SerialNumbersAndPortsChooseTheUnitsAndACurrentOneIsLeftAlone) {
  Plug(9);
  Plug(10, {"--version=1.1.0"});
  Plug(11, {"--start-in-bootloader"});
  Plug(12, {"--start-in-bootloader"});
  Plug(13);
  const Finished cli = Run({"-y", "--serial=317000009,317000010,317000099", "--port=COM11",
                            "--verify", "--report=" + Report().string()});
  EXPECT_EQ(cli.status, 1) << cli.output;
  for (const char* line :
       {"COM12: skipped: it is in its bootloader and gives no serial number to choose it by; "
        "name its port (--port=COM12) to take it.\n",
        "COM13 317000013: skipped: not one of the units named by --port or --serial.\n",
        "COM9 317000009: upgraded from 1.0.0 to 1.1.0, verified; it reports 1.1.0 now\n"
        "COM10 317000010: current: it runs 1.1.0, the package's version; not flashed again "
        "(--force flashes it)\n"
        "COM11 317000011: upgraded to 1.1.0, verified; it reports 1.1.0 now\n"
        "317000099: not found: no unit with serial number 317000099 answered.\n"
        "2 of 4 units upgraded; 0 failed, 1 current, 1 not found.\n"}) {
    ExpectHas(cli.output, line);
  }
  const auto records = ReportLines();
  ASSERT_EQ(records.size(), 4u);
  std::map<std::string, json> bySerial;
  for (const json& record : records) bySerial[record.at("serial_number")] = record;
  EXPECT_EQ(bySerial.at("317000009").at("outcome"), "upgraded");
  EXPECT_EQ(bySerial.at("317000010").at("outcome"), "current");
  EXPECT_EQ(bySerial.at("317000010").at("bytes_written"), 0);
  EXPECT_EQ(bySerial.at("317000011").at("outcome"), "upgraded");
  EXPECT_EQ(bySerial.at("317000011").at("identity_from"), "restart");
  EXPECT_EQ(bySerial.at("317000099").at("outcome"), "not_found");
  EXPECT_EQ(bySerial.at("317000099").at("port"), nullptr);

  // Nothing to do, said in nothing but the summary.
  const Finished quiet = Run({"--quiet", "--serial=317000010", "-y"});
  EXPECT_EQ(quiet.status, 3) << quiet.output;
  EXPECT_EQ(quiet.output,
            "COM10 317000010: current: it runs 1.1.0, the package's version; not flashed again "
            "(--force flashes it)\n0 of 1 unit upgraded; 0 failed, 1 current.\n");

  EXPECT_EQ(Verdict(0).match, true);
  EXPECT_EQ(Verdict(1).bytesWritten, 0u);
  EXPECT_EQ(Verdict(2).match, true);
  for (std::size_t untouched : {3u, 4u}) {
    const sim::Verdict verdict = Verdict(untouched);
    EXPECT_EQ(verdict.bytesWritten, 0u);
    EXPECT_EQ(verdict.erases, 0u);
  }
}

// A unit newer than the package is downgraded only with --force, and the question says so; one
// on the package's version is flashed again only with --force.
TEST_F(Console, OnlyForceFlashesACurrentUnitOrDowngradesANewerOne) {
  Plug(9, {"--version=1.2.0"});
  const Finished newer = Run({"--yes", "--report=" + Report().string()});
  EXPECT_EQ(newer.status, 3) << newer.output;
  ExpectHas(newer.output,
            "The unit runs 1.2.0, newer than the package's 1.1.0: it is not downgraded (--force "
            "downgrades it).\nNothing to do: the unit's firmware is newer than the package's; it "
            "was not downgraded.\n");
  const Finished declined = Run({"--all", "--force"}, "no\n");
  EXPECT_EQ(declined.status, 1) << declined.output;
  ExpectHas(declined.output,
            "Upgrade 1 unit to firmware 1.1.0 (a downgrade for COM9 317000009 from 1.2.0)? "
            "[Yes/No] \n");

  const Finished downgraded = Run({"--force", "--report=" + Report().string()}, "yes\n");
  EXPECT_EQ(downgraded.status, 0) << downgraded.output;
  ExpectHas(downgraded.output,
            "This is a downgrade: the unit runs 1.2.0, newer than the package's 1.1.0.\n"
            "Do you want to continue? (a downgrade to 1.1.0) [Yes/No] yes\n");
  ExpectHas(downgraded.output, "The unit reports firmware version 1.1.0 now.\n");

  const Finished current = Run({"-y", "--report=" + Report().string()});
  EXPECT_EQ(current.status, 3) << current.output;
  ExpectHas(current.output,
            "The unit runs 1.1.0, the package's version: it is not flashed again (--force "
            "flashes it).\n");
  EXPECT_EQ(current.output.find("Upgrading ..."), std::string::npos) << current.output;

  const auto records = ReportLines();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].at("outcome"), "newer");
  EXPECT_EQ(records[1].at("outcome"), "upgraded");
  EXPECT_EQ(records[1].at("version_before"), "1.2.0");
  EXPECT_EQ(records[2].at("outcome"), "current");
  const sim::Verdict verdict = Verdict();
  EXPECT_EQ(verdict.upgrades, 1u);
  EXPECT_EQ(verdict.match, true);
}

// Standard output carries one event per line and nothing else, event by event: what was found,
// the question and its answer, each stage of each unit, every whole percent of the write and of
// the read-back, the failure box with its answer, a summary per unit that is its record, and
// the end.
TEST_F(Console, JsonCarriesOneEventPerLineForEveryStepOfEveryUnit) {
  StartSimulators({{"--baud=115200"}, {"--baud=115200", "--corrupt-flash=5"}});
  CliSetup setup;
  setup.separateErrors = true;
  const Finished cli = Run({"--json", "--port=COM9,COM10", "--verify", "--report=" + Report().string()},
                           "yes\n", setup);
  EXPECT_EQ(cli.status, 1) << cli.errors;
  const std::vector<json> events = JsonEvents(cli.output);
  ASSERT_GE(events.size(), 4u) << cli.output;
  EXPECT_EQ(events[0].at("event"), "found");
  EXPECT_EQ(events[0].at("port"), "COM9");
  EXPECT_EQ(events[1].at("port"), "COM10");
  EXPECT_EQ(events[2], json({{"event", "question"},
                             {"text", "Upgrade 2 units to firmware 1.1.0?"},
                             {"answer", "yes"}}));

  const std::vector<std::string> order{"waiting_for_bootloader", "reading_sector_size",
                                       "unlocking", "erasing", "starting_write", "writing",
                                       "verifying", "restarting", "asking_version"};
  const auto stagesOf = [&](const std::string& port) {
    std::vector<std::string> stages;
    for (const json& stage : Only(events, "stage", port)) stages.push_back(stage.at("stage"));
    return stages;
  };
  // Each stage once, in the order of the upgrade; the stages of the 2 s steps are all there.
  const std::vector<std::string> upgraded = stagesOf("COM9");
  std::size_t next = 0;
  for (const std::string& stage : upgraded) {
    const auto at = std::find(order.begin() + static_cast<std::ptrdiff_t>(next), order.end(), stage);
    ASSERT_NE(at, order.end()) << stage << " out of order";
    next = static_cast<std::size_t>(at - order.begin()) + 1;
  }
  for (const char* stage : {"waiting_for_bootloader", "reading_sector_size", "unlocking",
                            "erasing", "starting_write", "verifying", "asking_version"}) {
    EXPECT_NE(std::find(upgraded.begin(), upgraded.end(), stage), upgraded.end()) << stage;
  }
  for (const char* phase : {"writing", "verifying"}) {
    std::vector<int> percents;
    for (const json& progress : Only(events, "progress", "COM9")) {
      if (progress.at("phase") == phase) percents.push_back(progress.at("percent"));
    }
    ASSERT_EQ(percents.size(), 100u) << phase;
    for (int percent = 1; percent <= 100; ++percent) EXPECT_EQ(percents[percent - 1], percent);
  }
  const std::vector<json> boxes = Only(events, "box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], json({{"event", "box"},
                            {"port", "COM10"},
                            {"serial_number", "317000010"},
                            {"caption", "Error"},
                            {"text", kFailureText},
                            {"answer", "OK"}}));

  const std::vector<json> summaries = Only(events, "summary");
  const auto records = ReportLines();
  ASSERT_EQ(summaries.size(), 2u);
  ASSERT_EQ(records.size(), 2u);
  for (std::size_t unit = 0; unit < 2; ++unit) {
    EXPECT_EQ(summaries[unit], AsSummary(records[unit]));
  }
  EXPECT_EQ(Only(events, "summary", "COM9")[0].at("outcome"), "upgraded");
  EXPECT_EQ(Only(events, "summary", "COM10")[0].at("verification"), "failed");
  EXPECT_EQ(events.back(), json({{"event", "end"},
                                 {"units", 2},
                                 {"upgraded", 1},
                                 {"failed", 1},
                                 {"current", 0},
                                 {"newer", 0},
                                 {"stopped", 0},
                                 {"declined", 0},
                                 {"not_found", 0},
                                 {"exit_status", 1}}));
  // The lines for people went to standard error.
  ExpectHas(cli.errors, "COM9 317000009: upgraded from 1.0.0 to 1.1.0, verified; it reports 1.1.0 now\n");
  ExpectHas(cli.errors, "Upgrade 2 units to firmware 1.1.0? [Yes/No] ");
  EXPECT_EQ(Verdict(0).match, true);
}

// The production line: a unit there at the start and one plugged in while the first is upgraded
// are both upgraded; a unit that stays plugged in after its upgrade is not upgraded again; a unit
// unplugged and plugged in again is, and so is a unit swapped for another on an adapter that
// stays plugged in (COM10 leads through a link, as an adapter cable does, to one unit and then
// another); with --wait=4 the fourth unit ends the run.
TEST_F(Console, WaitUpgradesEachUnitPluggedInOnceWhileItStaysPluggedIn) {
  Plug(9);
  const std::filesystem::path adapter = folder_ / "adapter";
  const auto connect = [&](std::size_t unit) {
    const std::filesystem::path next = adapter.string() + ".next";
    std::filesystem::create_symlink(simulators_.at(unit)->path(), next);
    std::filesystem::rename(next, adapter);
  };
  CliProcess cli(WithFolder({"--wait=4", "-y", "--report=" + Report().string()}),
                 PortMap().string());
  ASSERT_TRUE(cli.WaitFor("Waiting for units; Ctrl-C ends.\n", 20s)) << cli.Output();
  connect(StartUnit(10));
  Map(10, adapter.string());
  ASSERT_TRUE(cli.WaitFor("COM10 317000010: Q-317, firmware 1.0.0, older than the package's "
                          "1.1.0\n",
                          10s))
      << cli.Output();
  for (const char* unit : {"COM9 317000009", "COM10 317000010"}) {
    ASSERT_TRUE(cli.WaitFor(std::string(unit) + ": upgraded from 1.0.0 to 1.1.0; it reports "
                                                "1.1.0 now\n",
                            40s))
        << cli.Output();
  }
  // Looked at again and again, both stay as they are.
  std::this_thread::sleep_for(5s);
  EXPECT_EQ(Occurrences(cli.Output(), ": Q-317, firmware"), 2u) << cli.Output();
  // The unit on the adapter swapped for another; the other unplugged, and plugged in again
  // after more than one look at the ports.
  connect(StartUnit(10, {"--serial-number=317000099"}));
  EXPECT_EQ(Unplug(0, 9).match, true);
  std::this_thread::sleep_for(3s);
  Plug(9);
  const Finished finished = cli.Wait(60s);
  EXPECT_EQ(finished.status, 0) << finished.output;
  EXPECT_EQ(Occurrences(finished.output, "COM10 317000010: Q-317"), 1u) << finished.output;
  EXPECT_EQ(Occurrences(finished.output, "COM10 317000099: Q-317"), 1u) << finished.output;
  EXPECT_EQ(Occurrences(finished.output, "COM9 317000009: Q-317"), 2u) << finished.output;
  ExpectHas(finished.output, "4 of 4 units upgraded; 0 failed, 0 current.\n");
  const auto records = ReportLines();
  ASSERT_EQ(records.size(), 4u);
  std::map<std::string, int> byPort;
  for (const json& record : records) {
    EXPECT_EQ(record.at("outcome"), "upgraded") << record.dump();
    ++byPort[record.at("port")];
  }
  EXPECT_EQ(byPort, (std::map<std::string, int>{{"COM9", 2}, {"COM10", 2}}));
  for (std::size_t unit = 1; unit < simulators_.size(); ++unit) {
    EXPECT_EQ(Verdict(unit).match, true) << unit;
  }
}

// A wait that sees no unit ends at Ctrl-C with its count, nothing done; a unit it was told to
// wait for and that never came is reported as not found.
TEST_F(Console, WaitEndsAtCtrlCOrSigtermWithItsCount) {
  std::ofstream(PortMap()) << "# nothing plugged in\n";
  for (const int signal : {SIGINT, SIGTERM}) {
    CliSetup setup;
    setup.separateErrors = true;
    std::vector<std::string> arguments{"--wait", "--yes", "--json"};
    if (signal == SIGTERM) arguments.push_back("--serial=317000077");
    CliProcess cli(WithFolder(arguments), PortMap().string(), setup);
    ASSERT_TRUE(cli.WaitForErrors("Waiting for units; Ctrl-C ends.\n", 20s)) << cli.Errors();
    std::this_thread::sleep_for(2500ms);  // a look at the ports or two
    cli.Signal(signal);
    const Finished finished = cli.Wait(20s);
    const std::vector<json> events = JsonEvents(finished.output);
    ASSERT_FALSE(events.empty()) << finished.errors;
    EXPECT_EQ(events.back().at("event"), "end");
    if (signal == SIGINT) {
      EXPECT_EQ(finished.status, 3) << finished.errors;
      EXPECT_EQ(events.back().at("units"), 0);
      ExpectHas(finished.errors, "0 of 0 units upgraded; 0 failed, 0 current.\n");
    } else {
      EXPECT_EQ(finished.status, 1) << finished.errors;
      const std::vector<json> summaries = Only(events, "summary");
      ASSERT_EQ(summaries.size(), 1u);
      EXPECT_EQ(summaries[0].at("serial_number"), "317000077");
      EXPECT_EQ(summaries[0].at("outcome"), "not_found");
    }
  }
}

TEST_F(Console, VersionNamesTheKitAndThePackage) {
  const Finished cli = Run({"--version"});
  EXPECT_EQ(cli.status, 0);
  EXPECT_EQ(cli.output, std::string("upgrader-cli (KORVEL service kit) ") + KIT_VERSION +
                            "\nfirmware package 1.1.0 in " + (folder_ / "package").string() +
                            "/Bin/\n");
}

}  // namespace
}  // namespace e2e
