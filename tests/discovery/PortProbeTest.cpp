// The probe's conversation on real pseudo-terminals: what it writes, what it accepts, how long a
// silent port keeps it, and the line it sets up.
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/NmeaSentence.h"
#include "discovery/PortProbe.h"
#include "platform/win32/posix/LineSettings.h"
#include "tests/discovery/ScriptedUnit.h"

namespace {

using discovery::ProbeAnswer;
using discovery::ProbeSerialPort;
using kit_test::kPing;
using kit_test::kPingResponse;
using kit_test::ScriptedUnit;
using kit_test::UnitScript;
using kit_test::VerReply;
using Clock = std::chrono::steady_clock;

constexpr DWORD kPort = 5;
const std::string kQuery(discovery::kVersionQuery);

TEST(PortProbe, ABootloaderAnswersThePingAndHearsNoQuery) {
  ScriptedUnit unit(kPort, {kPingResponse, VerReply("1.0")});
  auto answer = ProbeSerialPort(kPort);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, ProbeAnswer::Kind::PingResponse);
  EXPECT_EQ(unit.Received(), kPing);
}

TEST(PortProbe, AnApplicationAnswersTheQueryAfterThePing) {
  ScriptedUnit unit(kPort, {"", VerReply("2.3.4")});
  auto answer = ProbeSerialPort(kPort);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, ProbeAnswer::Kind::VerReply);
  EXPECT_EQ(answer->verReplyLine, VerReply("2.3.4"));
  EXPECT_EQ(unit.Received(), kPing + kQuery);
}

struct ReplyCase {
  const char* what;
  std::string onPing;
  std::string onQuery;
  bool accepted;
  std::string line;  // the reply line handed on, when accepted
};

class ProbeReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ProbeReplies, AreAcceptedOrNot) {
  const ReplyCase& c = GetParam();
  ScriptedUnit unit(kPort, {c.onPing, c.onQuery});
  auto answer = ProbeSerialPort(kPort);
  ASSERT_EQ(answer.has_value(), c.accepted);
  if (c.accepted) {
    EXPECT_EQ(answer->verReplyLine, c.line);
  }
}

const std::string kLongReply = "$AIVER,,,,Q-317,KORVEL,,,,1.2," + std::string(90, 'x') + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeReplies,
    ::testing::Values(
        ReplyCase{"another model", "", "$AIVER,,,,Q-316,KORVEL,,,,1.0,,*00\r\n", false, ""},
        ReplyCase{"model only in a later sentence", "",
                  "$AIVER,,,,X,,,,,1.0,,*00\r\n$AIALR,Q-317*00\r\n", true,
                  "$AIVER,,,,X,,,,,1.0,,*00\r\n"},
        ReplyCase{"model before the reply only", "", "$AITXT,Q-317*00\r\n$AIVER,,,,,,,,,1.0\r\n",
                  false, ""},
        ReplyCase{"reply after a zero byte", "", std::string("\0", 1) + VerReply("1.0"), false, ""},
        ReplyCase{"reply line longer than 100", "", kLongReply, true, kLongReply.substr(0, 100)},
        ReplyCase{"ping response split by a byte", std::string("\x5A\x00\xA7", 3), VerReply("3.0"), true,
                  VerReply("3.0")},
        ReplyCase{"ping response at the end of other bytes", "$GPGGA,,*00\r\n\x5A\xA7", "", true,
                  ""},
        ReplyCase{"no reply to the query", "", "", false, ""}),
    [](const auto& info) { return kit_test::CaseName(info.index, info.param.what); });

// A unit that keeps talking: the ping read brings its sentences (no ping response among them),
// and the VER reply counts only when "$AIVER," and the model lie inside the 300 bytes of the
// second read.
struct TalkCase {
  bool chatter;       // other sentences all the time, every 40 ms
  std::size_t before; // bytes of other sentences that the answer to the query begins with
  bool accepted;
};

class TalkingUnit : public ::testing::TestWithParam<TalkCase> {};

