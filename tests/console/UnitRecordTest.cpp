// The service record's line of one unit: its fields from the unit's VER reply, and what a unit
// may send that JSON cannot carry as it is.
#include "wizard/console/UnitRecord.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

discovery::ProbeAnswer VerReply(const std::string& line) {
  return {discovery::ProbeAnswer::Kind::VerReply, line};
}

TUnitRecord FoundOnCom7(const discovery::ProbeAnswer& answer) {
  TUnitRecord record;
  record.Port = 7;
  record.DevicePath = "/dev/ttyUSB0";
  TakeProbeAnswer(record, answer);
  return record;
}

nlohmann::json LineOf(const TUnitRecord& record) {
  const String line =
      ToReportLine(record, std::chrono::system_clock::from_time_t(1700000000), "1.1");
  EXPECT_EQ(line.find('\n'), String::npos) << "one line";
  return nlohmann::json::parse(line);
}

TEST(UnitRecord, TakesModelSerialMmsiVersionAndRevisionFromTheVerReply) {
  const auto line = LineOf(
      FoundOnCom7(VerReply("$AIVER,1,1,0,AI,KVL,244000317,317000042,Q-317,1.0.0,2.1*5B\r\n")));
  EXPECT_EQ(line.at("time"), "2023-11-14T22:13:20Z");
  EXPECT_EQ(line.at("kit_version"), "1.1");
  EXPECT_EQ(line.at("port"), "COM7");
  EXPECT_EQ(line.at("device"), "/dev/ttyUSB0");
  EXPECT_EQ(line.at("mode"), "application");
  EXPECT_EQ(line.at("model"), "Q-317");
  EXPECT_EQ(line.at("serial_number"), "317000042");
  EXPECT_EQ(line.at("mmsi"), "244000317");
  EXPECT_EQ(line.at("hardware_revision"), "2.1");
  EXPECT_EQ(line.at("version_before"), "1.0.0");
  EXPECT_EQ(line.at("version_after"), nullptr);
  EXPECT_EQ(line.at("verification"), nullptr);
  EXPECT_EQ(line.at("outcome"), "declined");
}

TEST(UnitRecord, AUnitInItsBootloaderHasNoIdentityOrVersion) {
  const auto line = LineOf(FoundOnCom7({discovery::ProbeAnswer::Kind::PingResponse, {}}));
  EXPECT_EQ(line.at("mode"), "bootloader");
  for (const char* field :
       {"model", "serial_number", "mmsi", "hardware_revision", "version_before"}) {
    EXPECT_EQ(line.at(field), nullptr) << field;
  }
}

TEST(UnitRecord, AShortVerReplyLeavesOutWhatItLacks) {
  const auto line = LineOf(FoundOnCom7(VerReply("$AIVER,1,1,0,AI,KVL,244000317,,Q-317\r\n")));
  EXPECT_EQ(line.at("serial_number"), nullptr);
  EXPECT_EQ(line.at("model"), "Q-317");
  EXPECT_EQ(line.at("version_before"), nullptr);
  EXPECT_EQ(line.at("hardware_revision"), nullptr);
}

TEST(UnitRecord, BytesThatAreNoTextStayOneValidLine) {
  TUnitRecord record =
      FoundOnCom7(VerReply("$AIVER,1,1,0,AI,KVL,1,\xFF\x01\"\n,Q-317,1.0.0,1*00\r\n"));
  record.Outcome = TUnitOutcome::Failed;
  record.Message = "quote \" and \\ and a line\nbreak";
  const auto line = LineOf(record);
  EXPECT_EQ(line.at("serial_number"), "\xEF\xBF\xBD\x01\"")
      << "an invalid byte becomes U+FFFD, the line break ends the field";
  EXPECT_EQ(line.at("message"), "quote \" and \\ and a line\nbreak");
  EXPECT_EQ(line.at("outcome"), "failed");
}

