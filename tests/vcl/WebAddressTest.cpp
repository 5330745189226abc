// The one rule for the web page address.
#include "platform/vcl/WebAddress.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/vcl/WebAddressCases.h"

namespace {

class WebPageAddress : public ::testing::TestWithParam<kit_test::WebAddressCase> {};

TEST_P(WebPageAddress, PassesOnlyPlainHttpAndHttpsAddressesWithAHost) {
  EXPECT_EQ(IsWebPageAddress(GetParam().address), GetParam().opens);
}

INSTANTIATE_TEST_SUITE_P(Addresses, WebPageAddress,
                         ::testing::ValuesIn(kit_test::WebAddressCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebPageAddressLength, IsAtMostItsLimit) {
  const std::string start = "https://korvel.example/";
  EXPECT_TRUE(IsWebPageAddress(start + std::string(kMaxWebPageAddressLength - start.size(), 'a')));
  EXPECT_FALSE(
      IsWebPageAddress(start + std::string(kMaxWebPageAddressLength - start.size() + 1, 'a')));
}

}  // namespace
