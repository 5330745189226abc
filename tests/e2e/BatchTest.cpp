// The terminal front end's batch in this process: several simulators at once, each with a fault
// switch of its own, each upgraded by a window of its own on the headless loop's scaled clock;
// the service record it writes, checked against what the simulators say of their flash.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/headless/HeadlessBackend.h"
#include "platform/win32/PortMap.h"
#include "sim/SimulatorProcess.h"
#include "sim/Verdict.h"
#include "tests/e2e/FirmwarePackage.h"
#include "tests/e2e/JsonLines.h"
#include "tests/e2e/RunPlace.h"
#include "wizard/console/ServiceReport.h"
#include "tests/platform/FarEnd.h"
#include "wizard/console/PortSurvey.h"
#include "wizard/console/PortWatch.h"
#include "wizard/console/UnitChoice.h"
#include "wizard/console/UnitBatch.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kImageSize = 2048;

class Batch : public ::testing::Test {
 protected:
  Batch() {
    folder_ = NewRunFolder("kit-batch");
    image_ = WriteFirmwarePackage(folder_, MakeImage(kImageSize, 5), "1.1.0");
    auto backend = std::make_unique<THeadlessBackend>();
    headless_ = backend.get();
    // 2000 ms steps of 200 ms: a stage that gets no answer ends after about 6 s.
    headless_->TimeScale = 0.1;
    app_ = std::make_unique<TApplication>(std::move(backend));
  }

