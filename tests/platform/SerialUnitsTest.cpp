// The pure parts of the serial ports: time-out rules, marked input, the input queue, the names
// and contents of UUCP lock files.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/posix/ByteQueue.h"
#include "platform/win32/posix/MarkedInput.h"
#include "platform/win32/posix/ReadPlan.h"
#include "platform/win32/posix/UucpLock.h"

namespace {

using win32::posix::ByteQueue;
using win32::posix::MarkedInputDecoder;
using win32::posix::PlanRead;
using win32::posix::ReadPlan;
using win32::posix::ReceivedByte;

// Checks the helper functions behind the serial ports with fixed inputs, without opening a port.
// In the table-driven tests a struct holds one row's input and expected result, a TestWithParam
// fixture binds that struct, a TEST_P makes the call, and the instantiation supplies the rows and
// derives each test name from the row. The queue, the write time-out and the lock file's content
// are checked by plain tests. Decoders and queues are built inside the test that uses them, so no
// state passes between tests.
struct PlanCase {
  const char* name;
  COMMTIMEOUTS timeouts;
  DWORD count;
  bool atOnce;
  bool ifAny;
  bool oneByte;
  // An empty optional means the read has no total limit. That differs from a limit of 0 ms, and
  // the comparison keeps the two apart.
  std::optional<std::uint64_t> total;
  std::optional<std::uint64_t> interval;
};

class ReadPlanRules : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ReadPlanRules, FollowTheWindowsDriver) {
  const PlanCase& c = GetParam();
  ReadPlan plan = PlanRead(c.timeouts, c.count);
  EXPECT_EQ(plan.returnAtOnce, c.atOnce);
  EXPECT_EQ(plan.returnIfAny, c.ifAny);
  EXPECT_EQ(plan.oneByteWhenEmpty, c.oneByte);
  EXPECT_EQ(plan.totalMs, c.total);
  EXPECT_EQ(plan.intervalMs, c.interval);
}

// Each total is multiplier * count + constant: Probe gives 3 * 300 + 2 = 902. An interval of
// MAXDWORD is a switch, not a gap in milliseconds, so those rows expect no interval. The huge row
// needs 64-bit arithmetic: (2^32 - 1) * (2^32 - 1) + (2^32 - 1) still fits, while 32 bits would
// wrap.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadPlanRules,
    ::testing::Values(
        PlanCase{"Probe", {100, 3, 2, 30, 50}, 300, false, false, false, 902, 100},
        PlanCase{"UpgradePort", {MAXDWORD, 0, 1000, 0, 0}, 64, false, true, false, 1000, {}},
        PlanCase{"ReturnAtOnce", {MAXDWORD, 0, 0, 0, 0}, 10, true, false, false, {}, {}},
        PlanCase{"FirstByte", {MAXDWORD, MAXDWORD, 500, 0, 0}, 10, false, true, true, 500, {}},
        PlanCase{"MaxConstantWaitsForAll", {MAXDWORD, 5, MAXDWORD, 0, 0}, 10, false, false, false,
                 {}, {}},
        PlanCase{"ZerosWaitForAll", {0, 0, 0, 0, 0}, 10, false, false, false, {}, {}},
        PlanCase{"IntervalOnly", {20, 0, 0, 0, 0}, 10, false, false, false, {}, 20},
        PlanCase{"HugeTotalDoesNotOverflow", {0, MAXDWORD, MAXDWORD, 0, 0}, MAXDWORD, false,
                 false, false, std::uint64_t{MAXDWORD} * MAXDWORD + MAXDWORD, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteTotal, IsMultiplierTimesCountPlusConstant) {
  // The write fields are the last two: 30 * 15 + 50 = 500. With both at zero the result is empty,
  // meaning no limit, and not a limit of 0 ms.
  EXPECT_EQ(win32::posix::WriteTotalMs({0, 0, 0, 30, 50}, 15), 500u);
  EXPECT_EQ(win32::posix::WriteTotalMs({0, 0, 0, 0, 0}, 15), std::nullopt);
}

struct MarkCase {
  const char* name;
  std::vector<std::uint8_t> raw;
  std::vector<std::pair<std::uint8_t, ReceivedByte::Kind>> decoded;
};

class MarkedInput : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkedInput, DecodesWholeAndSplitAtEveryPoint) {
  const MarkCase& c = GetParam();
  // Serial input can arrive cut anywhere, so the decoder must remember a half-read mark between
  // calls. For LineError, split 1 feeds FF alone and then 00 41 42, yet the result must equal that
  // of the whole input. Splits 0 and size() also cover an empty first or second piece.
  for (std::size_t split = 0; split <= c.raw.size(); ++split) {
    MarkedInputDecoder decoder;
    std::vector<ReceivedByte> out;
    decoder.Feed(c.raw.data(), split, out);
    decoder.Feed(c.raw.data() + split, c.raw.size() - split, out);
    // Must stop the test on a mismatch, since the loop below indexes the expected items by the
    // position in out.
    ASSERT_EQ(out.size(), c.decoded.size()) << "split at " << split;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].value, c.decoded[i].first) << "item " << i << ", split at " << split;
      EXPECT_EQ(out[i].kind, c.decoded[i].second) << "item " << i << ", split at " << split;
    }
  }
}

constexpr auto kData = ReceivedByte::Kind::kData;
constexpr auto kError = ReceivedByte::Kind::kLineError;
constexpr auto kBreak = ReceivedByte::Kind::kBreak;