TEST(UnitRecord, AUnitFoundInItsBootloaderTakesItsIdentityFromItsAnswerAfterTheRestart) {
  TUnitRecord record = FoundOnCom7({discovery::ProbeAnswer::Kind::PingResponse, {}});
  EXPECT_EQ(LineOf(record).at("identity_from"), nullptr);
  TakeRestartAnswer(record, std::nullopt);
  EXPECT_EQ(LineOf(record).at("identity_from"), nullptr) << "no answer, no identity";
  TakeRestartAnswer(record, "$AIVER,1,1,0,AI,KVL,244000318,317000043,Q-317,1.1.0,2.2*5B\r\n");
  const auto line = LineOf(record);
  EXPECT_EQ(line.at("mode"), "bootloader");
  EXPECT_EQ(line.at("identity_from"), "restart");
  EXPECT_EQ(line.at("serial_number"), "317000043");
  EXPECT_EQ(line.at("mmsi"), "244000318");
  EXPECT_EQ(line.at("model"), "Q-317");
  EXPECT_EQ(line.at("hardware_revision"), "2.2");
  EXPECT_EQ(line.at("version_before"), nullptr);
  EXPECT_EQ(line.at("version_after"), "1.1.0");
}

TEST(UnitRecord, AUnitFoundInItsApplicationKeepsTheIdentityOfTheProbe) {
  TUnitRecord record =
      FoundOnCom7(VerReply("$AIVER,1,1,0,AI,KVL,244000317,317000042,Q-317,1.0.0,2.1*5B\r\n"));
  TakeRestartAnswer(record, "$AIVER,1,1,0,AI,KVL,999,317000042,Q-317,1.1.0,9.9*5B\r\n");
  const auto line = LineOf(record);
  EXPECT_EQ(line.at("identity_from"), "probe");
  EXPECT_EQ(line.at("mmsi"), "244000317");
  EXPECT_EQ(line.at("hardware_revision"), "2.1");
  EXPECT_EQ(line.at("version_after"), "1.1.0");
}

// The unit was unplugged before it could be asked, and another plugged in on its port answered.
TEST(UnitRecord, AnAnswerOfAnotherUnitAfterTheRestartIsNotThisUnitsVersion) {
  TUnitRecord record =
      FoundOnCom7(VerReply("$AIVER,1,1,0,AI,KVL,244000317,317000042,Q-317,1.0.0,2.1*5B\r\n"));
  TakeRestartAnswer(record, "$AIVER,1,1,0,AI,KVL,244000317,317000043,Q-317,1.0.0,2.1*5B\r\n");
  EXPECT_EQ(LineOf(record).at("version_after"), nullptr);
}

TEST(UnitRecord, ANamedUnitThatWasNotFoundHasNoModeAndMayHaveNoPort) {
  TUnitRecord record;
  record.Answered = false;
  record.SerialNumber = "317000099";
  record.Outcome = TUnitOutcome::NotFound;
  const auto line = LineOf(record);
  EXPECT_EQ(line.at("port"), nullptr);
  EXPECT_EQ(line.at("mode"), nullptr);
  EXPECT_EQ(line.at("serial_number"), "317000099");
  EXPECT_EQ(line.at("outcome"), "not_found");
  EXPECT_EQ(UnitName(record), "317000099");
}

TEST(UnitRecord, VerificationIsNamedOnlyWhenItWasAskedFor) {
  TUnitRecord record = FoundOnCom7(VerReply("$AIVER,1,1,0,AI,KVL,1,2,Q-317,1.0.0,1*00\r\n"));
  for (const auto& [result, name] : std::vector<std::pair<engine::ReadBackResult, const char*>>{
           {engine::ReadBackResult::NotRun, "not_run"},
           {engine::ReadBackResult::Running, "incomplete"},
           {engine::ReadBackResult::Passed, "passed"},
           {engine::ReadBackResult::Failed, "failed"}}) {
    record.Verification = result;
    record.VerifyAsked = false;
    EXPECT_EQ(LineOf(record).at("verification"), nullptr);
    record.VerifyAsked = true;
    EXPECT_EQ(LineOf(record).at("verification"), name);
  }
}

}  // namespace