  ~Batch() override {
    batch_.reset();
    app_.reset();
    for (const auto& [com, unit] : units_) {
      DefineDosDeviceA(DDD_REMOVE_DEFINITION, ("COM" + std::to_string(com)).c_str(), nullptr);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // A simulator in its application at 1.0.0, mapped as COMn.
  void AddUnit(int com, std::vector<std::string> options) {
    options.insert(
        options.end(),
        {"--version=1.0.0", "--version-after=1.1.0", "--ack-timeout-ms=200",
         "--serial-number=3170000" + std::to_string(com), "--expect=" + image_.string()});
    auto simulator = std::make_unique<sim::SimulatorProcess>(KIT_TRANSPONDER_SIM, options);
    ASSERT_TRUE(
        DefineDosDeviceA(0, ("COM" + std::to_string(com)).c_str(), simulator->path().c_str()));
    units_[com] = std::move(simulator);
  }

  // Searches every port, upgrades every unit found and serves the loop until all are done;
  // `during` runs at every look of the loop meanwhile.
  void UpgradeAll(bool verify, const std::function<void(TUnitBatch&)>& during = nullptr) {
    const std::vector<TFoundUnit> found = SurveyPorts(PresentSerialPorts(), false).Found;
    ASSERT_EQ(found.size(), units_.size());
    report_.emplace((folder_ / "service.jsonl").string());
    TUnitBatch::TEvents events;
    events.Done = [this](const TUnitBatch::TUnit& unit) {
      doneOrder_.push_back(unit.Record.Port);
      const String line = ToReportLine(unit.Record, std::chrono::system_clock::now(), "test");
      ASSERT_EQ(report_->Append(line), TServiceReport::TAppended::Written);
    };
    batch_.emplace(*app_, events);
    const String folder = folder_.string() + "/";
    batch_->Prepare({folder, folder}, verify, found);
    batch_->Begin();
    ASSERT_TRUE(headless_->RunUntil(
        [&] {
          if (during) during(*batch_);
          return batch_->Done();
        },
        60'000))
        << "the batch did not end";
  }

  const TUnitRecord& RecordOf(int com) const {
    for (const auto& unit : batch_->Units()) {
      if (unit->Record.Port == com) return unit->Record;
    }
    throw std::runtime_error("no unit on COM" + std::to_string(com));
  }

  sim::Verdict VerdictOf(int com) { return sim::parseVerdict(units_.at(com)->stop().verdictLine); }

  std::vector<nlohmann::json> ReportLines() const {
    return ReadJsonLines(folder_ / "service.jsonl");
  }

  std::filesystem::path folder_;
  std::filesystem::path image_;
  std::map<int, std::unique_ptr<sim::SimulatorProcess>> units_;
  THeadlessBackend* headless_ = nullptr;
  std::unique_ptr<TApplication> app_;
  std::optional<TUnitBatch> batch_;
  std::optional<TServiceReport> report_;
  std::vector<int> doneOrder_;
};

TEST_F(Batch, FourUnitsAtOnceEachEndAsItsSimulatorSaysAndTheRecordAgrees) {
  AddUnit(21, {});
  AddUnit(22, {"--noise=16"});
  AddUnit(23, {"--ack-abort-every=5"});
  AddUnit(24, {"--vanish-after=20"});
  UpgradeAll(true);

  for (int com : {21, 22, 23}) {
    const TUnitRecord& record = RecordOf(com);
    EXPECT_EQ(record.Outcome, TUnitOutcome::Upgraded) << "COM" << com << ": " << record.Message;
    EXPECT_EQ(record.Verification, engine::ReadBackResult::Passed) << "COM" << com;
    EXPECT_EQ(record.VersionAfter, "1.1.0") << "COM" << com;
    EXPECT_EQ(record.BytesWritten, static_cast<std::int64_t>(kImageSize));
  }
  const TUnitRecord& vanished = RecordOf(24);
  EXPECT_EQ(vanished.Outcome, TUnitOutcome::Failed);
  EXPECT_EQ(vanished.Message,
            "The connection to the unit was lost while writing: its port's device is gone. The "
            "unit was not upgraded and waits in its bootloader.");
  EXPECT_EQ(vanished.Verification, engine::ReadBackResult::NotRun);
  // The unit whose line vanished ended at the next step, without the watchdog's wait, and
  // held back none of the others.
  ASSERT_EQ(doneOrder_.size(), 4u);
  EXPECT_EQ(doneOrder_.front(), 24);

  const std::vector<nlohmann::json> lines = ReportLines();
  ASSERT_EQ(lines.size(), 4u);
  for (const nlohmann::json& line : lines) {
    const int com = std::stoi(line.at("port").get<std::string>().substr(3));
    const sim::Verdict verdict = VerdictOf(com);
    const bool upgraded = line.at("outcome") == "upgraded";
    EXPECT_EQ(upgraded, verdict.match == true && verdict.version == "1.1.0") << line.dump();
    if (upgraded) {
      // Its answer to Reset was acknowledged before the port closed and the new version was
      // asked for.
      EXPECT_EQ(verdict.protocolErrors, 0U) << line.dump();
    }
    EXPECT_EQ(line.at("verification"), upgraded ? "passed" : "not_run") << line.dump();
    EXPECT_EQ(line.at("serial_number"), "3170000" + std::to_string(com));
    EXPECT_EQ(line.at("version_before"), "1.0.0");
    EXPECT_EQ(line.at("package_version"), "1.1.0");
    EXPECT_EQ(line.at("model"), "Q-317");
    EXPECT_EQ(line.at("device"), units_.at(com)->path());
    EXPECT_EQ(line.at("message").is_null(), upgraded);
    if (upgraded) {
      EXPECT_GT(line.at("data_phase_seconds").get<double>(), 0.0);
    }
  }
}

struct ReadBackCase {
  const char* name;
  std::string fault;
  const char* message;
};

void PrintTo(const ReadBackCase& read, std::ostream* out) { *out << read.name; }

class VerifyCatches : public Batch, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(VerifyCatches, AndTheUnitIsNeverReportedUpgraded) {
  AddUnit(25, {GetParam().fault});
  UpgradeAll(true);
  const TUnitRecord& record = RecordOf(25);
  EXPECT_EQ(record.Outcome, TUnitOutcome::Failed);
  EXPECT_EQ(record.Verification, engine::ReadBackResult::Failed);
  EXPECT_NE(record.Message.find(GetParam().message), std::string::npos) << record.Message;
  EXPECT_FALSE(record.VersionAfter);
  const sim::Verdict verdict = VerdictOf(25);
  EXPECT_EQ(verdict.mode, "bootloader") << "no Reset after a failed read-back";
  const auto lines = ReportLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("outcome"), "failed");
  EXPECT_EQ(lines[0].at("verification"), "failed");
}

INSTANTIATE_TEST_SUITE_P(
    E2e, VerifyCatches,
    ::testing::Values(
        ReadBackCase{"ACorruptFlashByte", "--corrupt-flash=1000",
                     "The flash differs from the image at address 0x0000A3E8 (image byte 1000)"},
        ReadBackCase{"ARefusedReadMemory", "--nak=0x03",
                     "The unit refused a packet (Nak) while verifying."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Batch, WithoutVerifyACorruptFlashGoesUnnoticed) {
  // What the read-back is for: the write itself reports success.
  AddUnit(26, {"--corrupt-flash=1000"});
  UpgradeAll(false);
  EXPECT_EQ(RecordOf(26).Outcome, TUnitOutcome::Upgraded);
  EXPECT_EQ(VerdictOf(26).match, false);
  EXPECT_EQ(ReportLines().at(0).at("verification"), nullptr);
}

TEST_F(Batch, AStopInTheMiddleOfTheWriteLeavesTheUnitInItsBootloader) {
  // 16 KiB at 115200 baud take more than a second to write.
  AddUnit(27, {"--baud=115200", "--flash-size=0x20000"});
  AddUnit(28, {"--baud=115200", "--flash-size=0x20000"});
  std::ofstream(folder_ / "Bin" / "IMGQ317.BIN", std::ios::binary)
      .write(reinterpret_cast<const char*>(MakeImage(16 * 1024, 5).data()), 16 * 1024);
  bool stopped = false;
  UpgradeAll(false, [&](TUnitBatch& batch) {
    if (stopped) return;
    const auto& units = batch.Units();
    if (std::all_of(units.begin(), units.end(),
                    [](const auto& unit) { return unit->Form->Transfer.ImagePosition > 1024; })) {
      batch.StopAll();
      stopped = true;
    }
  });
  ASSERT_TRUE(stopped);
  for (int com : {27, 28}) {
    const TUnitRecord& record = RecordOf(com);
    EXPECT_EQ(record.Outcome, TUnitOutcome::Stopped);
    EXPECT_EQ(
        record.Message,
        "Stopped on request while writing; the unit was not upgraded and waits in its bootloader.");
    EXPECT_LT(record.BytesWritten, 16 * 1024);
    // The data phase ran until the stop.
    ASSERT_TRUE(record.DataPhaseSeconds) << "COM" << com;
    EXPECT_GT(*record.DataPhaseSeconds, 0.0);
    const sim::Verdict verdict = VerdictOf(com);
    EXPECT_EQ(verdict.mode, "bootloader");
    EXPECT_EQ(verdict.version, "1.0.0");
  }
  for (const auto& line : ReportLines()) {
    EXPECT_EQ(line.at("outcome"), "stopped");
    EXPECT_TRUE(line.at("data_phase_seconds").is_number()) << line.dump();
  }
}

// A unit found in its bootloader has no identity until it runs its application: the record takes
// it from the answer of the restarted unit and says so; one found in its application keeps the
// probe's.
TEST_F(Batch, AUnitFoundInItsBootloaderIsNamedByItsAnswerAfterTheRestart) {
  AddUnit(29, {"--start-in-bootloader", "--mmsi=244000029", "--hardware-revision=2.3"});
  AddUnit(30, {});
  UpgradeAll(false);
  const TUnitRecord& restarted = RecordOf(29);
  EXPECT_EQ(restarted.Outcome, TUnitOutcome::Upgraded) << restarted.Message;
  EXPECT_TRUE(restarted.InBootloader);
  EXPECT_EQ(restarted.IdentityFrom, TIdentitySource::Restart);
  EXPECT_EQ(RecordOf(30).IdentityFrom, TIdentitySource::Probe);
  for (const auto& line : ReportLines()) {
    const bool fromBootloader = line.at("port") == "COM29";
    EXPECT_EQ(line.at("mode"), fromBootloader ? "bootloader" : "application");
    EXPECT_EQ(line.at("identity_from"), fromBootloader ? "restart" : "probe");
    EXPECT_EQ(line.at("model"), "Q-317");
    EXPECT_EQ(line.at("serial_number"), fromBootloader ? "317000029" : "317000030");
    EXPECT_EQ(line.at("version_before"), fromBootloader ? nullptr : nlohmann::json("1.0.0"));
    EXPECT_EQ(line.at("version_after"), "1.1.0");
    if (fromBootloader) {
      EXPECT_EQ(line.at("mmsi"), "244000029");
      EXPECT_EQ(line.at("hardware_revision"), "2.3");
    }
  }
}

// The production line's watch in this process, on the headless loop's scaled clock (a look at
// the ports every 200 ms): which units it tells of as they come, and which it does not.
class Watch : public ::testing::Test {
 protected:
  Watch() {
    folder_ = NewRunFolder("kit-watch");
    auto backend = std::make_unique<THeadlessBackend>();
    headless_ = backend.get();
    headless_->TimeScale = 0.1;
    app_ = std::make_unique<TApplication>(std::move(backend));
    TPortWatch::TEvents events;
    events.Arrived = [this](const TFoundUnit& unit) {
      arrived_.push_back(SerialNumberOf(unit).value_or("bootloader"));
    };
    watch_.emplace(*app_, events, std::vector<TNamedPort>());
    EXPECT_TRUE(DefineDosDeviceA(0, "COM31", Link().c_str()));
  }
  ~Watch() override {
    watch_.reset();
    app_.reset();
    DefineDosDeviceA(DDD_REMOVE_DEFINITION, "COM31", nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string Link() const { return (folder_ / "adapter").string(); }

  // The adapter leads to this unit now (or to nothing: unplugged).
  void Connect(const std::string& device) {
    std::filesystem::remove(Link());
    if (!device.empty()) std::filesystem::create_symlink(device, Link());
  }

  sim::SimulatorProcess& Unit(const std::string& serial, std::vector<std::string> options = {}) {
    options.push_back("--serial-number=" + serial);
    units_.push_back(std::make_unique<sim::SimulatorProcess>(KIT_TRANSPONDER_SIM, options));
    return *units_.back();
  }

  bool ArrivesWithin(std::size_t count, unsigned ms) {
    return headless_->RunUntil([&] { return arrived_.size() >= count; }, ms);
  }

  std::filesystem::path folder_;
  THeadlessBackend* headless_ = nullptr;
  std::unique_ptr<TApplication> app_;
  std::optional<TPortWatch> watch_;
  std::vector<std::unique_ptr<sim::SimulatorProcess>> units_;
  std::vector<std::string> arrived_;
};

TEST_F(Watch, TellsOfEachUnitThatIsNewOnItsPortAndOfNoUnitTwice) {
  watch_->Start({}, {}, {});
  Connect(Unit("317000031").path());
  ASSERT_TRUE(ArrivesWithin(1, 5000));
  // Done and staying: looked at again and again, it is the same unit; answering from its
  // bootloader (an upgrade that failed), it is still the same.
  watch_->Done(31, "317000031");
  headless_->RunFor(3000);
  Connect(Unit("317000031", {"--start-in-bootloader"}).path());
  headless_->RunFor(3000);
  EXPECT_EQ(arrived_, (std::vector<std::string>{"317000031"}));

  // Swapped on the adapter, which stays: another serial number is another unit.
  Connect(Unit("317000032").path());
  ASSERT_TRUE(ArrivesWithin(2, 5000));
  EXPECT_EQ(arrived_.back(), "317000032");

  // Unplugged while its run goes on, and plugged in again before the run is over: what answers
  // after the run is new, though it has the same serial number and the same device path.
  Connect("");
  headless_->RunFor(1000);
  Connect(Unit("317000032").path());
  watch_->Done(31, "317000032");
  ASSERT_TRUE(ArrivesWithin(3, 5000));
  EXPECT_EQ(arrived_.back(), "317000032");

  // Taken off an adapter that stays plugged in (nothing answers there for two looks), then
  // put back, even after the 15 looks for which a port that appeared is probed: new again. Two
  // silent probes take about 4 s; then 20 looks of 200 ms.
  watch_->Done(31, "317000032");
  kit_test::FarEnd silent;
  Connect(silent.path());
  headless_->RunFor(4000 + 20 * 200);
  EXPECT_EQ(arrived_.size(), 3u);
  Connect(units_.back()->path());
  ASSERT_TRUE(ArrivesWithin(4, 5000));
  EXPECT_EQ(arrived_.back(), "317000032");
}

// A port that held no unit at the first search is another device: even a unit answering there
// later (behind the same device path) is left alone, until the port goes and comes back.
TEST_F(Watch, LeavesAloneWhatWasThereWithoutAUnitAndWhatItWasToldToRemember) {
  kit_test::FarEnd other;
  const std::string otherLink = (folder_ / "other").string();
  std::filesystem::create_symlink(other.path(), otherLink);
  ASSERT_TRUE(DefineDosDeviceA(0, "COM32", otherLink.c_str()));
  Connect(Unit("317000031").path());
  watch_->Start({{31, Link()}, {32, otherLink}}, {}, {{31, std::string("317000031")}});
  std::filesystem::remove(otherLink);
  std::filesystem::create_symlink(Unit("317000032").path(), otherLink);
  headless_->RunFor(4000);
  EXPECT_TRUE(arrived_.empty());
  DefineDosDeviceA(DDD_REMOVE_DEFINITION, "COM32", nullptr);
}

}  // namespace
}  // namespace e2e
