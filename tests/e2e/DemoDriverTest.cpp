// The demo's window that presses its own buttons: a whole upgrade of the simulator, and the
// end of the program where it cannot go on.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/vcl/Forms.h"
#include "tests/e2e/DemoDriver.h"
#include "tests/e2e/E2eFixture.h"

namespace e2e {
namespace {

class DemoDriver : public EndToEnd {
 protected:
  // Runs the driver until it has ended the program.
  void Drive() {
    driver_ = std::make_unique<TDemoDriver>(run->Form(), log_);
    ASSERT_TRUE(run->RunUntil([this] { return driver_->Ended(); }, 120s)) << log_.str();
    EXPECT_TRUE(Application->Terminated);
  }

  std::size_t LogPosition(const std::string& text) const { return log_.str().find(text); }

  std::ostringstream log_;
  std::unique_ptr<TDemoDriver> driver_;
};

TEST_F(DemoDriver, PressesStartYesAndFinishThenEndsTheProgram) {
  Start(Settings(4096));
  Drive();
  EXPECT_TRUE(driver_->Upgraded());
  EXPECT_TRUE(run->SawFinish());
  EXPECT_EQ(run->Form().PageIndex, 0) << "Finish was not pressed";
  const std::size_t start = LogPosition("pressing Start");
  const std::size_t yes = LogPosition("pressing Yes: the unit has 1.0.0, the package 1.1.0\n");
  const std::size_t finish = LogPosition("pressing Finish");
  ASSERT_NE(finish, std::string::npos) << log_.str();
  EXPECT_LT(start, yes) << log_.str();
  EXPECT_LT(yes, finish) << log_.str();
  // One line for each press, whatever line ends the captions keep.
  EXPECT_EQ(log_.str().find_first_of("\r"), std::string::npos) << log_.str();
  EXPECT_EQ(LogPosition("\n\n"), std::string::npos) << log_.str();
  const sim::Verdict& verdict = run->StopSimulator();
  EXPECT_EQ(verdict.match, true);
  EXPECT_EQ(verdict.upgrades, 1U);
}

TEST_F(DemoDriver, EndsTheProgramWhenTheSearchFindsNoUnit) {
  Start(Settings(1024, {"--model=Q-999"}));
  Drive();
  EXPECT_FALSE(driver_->Upgraded());
  EXPECT_NE(LogPosition("closing the window: the search found no unit"), std::string::npos)
      << log_.str();
  EXPECT_EQ(LogPosition("pressing Yes"), std::string::npos) << log_.str();
}

}  // namespace
}  // namespace e2e