TEST_P(TalkingUnit, IsAcceptedOnlyWhenTheReplyLiesInsideTheSecondRead) {
  const TalkCase& c = GetParam();
  const std::string sentence = "!AIVDO,1,1,,A,B52K>;h00Fc>jpUlNV@ikwpUoP06,0*6B\r\n";
  std::string others;
  while (others.size() < c.before) others += sentence;
  others.resize(c.before);
  UnitScript script{"", others + VerReply("4.5")};
  if (c.chatter) {
    script.chatter = sentence;
    script.chatterEvery = std::chrono::milliseconds(40);
  }
  ScriptedUnit unit(kPort, script);
  auto answer = ProbeSerialPort(kPort);
  EXPECT_EQ(answer.has_value(), c.accepted);
  EXPECT_NE(unit.Received().find(kPing + kQuery), std::string::npos);
}

// "$AIVER,,,,Q-317" is 15 bytes: behind 285 others it ends the read's 300 bytes exactly.
INSTANTIATE_TEST_SUITE_P(Cases, TalkingUnit,
                         ::testing::Values(TalkCase{true, 0, true}, TalkCase{true, 300, false},
                                           TalkCase{false, 285, true}, TalkCase{false, 286, false}),
                         [](const auto& info) {
                           return std::string(info.param.chatter ? "Chatter" : "Quiet") +
                                  std::to_string(info.param.before) + "BytesBefore";
                         });

TEST(PortProbe, ASilentPortIsRefusedWithinTheBound) {
  ScriptedUnit unit(kPort, {});
  const auto start = Clock::now();
  EXPECT_FALSE(ProbeSerialPort(kPort));
  const auto took = Clock::now() - start;
  // Two reads that run to their total time-out of 902 ms each. The upper bound is the probe's
  // 2.4 s for a silent port with room for a loaded machine; the read time-outs themselves are
  // pinned by the ReplyTiming cases.
  EXPECT_GT(took, std::chrono::milliseconds(1700));
  EXPECT_LT(took, std::chrono::milliseconds(3500));
  EXPECT_EQ(unit.Received(), kPing + kQuery);
}

// When the probe's second read ends: 100 ms after a byte when no other follows, and 902 ms
// after it began when the reply is late. The unit answers the ping with a stray byte, so the
// first read ends early, and answers the query with bursts that it sends after set pauses.
struct TimingCase {
  const char* what;
  std::vector<kit_test::Burst> reply;
  bool accepted;
  // How much longer than planned the unit may pause before a burst for the run to show what it
  // is meant to; none when longer pauses cannot change the outcome.
  std::optional<std::chrono::milliseconds> slack;
};

void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.what; }

class ReplyTiming : public ::testing::TestWithParam<TimingCase> {};

bool KeptToTheScript(const TimingCase& c, const std::vector<std::chrono::milliseconds>& pauses) {
  if (!c.slack) return true;
  if (pauses.size() != c.reply.size()) return false;
  for (std::size_t i = 0; i < pauses.size(); ++i) {
    if (pauses[i] > c.reply[i].after + *c.slack) return false;
  }
  return true;
}

TEST_P(ReplyTiming, DecidesWhatTheProbeSees) {
  const TimingCase& c = GetParam();
  UnitScript script{"?", ""};
  script.queryBursts = c.reply;
  // A machine too busy to let the unit keep a short pause gets the run again, a few times.
  for (int attempt = 1;; ++attempt) {
    ScriptedUnit unit(kPort, script);
    const auto answer = ProbeSerialPort(kPort);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (c.slack && unit.BurstPauses().size() < c.reply.size() && Clock::now() < deadline) {
      usleep(10000);
    }
    if (KeptToTheScript(c, unit.BurstPauses())) {
      EXPECT_EQ(answer.has_value(), c.accepted);
      EXPECT_EQ(unit.Received(), kPing + kQuery);
      return;
    }
    ASSERT_LT(attempt, 3) << "the unit could not keep to its pauses on this machine";
  }
}

const std::string kReplyHead = "$AIVER,,,,Q-";
const std::string kReplyTail = "317,KORVEL,,,,1.0,,*00\r\n";
using namespace std::chrono_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyTiming,
    ::testing::Values(
        TimingCase{"reply in two bursts 20 ms apart", {{0ms, kReplyHead}, {20ms, kReplyTail}},
                   true, 60ms},
        TimingCase{"reply in two bursts 500 ms apart", {{0ms, kReplyHead}, {500ms, kReplyTail}},
                   false, std::nullopt},
        TimingCase{"reply 600 ms after the query", {{600ms, VerReply("1.0")}}, true, 200ms},
        TimingCase{"reply 1300 ms after the query", {{1300ms, VerReply("1.0")}}, false,
                   std::nullopt}),
    [](const auto& info) { return kit_test::CaseName(info.index, info.param.what); });

