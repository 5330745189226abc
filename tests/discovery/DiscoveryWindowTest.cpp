// The window's discovery operations on scripted units behind pseudo-terminals: what a probe
// records, the version labels, the search's order and progress, and SendToDevice.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/NmeaSentence.h"
#include "tests/discovery/DiscoveryWindow.h"
#include "tests/discovery/ScriptedUnit.h"

namespace {

using kit_test::DiscoveryWindow;
using kit_test::kPackageVersion;
using kit_test::kPing;
using kit_test::kPingResponse;
using kit_test::ScriptedUnit;
using kit_test::VerReply;
using Clock = std::chrono::steady_clock;

const std::string kQuery(discovery::kVersionQuery);
// A unit that answers anything with one stray byte: refused about 0.2 s after being asked.
const kit_test::UnitScript kRefusesQuickly("?", "?");

// ---- ProbePort ----

class Probe : public DiscoveryWindow {};

TEST_F(Probe, ABootloaderShowsBootloaderAndThePackageVersion) {
  ScriptedUnit unit(5, {kPingResponse, VerReply("1.0")});
  form->LabelFrmVerNew1->Caption = "";
  form->LabelFrmVerNew3->Caption = "";
  EXPECT_EQ(form->ProbePort(5), 0);
  EXPECT_TRUE(form->DeviceFound);
  EXPECT_EQ(form->DevicePort, 5);
  EXPECT_EQ(form->Process.DeviceMode, DeviceMode::Bootloader);
  EXPECT_EQ(String(form->LabelFrmVerOriginal1->Caption), "Bootloader");
  EXPECT_EQ(String(form->LabelFrmVerOriginal3->Caption), "Bootloader");
  // The package's version as the index gives it, line end included.
  EXPECT_EQ(String(form->LabelFrmVerNew1->Caption), String(kPackageVersion) + "\n");
  EXPECT_EQ(String(form->LabelFrmVerNew3->Caption), String(kPackageVersion) + "\n");
  EXPECT_EQ(unit.Received(), kPing);
}

struct VersionCase {
  const char* what;
  std::string reply;
  std::string shown;  // in both labels of the unit's version
};

class ApplicationVersion : public DiscoveryWindow,
                           public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ApplicationVersion, IsShownFromFieldTen) {
  ScriptedUnit unit(6, {"", GetParam().reply});
  form->LabelFrmVerNew1->Caption = "package";
  EXPECT_EQ(form->ProbePort(6), 0);
  EXPECT_TRUE(form->DeviceFound);
  EXPECT_EQ(form->DevicePort, 6);
  EXPECT_EQ(form->Process.DeviceMode, DeviceMode::Application);
  EXPECT_EQ(String(form->LabelFrmVerOriginal1->Caption), GetParam().shown);
  EXPECT_EQ(String(form->LabelFrmVerOriginal3->Caption), GetParam().shown);
  EXPECT_EQ(String(form->LabelFrmVerNew1->Caption), "package");  // set again only by a ping
  EXPECT_EQ(unit.Received(), kPing + kQuery);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ApplicationVersion,
    ::testing::Values(
        VersionCase{"plain", VerReply("2.3.4"), "2.3.4"},
        VersionCase{"25 characters", VerReply("ABCDEFGHIJKLMNOPQRSTUVWXY"), "ABCDEFGHIJKLMNOPQRS"},
        VersionCase{"three leading blanks", VerReply("   V7.2"), "V7.2"},
        VersionCase{"blanks only", VerReply("   "), "   "},
        VersionCase{"exactly 9 commas", "$AIVER,1,1,AI,KVL,UID1,SN123,Q-317,SW2.1,HW1.0\r\n", ""},
        VersionCase{"field 10 beyond the first 100 characters",
                    "$AIVER,1,1,AI,KVL,UID1,SN,Q-317," + std::string(70, 'S') + ",HW1.0,1*00\r\n",
                    ""}),
    [](const auto& info) { return kit_test::CaseName(info.index, info.param.what); });

TEST_F(Probe, AnotherModelIsNotAcceptedAndChangesNothing) {
  ScriptedUnit unit(6, {"", "$AIVER,,,,Q-316,KORVEL,,,,1.0,,*00\r\n"});
  EXPECT_NE(form->ProbePort(6), 0);
  EXPECT_FALSE(form->DeviceFound);
  EXPECT_EQ(form->DevicePort, 0);
  EXPECT_EQ(form->Process.DeviceMode, DeviceMode::Application);
  EXPECT_EQ(String(form->LabelFrmVerOriginal1->Caption), "");
}

TEST_F(Probe, ASilentPortIsRefusedWithinTheBound) {
  ScriptedUnit unit(6, {});
  const auto start = Clock::now();
  EXPECT_NE(form->ProbePort(6), 0);
  // The probe's 2.4 s for a silent port, with room for a loaded machine.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3500));
  EXPECT_FALSE(form->DeviceFound);
}

