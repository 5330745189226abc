// How a unit's firmware stands to the package's: it decides whether a unit is flashed at all.
#include "wizard/console/VersionOrder.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

struct OrderCase {
  const char* name;
  std::optional<String> unit;
  std::optional<String> package;
  TVersionState state;
};

void PrintTo(const OrderCase& order, std::ostream* out) { *out << order.name; }

class VersionOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(VersionOrder, ComparesPartByPartWithNumbersAsNumbers) {
  EXPECT_EQ(CompareVersions(GetParam().unit, GetParam().package), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionOrder,
    ::testing::Values(
        OrderCase{"Same", "1.1.0", "1.1.0", TVersionState::Current},
        OrderCase{"Older", "1.0.0", "1.1.0", TVersionState::Older},
        OrderCase{"Newer", "1.2.0", "1.1.0", TVersionState::Newer},
        OrderCase{"TenAfterNine", "1.10.0", "1.9.0", TVersionState::Newer},
        OrderCase{"LeadingZeros", "1.01.0", "1.1.0", TVersionState::Current},
        OrderCase{"ALeadingV", "V2.0.7", "2.0.7", TVersionState::Current},
        OrderCase{"LettersInAnyCase", "2.0.7b", "2.0.7B", TVersionState::Current},
        OrderCase{"BlanksAround", " 1.1.0 ", "1.1.0", TVersionState::Current},
        OrderCase{"APrefixIsOlder", "1.0", "1.0.1", TVersionState::Older},
        OrderCase{"ALongerIsNewer", "1.0.0.1", "1.0.0", TVersionState::Newer},
        OrderCase{"ALetterAfterTheNumber", "1.0a", "1.0b", TVersionState::Older},
        OrderCase{"NoUnitVersion", std::nullopt, "1.1.0", TVersionState::Unknown},
        OrderCase{"EmptyUnitVersion", "", "1.1.0", TVersionState::Unknown},
        OrderCase{"BlankUnitVersion", "   ", "1.1.0", TVersionState::Unknown},
        OrderCase{"NoPackage", "1.1.0", std::nullopt, TVersionState::Unknown}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VersionState, HasTheNamesOfTheEvents) {
  EXPECT_STREQ(VersionStateName(TVersionState::Older), "older");
  EXPECT_STREQ(VersionStateName(TVersionState::Current), "current");
  EXPECT_STREQ(VersionStateName(TVersionState::Newer), "newer");
  EXPECT_STREQ(VersionStateName(TVersionState::Unknown), "unknown");
}

}  // namespace
