// Which units of a search a run takes: by port, by serial number, every one, or the first.
#include "wizard/console/UnitChoice.h"

#include <gtest/gtest.h>

namespace {

TFoundUnit Running(std::uint8_t port, const std::string& serial) {
  return {port, "/dev/pts/" + std::to_string(port), std::nullopt,
          {discovery::ProbeAnswer::Kind::VerReply,
           "$AIVER,1,1,0,AI,KVL,244000317," + serial + ",Q-317,1.0.0,1.0*00\r\n"},
          std::nullopt};
}

TFoundUnit InBootloader(std::uint8_t port) {
  return {port, "/dev/pts/" + std::to_string(port), std::nullopt,
          {discovery::ProbeAnswer::Kind::PingResponse, {}}, std::nullopt};
}

TSurvey Search() {
  TSurvey survey;
  survey.Found = {Running(7, "317000007"), Running(8, "317000008"), InBootloader(9)};
  return survey;
}

std::vector<int> PortsOf(const std::vector<TFoundUnit>& units) {
  std::vector<int> ports;
  for (const TFoundUnit& unit : units) ports.push_back(unit.Port);
  return ports;
}

TEST(UnitChoice, WithoutNamesTheFirstUnitIsTakenAndTheOthersAreSaidToBeSkipped) {
  const TChoice choice = ChooseUnits(Search(), {});
  EXPECT_EQ(PortsOf(choice.Chosen), (std::vector<int>{7}));
  ASSERT_EQ(choice.Passed.size(), 2u);
  EXPECT_EQ(choice.Passed[0].Reason, TSkippedPort::TReason::NotChosen);
  EXPECT_EQ(choice.Passed[0].Message,
            "COM8 317000008: skipped: only the first unit found is taken without --all, --port or "
            "--serial.");
  EXPECT_TRUE(choice.Missing.empty());
}

TEST(UnitChoice, EveryUnitIsTakenWithAll) {
  TChoiceRules rules;
  rules.Every = true;
  EXPECT_EQ(PortsOf(ChooseUnits(Search(), rules).Chosen), (std::vector<int>{7, 8, 9}));
}

TEST(UnitChoice, SerialNumbersAndPortsNameUnitsTogether) {
  TChoiceRules rules;
  rules.SerialNumbers = {"317000008", "317000099"};
  rules.Ports = {9, 12};
  const TChoice choice = ChooseUnits(Search(), rules);
  EXPECT_EQ(PortsOf(choice.Chosen), (std::vector<int>{8, 9}));
  ASSERT_EQ(choice.Passed.size(), 1u);
  EXPECT_EQ(choice.Passed[0].Port, 7);
  ASSERT_EQ(choice.Missing.size(), 2u);
  EXPECT_EQ(choice.Missing[0].Port, std::optional<std::uint8_t>(12));
  EXPECT_EQ(choice.Missing[0].Reason, "no unit answered on COM12.");
  EXPECT_EQ(choice.Missing[1].SerialNumber, std::optional<String>("317000099"));
  EXPECT_EQ(choice.Missing[1].Reason, "no unit with serial number 317000099 answered.");
}

TEST(UnitChoice, AUnitInItsBootloaderCannotBeNamedByASerialNumber) {
  TChoiceRules rules;
  rules.SerialNumbers = {"317000007"};
  const TChoice choice = ChooseUnits(Search(), rules);
  EXPECT_EQ(PortsOf(choice.Chosen), (std::vector<int>{7}));
  ASSERT_EQ(choice.Passed.size(), 2u);
  EXPECT_EQ(choice.Passed[1].Reason, TSkippedPort::TReason::NoSerialNumber);
  EXPECT_EQ(choice.Passed[1].Message,
            "COM9: skipped: it is in its bootloader and gives no serial number to choose it by; "
            "name its port (--port=COM9) to take it.");
}

}  // namespace
