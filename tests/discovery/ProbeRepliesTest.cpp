#include "discovery/ProbeReplies.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A VER reply whose field 10 is `field`.
std::string Reply(const std::string& field) {
  return "$AIVER,1,1,AI,KVL,UID1,SN123,Q-317,SW2.1," + field + ",1*00\r\n";
}

struct PingCase {
  std::string name;
  Bytes received;
  bool expected;
};

void PrintTo(const PingCase& c, std::ostream* out) { *out << c.name; }

class PingScan : public ::testing::TestWithParam<PingCase> {};

TEST_P(PingScan, LooksForStartByteDirectlyFollowedByPingResponse) {
  EXPECT_EQ(discovery::HasPingResponse(GetParam().received), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PingScan,
    ::testing::Values(PingCase{"Alone", {0x5A, 0xA7}, true},
                      PingCase{"AfterNoiseAndZeros", {0x00, 0x24, 0x00, 0x5A, 0xA7, 0x00}, true},
                      PingCase{"Reversed", {0xA7, 0x5A}, false},
                      PingCase{"Separated", {0x5A, 0x00, 0xA7}, false},
                      PingCase{"StartByteLast", {0x01, 0x5A}, false},
                      PingCase{"OtherType", {0x5A, 0xA1, 0x5A, 0xA4}, false},
                      PingCase{"Nothing", {}, false}),
    [](const auto& info) { return info.param.name; });

struct ReplyCase {
  std::string name;
  Bytes received;
  std::optional<std::string> line;
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class VerReplySearch : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(VerReplySearch, FindsTheReplyOfAQ317) {
  EXPECT_EQ(discovery::FindVerReply(GetParam().received), GetParam().line);
}

const std::string kReply = Reply("HW1.0");

INSTANTIATE_TEST_SUITE_P(
    Cases, VerReplySearch,
    ::testing::Values(
        ReplyCase{"Plain", AsBytes(kReply), kReply},
        ReplyCase{"BehindOtherSentences", AsBytes("$AIALR,x*00\r\n" + kReply), kReply},
        ReplyCase{"LineEndsAtFirstLf", AsBytes(kReply + "$AIVDO,abc*00\r\n"), kReply},
        ReplyCase{"ModelInALaterSentence",
                  AsBytes("$AIVER,1,1,AI,KVL\r\n$PKVL,Q-317*00\r\n"),
                  "$AIVER,1,1,AI,KVL\r\n"},
        ReplyCase{"ModelOnlyBeforeTheReply", AsBytes("Q-317\r\n$AIVER,1,1,AI,KVL\r\n"),
                  std::nullopt},
        ReplyCase{"OtherModel", AsBytes("$AIVER,1,1,AI,KVL,U,S,Q-318,1,2,3*00\r\n"),
                  std::nullopt},
        ReplyCase{"NoReply", AsBytes("$AIALR,Q-317*00\r\n"), std::nullopt},
        ReplyCase{"ZeroByteBeforeTheReply", AsBytes(std::string("x\0", 2) + kReply),
                  std::nullopt},
        ReplyCase{"ZeroByteBeforeTheModel",
                  AsBytes(std::string("$AIVER,1,\0Q-317\r\n", 17)), std::nullopt},
        ReplyCase{"NoLineEnd", AsBytes("$AIVER,Q-317"), "$AIVER,Q-317"},
        ReplyCase{"LongLineIsCutAt100", AsBytes("$AIVER,Q-317," + std::string(200, 'x')),
                  "$AIVER,Q-317," + std::string(87, 'x')}),
    [](const auto& info) { return info.param.name; });

TEST(AnyVerReply, IsTheReplyWhateverModelItNames) {
  const std::string other = "$AIVER,1,1,AI,KVL,U,S,Q-318,1,2,3*00\r\n";
  EXPECT_EQ(discovery::FindAnyVerReply(AsBytes("$AIALR,x*00\r\n" + other + kReply)), other);
  EXPECT_EQ(discovery::FindAnyVerReply(AsBytes("$AIALR,Q-317*00\r\n")), std::nullopt);
  EXPECT_EQ(discovery::FindAnyVerReply(AsBytes(std::string("x\0", 2) + other)), std::nullopt);
}

struct VersionCase {
  std::string name;
  std::string line;
  std::optional<std::string> version;
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }

class VersionField : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionField, IsFieldTenCutTo19Characters) {
  discovery::FieldSplitter splitter;
  EXPECT_EQ(discovery::VersionFromVerReply(GetParam().line, splitter), GetParam().version);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionField,
    ::testing::Values(
        VersionCase{"Plain", Reply("HW1.0"), "HW1.0"},
        VersionCase{"NineCommas", "$AIVER,1,1,AI,KVL,UID1,SN123,Q-317,SW2.1,HW1.0\r\n",
                    std::nullopt},
        VersionCase{"TwentyFiveCharacters", Reply("ABCDEFGHIJKLMNOPQRSTUVWXY"),
                    "ABCDEFGHIJKLMNOPQRS"},
        VersionCase{"LeadingBlanks", Reply("   V7.2"), "V7.2"},
        VersionCase{"LeadingBlanksThenLong", Reply("   ABCDEFGHIJKLMNOPQRSTU"),
                    "ABCDEFGHIJKLMNOPQRS"},
        VersionCase{"BlanksOnly", Reply("   "), "   "},
        VersionCase{"Empty", Reply(""), ""},
        VersionCase{"ZeroByteEndsTheLine",
                    "$AIVER,1,1,AI," + std::string(1, '\0') + ",,,,,,,,,,", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(VersionField, OnlyTheFirst100CharactersOfALongLineAreParsed) {
  // The ninth and tenth commas lie beyond the first 100 characters.
  const std::string with_model = "$AIVER,1,1,AI,KVL,UID1,SN,Q-317," + std::string(70, 'S') +
                                 ",HW1.0,1*00\r\n";
  const auto cut = discovery::FindVerReply(Bytes(with_model.begin(), with_model.end()));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->size(), 100u);
  discovery::FieldSplitter splitter;
  EXPECT_EQ(discovery::VersionFromVerReply(*cut, splitter), std::nullopt);
  EXPECT_EQ(discovery::VersionFromVerReply(with_model, splitter), "HW1.0");
}

}  // namespace