// FF opens a mark: FF FF is one data byte FF, FF 00 x is byte x received with a line error, and FF
// 00 00 is a break. An FF followed by anything else stands for itself, so FF 33 gives two data
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkedInput,
    ::testing::Values(
        MarkCase{"Plain", {0x5A, 0xA6, 0x00}, {{0x5A, kData}, {0xA6, kData}, {0x00, kData}}},
        MarkCase{"EscapedFF", {0x01, 0xFF, 0xFF, 0x02}, {{0x01, kData}, {0xFF, kData}, {0x02, kData}}},
        MarkCase{"LineError", {0xFF, 0x00, 0x41, 0x42}, {{0x41, kError}, {0x42, kData}}},
        MarkCase{"Break", {0x10, 0xFF, 0x00, 0x00, 0x11}, {{0x10, kData}, {0, kBreak}, {0x11, kData}}},
        MarkCase{"LoneFFKept", {0xFF, 0x33}, {{0xFF, kData}, {0x33, kData}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ByteQueue, KeepsOrderAcrossWrapAndRespectsLimit) {
  ByteQueue queue(300);
  std::vector<std::uint8_t> in(300);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(queue.Push(in.data(), 200), 200u);
  std::vector<std::uint8_t> out(300);
  EXPECT_EQ(queue.Pop(out.data(), 150), 150u);
  // 200 pushed less 150 popped leaves 50, so these 100 bytes fit and bring the queue to 150.
  EXPECT_EQ(queue.Push(in.data() + 200, 100), 100u);
  EXPECT_EQ(queue.Push(in.data(), 300), 150u);  // 150 + 150 fill the limit of 300
  EXPECT_EQ(queue.room(), 0u);
  EXPECT_EQ(queue.Pop(out.data(), 150), 150u);
  // The oldest bytes come out first: in[150] to in[199] from the first push, then in[200] to
  // in[299] from the second.
  for (std::size_t i = 0; i < 150; ++i) EXPECT_EQ(out[i], in[150 + i]) << i;
}

TEST(ByteQueue, LoweredLimitKeepsQueuedBytes) {
  ByteQueue queue(100);
  std::uint8_t bytes[50] = {};
  queue.Push(bytes, 50);
  queue.SetLimit(10);
  EXPECT_EQ(queue.size(), 50u);
  // With 50 bytes queued under a limit of 10, room must stop at 0; an unsigned 10 - 50 would wrap
  // to a huge value and let Push accept more.
  EXPECT_EQ(queue.room(), 0u);
  EXPECT_EQ(queue.Push(bytes, 1), 0u);
}

struct LockNameCase {
  const char* device;
  const char* lockFile;
};

class LockFileNames : public ::testing::TestWithParam<LockNameCase> {};

TEST_P(LockFileNames, AreTheDevicesPlaceBelowDev) {
  EXPECT_EQ(win32::posix::LockFileName(GetParam().device), GetParam().lockFile);
}

// The name is what follows "/dev/", even when that directory lies deeper in the path, and a slash
// left in it becomes an underscore, so pts/3 gives pts_3. The test name drops the five characters
// of "LCK..", because gtest names can't contain dots.
INSTANTIATE_TEST_SUITE_P(
    Devices, LockFileNames,
    ::testing::Values(LockNameCase{"/dev/ttyUSB0", "LCK..ttyUSB0"},
                      LockNameCase{"/dev/ttyACM12", "LCK..ttyACM12"},
                      LockNameCase{"/dev/pts/3", "LCK..pts_3"},
                      LockNameCase{"/tmp/kit-sysfs/dev/ttyUSB1", "LCK..ttyUSB1"}),
    [](const auto& info) { return std::string(info.param.lockFile).substr(5); });

TEST(LockFileContent, IsTheHdbFormat) {
  // The number is right-aligned with blanks to ten characters, then a newline: six blanks before
  // 1230, none before the ten digits of 2147483647.
  EXPECT_EQ(win32::posix::LockFileContent(1230), "      1230\n");
  EXPECT_EQ(win32::posix::LockFileContent(2147483647), "2147483647\n");
}

struct OwnerCase {
  const char* name;
  std::string content;
  std::optional<pid_t> owner;
};

class LockFileOwners : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(LockFileOwners, AreReadFromDecimalDigitsOnly) {
  EXPECT_EQ(win32::posix::LockFileOwner(GetParam().content), GetParam().owner);
}

// Blanks before the number and a missing newline are accepted; any other text, zero, a sign or a
// number too large for pid_t gives no owner. The Binary row passes its length of 4, because a
// string built from the bare literal would end at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Contents, LockFileOwners,
    ::testing::Values(OwnerCase{"Hdb", "      1230\n", 1230},
                      OwnerCase{"NoBlanksNoNewline", "77", 77},
                      OwnerCase{"Empty", "", std::nullopt},
                      OwnerCase{"Blank", "   \n", std::nullopt},
                      OwnerCase{"Binary", std::string("\xCE\x04\x00\x00", 4), std::nullopt},
                      OwnerCase{"Text", "in use\n", std::nullopt},
                      OwnerCase{"TrailingText", "1230 minicom\n", std::nullopt},
                      OwnerCase{"Zero", "0\n", std::nullopt},
                      OwnerCase{"Negative", "-5\n", std::nullopt},
                      OwnerCase{"TooLarge", "99999999999\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