// A line that takes no byte: each write ends at its total time-out, 30 ms a byte plus 50 ms
// (110 ms for the ping, 500 ms for the query), each read at 902 ms.
TEST(PortProbe, ALineThatTakesNoByteEndsBothWritesAtTheirTimeOuts) {
  kit_test::UnitThatTakesNothing unit(kPort);
  const auto start = Clock::now();
  const bool found = unit.ReturnsWithin(std::chrono::seconds(15),
                                        [] { return ProbeSerialPort(kPort).has_value(); });
  EXPECT_FALSE(found);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(110 + 902 + 500 + 902));
}

TEST(PortProbe, APortThatDoesNotExistIsRefusedAtOnce) {
  const auto start = Clock::now();
  EXPECT_FALSE(ProbeSerialPort(kPort));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

TEST(PortProbe, APortHeldByAnotherProgramIsRefusedUntouched) {
  ScriptedUnit unit(kPort, {kPingResponse, ""});
  kit_test::OtherProgramHolding other(unit.path());
  EXPECT_FALSE(ProbeSerialPort(kPort));
  EXPECT_EQ(unit.Received(), "");
}

TEST(PortProbe, SetsTheLineTo115200EightBitsNoParityOneStopBitAndPutsBackWhatItFound) {
  ScriptedUnit unit(kPort, {kPingResponse, ""});
  termios before{};
  ASSERT_EQ(tcgetattr(unit.slave(), &before), 0);
  // A terminal as a person uses it: echo and lines, two stop bits and parity, at 9600 baud.
  before.c_lflag |= ECHO | ICANON;
  before.c_oflag |= OPOST;
  before.c_cflag |= PARENB | CSTOPB;
  ASSERT_EQ(tcsetattr(unit.slave(), TCSANOW, &before), 0);
  ASSERT_TRUE(win32::posix::SetLineSpeed(unit.slave(), 9600));
  ASSERT_EQ(tcgetattr(unit.slave(), &before), 0);

  ASSERT_TRUE(ProbeSerialPort(kPort));
  const auto during = unit.LineAtPing();
  ASSERT_TRUE(during);
  EXPECT_EQ(during->speed, 115200u);
  EXPECT_EQ(during->settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(during->settings.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(during->settings.c_lflag & (ECHO | ICANON), 0u);

  termios after{};
  ASSERT_EQ(tcgetattr(unit.slave(), &after), 0);
  EXPECT_EQ(win32::posix::LineSpeed(unit.slave()), 9600u);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST(SendBytesToPort, WritesTheBytesAndReadsNothing) {
  ScriptedUnit unit(kPort, {kPingResponse, ""});
  const std::string sentence = discovery::BootloaderEntrySentence();
  ASSERT_TRUE(discovery::SendBytesToPort(
      kPort, {reinterpret_cast<const std::uint8_t*>(sentence.data()), sentence.size()}));
  const auto until = Clock::now() + std::chrono::seconds(1);
  while (unit.Received().size() < sentence.size() && Clock::now() < until) usleep(1000);
  EXPECT_EQ(unit.Received(), sentence);
  EXPECT_FALSE(discovery::SendBytesToPort(kPort + 1, {}));
}

// The entry sentence's 28 bytes get 30 ms each plus 30 ms on a line that takes none.
TEST(SendBytesToPort, AWriteTheLineCannotTakeEndsAtItsTimeOut) {
  kit_test::UnitThatTakesNothing unit(kPort);
  const std::string sentence = discovery::BootloaderEntrySentence();
  const auto start = Clock::now();
  const bool sent = unit.ReturnsWithin(std::chrono::seconds(15), [&] {
    return discovery::SendBytesToPort(
        kPort, {reinterpret_cast<const std::uint8_t*>(sentence.data()), sentence.size()});
  });
  EXPECT_FALSE(sent);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(28 * 30 + 30));
}

}  // namespace