// ---- SearchDevice ----

class Search : public DiscoveryWindow {};

TEST_F(Search, TheLowerOfTwoAnsweringPortsWinsAndTheOtherIsNeverProbed) {
  ScriptedUnit ten(10, {kPingResponse, ""});
  ScriptedUnit three(3, {kPingResponse, ""});
  form->SearchDevice();
  EXPECT_EQ(form->DevicePort, 3);
  EXPECT_EQ(form->CandidateCount, 2);
  EXPECT_EQ(three.Received(), kPing);
  EXPECT_EQ(ten.Received(), "");
  EXPECT_EQ(ProgressShown(), (std::vector<int>{50, 100}));
}

TEST_F(Search, APortHeldByAnotherProgramIsNotProbed) {
  ScriptedUnit held(4, {kPingResponse, ""});
  ScriptedUnit free(6, {"", VerReply("3.1")});
  kit_test::OtherProgramHolding other(held.path());
  form->SearchDevice();
  EXPECT_EQ(form->DevicePort, 6);
  EXPECT_EQ(form->CandidateCount, 1);
  EXPECT_EQ(held.Received(), "");
  EXPECT_EQ(String(form->LabelFrmVerOriginal1->Caption), "3.1");
}

// The user hears which port was skipped and which program holds it, on standard error and in the
// log pane; the window keeps it for its box, for this search only.
TEST_F(Search, SaysWhichProgramHoldsAPortItSkips) {
  ScriptedUnit held(4, {kPingResponse, ""});
  std::string line;
  {
    kit_test::OtherProgramHolding other(held.path());
    line = "device search: COM4 (" + held.path() + ") is skipped: process " +
           std::to_string(other.pid()) + " (" + kit_test::CommandName(other.pid()) +
           ") holds it with an flock. Close that program and search again.";
    ::testing::internal::CaptureStderr();
    form->SearchDevice();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line + "\n");
  }
  EXPECT_EQ(form->CandidateCount, 0);
  EXPECT_EQ(form->SearchAdvice, std::vector<String>{line});
  ASSERT_GT(form->Memo1->Lines->Count, 0);
  EXPECT_EQ(form->Memo1->Lines->Strings(form->Memo1->Lines->Count - 1), line);

  form->SearchDevice();
  EXPECT_TRUE(form->SearchAdvice.empty());
  EXPECT_EQ(form->DevicePort, 4);
}

TEST_F(Search, NoPortsLeaveTheBarAtZero) {
  form->SearchDevice();
  EXPECT_EQ(form->CandidateCount, 0);
  EXPECT_EQ(form->PresentPorts.Count(), 0);
  EXPECT_EQ(int(form->ProgressBar2->Position), 0);
  EXPECT_EQ(String(form->LabelProgressPersent->Caption), "0%");
  EXPECT_TRUE(ProgressShown().empty());  // 0 was shown already
  EXPECT_FALSE(form->DeviceFound);
}

TEST_F(Search, AFailedSearchIsFollowedByACompleteNewOne) {
  {
    ScriptedUnit refusing(2, kRefusesQuickly);
    form->SearchDevice();
    EXPECT_EQ(form->CandidateCount, 0);
    EXPECT_EQ(int(form->ProgressBar2->Position), 0);
  }
  ScriptedUnit unit(8, {kPingResponse, ""});
  form->SearchDevice();
  EXPECT_EQ(form->CandidateCount, 1);
  EXPECT_EQ(form->PresentPorts.Count(), 1);
  EXPECT_EQ(form->DevicePort, 8);
  EXPECT_EQ(ProgressShown(), (std::vector<int>{100, 0, 100}));
}

struct ProgressCase {
  int candidates;
  bool lastAnswers;
  std::vector<int> shown;
};

class SearchProgress : public DiscoveryWindow, public ::testing::WithParamInterface<ProgressCase> {};

// Candidates that refuse quickly keep each case short; the time-outs themselves are fixed.
TEST_P(SearchProgress, ShowsOneFixedStepBeforeEachProbe) {
  const ProgressCase& c = GetParam();
  std::vector<std::unique_ptr<ScriptedUnit>> units;
  for (int i = 1; i <= c.candidates; ++i) {
    const bool answers = c.lastAnswers && i == c.candidates;
    units.push_back(std::make_unique<ScriptedUnit>(
        10 + i, answers ? kit_test::UnitScript(kPingResponse, "") : kRefusesQuickly));
  }
  form->SearchDevice();
  EXPECT_EQ(ProgressShown(), c.shown);
  EXPECT_EQ(form->CandidateCount, c.lastAnswers ? c.candidates : 0);
  EXPECT_EQ(form->DeviceFound, c.lastAnswers);
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, SearchProgress,
    ::testing::Values(ProgressCase{1, false, {100, 0}}, ProgressCase{2, false, {50, 100, 0}},
                      ProgressCase{3, false, {33, 66, 99, 0}},
                      ProgressCase{4, false, {25, 50, 75, 100, 0}},
                      ProgressCase{6, false, {17, 34, 51, 68, 85, 102, 0}},
                      ProgressCase{7, false, {14, 28, 42, 56, 70, 84, 98, 0}},
                      ProgressCase{8, false, {13, 26, 39, 52, 65, 78, 91, 104, 0}},
                      ProgressCase{8, true, {13, 26, 39, 52, 65, 78, 91, 104, 100}}),
    [](const auto& info) {
      return std::to_string(info.param.candidates) +
             (info.param.lastAnswers ? "CandidatesTheLastAnswers" : "CandidatesNoneAnswers");
    });

// Which units had heard from the probe when each value appeared: a step is on the screen before
// the port it stands for is probed. A unit notes what it heard before it answers, so a probe
// that has returned has been noted.
TEST_F(Search, ShowsEachStepBeforeItsPortIsProbed) {
  std::vector<std::unique_ptr<ScriptedUnit>> units;
  units.push_back(std::make_unique<ScriptedUnit>(3, kRefusesQuickly));
  units.push_back(std::make_unique<ScriptedUnit>(4, kRefusesQuickly));
  units.push_back(std::make_unique<ScriptedUnit>(5, kit_test::UnitScript(kPingResponse, "")));
  std::vector<std::vector<bool>> heardWhenShown;
  recorder->OnShown([&] {
    std::vector<bool> heard;
    for (const auto& unit : units) heard.push_back(!unit->Received().empty());
    heardWhenShown.push_back(heard);
  });
  form->SearchDevice();
  recorder->OnShown(nullptr);
  EXPECT_EQ(form->DevicePort, 5);
  EXPECT_EQ(ProgressShown(), (std::vector<int>{33, 66, 99, 100}));
  EXPECT_EQ(heardWhenShown, (std::vector<std::vector<bool>>{{false, false, false},
                                                             {true, false, false},
                                                             {true, true, false},
                                                             {true, true, true}}));
}

// ---- SendToDevice and the entry sentence ----

// The IEC 61162-1 checksum worked out here on its own: the exclusive-or of the characters
// between "$" and "*", as two upper-case hexadecimal digits.
std::string ExpectedEntrySentence() {
  const std::string body = "PKVL,C,DBG,107,1,,,,,,";
  unsigned checksum = 0;
  for (unsigned char c : body) checksum ^= c;
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", checksum);
  return "$" + body + "*" + digits + "\r\n";
}

class SendToDevice : public DiscoveryWindow {
 protected:
  static std::string Await(const ScriptedUnit& unit, std::size_t count) {
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (unit.Received().size() < count && Clock::now() < until) usleep(1000);
    return unit.Received();
  }
};

TEST_F(SendToDevice, WritesTheEntrySentenceToTheFoundPort) {
  ScriptedUnit unit(9, {});
  form->DevicePort = 9;
  const std::string sentence = discovery::BootloaderEntrySentence();
  ASSERT_EQ(sentence, ExpectedEntrySentence());
  ASSERT_EQ(sentence.size(), 28u);
  form->SendToDevice(reinterpret_cast<const std::uint8_t*>(sentence.data()), 28);
  EXPECT_EQ(Await(unit, 28), ExpectedEntrySentence());
}

TEST_F(SendToDevice, SendsNothingWithoutAPort) {
  ScriptedUnit unit(9, {});
  form->DevicePort = 0;
  const std::string sentence = discovery::BootloaderEntrySentence();
  form->SendToDevice(reinterpret_cast<const std::uint8_t*>(sentence.data()), 28);
  form->DevicePort = 12;  // not there: nothing is sent, nothing is reported
  form->SendToDevice(reinterpret_cast<const std::uint8_t*>(sentence.data()), 28);
  form->DevicePort = 9;
  form->SendToDevice(nullptr, 28);
  EXPECT_EQ(Await(unit, 1), "");
}

// Yes on a unit that runs its application: the upgrade starts with the entry sentence, and only
// then pings the bootloader on the port it opens.
TEST_F(SendToDevice, StartUpgradeSendsTheEntrySentenceOnceToAnApplication) {
  ScriptedUnit unit(9, {});
  form->DeviceFound = true;
  form->DevicePort = 9;
  form->Process.DeviceMode = DeviceMode::Application;
  form->StartUpgrade();
  EXPECT_EQ(Await(unit, 28).substr(0, 28), ExpectedEntrySentence());
  EXPECT_EQ(form->Process.DeviceMode, DeviceMode::Bootloader);
}

}  // namespace
