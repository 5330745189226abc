// The host's turnarounds and the data phase, from made-up line events.
#include <gtest/gtest.h>

#include "sim/HostTimings.h"

namespace simtest {
namespace {

using namespace std::chrono_literals;
using sim::HostTimings;
using sim::SimTime;

const SimTime kStart{1h};

// One stop-and-wait packet: the data packet read at `read`, its Ack queued and written in two
// paced bytes, the second at `ackDone`.
void dataPacket(HostTimings& timings, SimTime read, SimTime ackDone) {
  timings.inputRead(read);
  timings.dataPacketTaken(read);
  timings.outputQueued(2);
  timings.outputWritten(1, ackDone - 87us);
  timings.outputWritten(1, ackDone);
}

TEST(HostTimings, TimesFromTheAcksLastByteToTheNextDataPacket) {
  HostTimings timings;
  // Acks done every 5 ms; the host answers the i-th one after i x 100 us.
  dataPacket(timings, kStart, kStart + 4ms);
  for (int i = 1; i <= 10; ++i) {
    const SimTime previousAck = kStart + (i - 1) * 5ms + 4ms;
    dataPacket(timings, previousAck + i * 100us, kStart + i * 5ms + 4ms);
  }
  const sim::HostTimingFigures figures = timings.figures();
  EXPECT_EQ(figures.turnarounds, 10U);
  ASSERT_TRUE(figures.turnaroundMedianUs);
  EXPECT_DOUBLE_EQ(*figures.turnaroundMedianUs, 500.0);
  EXPECT_DOUBLE_EQ(*figures.turnaroundP99Us, 1000.0);
  ASSERT_TRUE(figures.dataPhaseUs);
  EXPECT_DOUBLE_EQ(*figures.dataPhaseUs, 54000.0);
}

TEST(HostTimings, OnlyTheAnswerToADataPacketStartsATurnaround) {
  HostTimings timings;
  // A command's response and the host's Ack of it: no data packet follows, nothing is timed.
  timings.outputQueued(18);
  timings.outputWritten(18, kStart);
  timings.inputRead(kStart + 100us);
  EXPECT_EQ(timings.figures().turnarounds, 0U);
  EXPECT_FALSE(timings.figures().dataPhaseUs);

  // The first data packet comes after the host's Ack of that response: the data phase begins
  // with its read, but the time since the response is no turnaround.
  timings.inputRead(kStart + 500ms);
  timings.dataPacketTaken(kStart + 500ms);
  EXPECT_EQ(timings.figures().turnarounds, 0U);

  // Its Ack and the final response go out in one write: the host's next bytes answer the
  // response, so no turnaround, but the Ack's write ends the data phase.
  timings.outputQueued(2 + 18);
  timings.outputWritten(20, kStart + 504ms);
  timings.inputRead(kStart + 504ms + 50us);
  timings.dataPacketTaken(kStart + 504ms + 50us);
  const sim::HostTimingFigures figures = timings.figures();
  EXPECT_EQ(figures.turnarounds, 0U);
  ASSERT_TRUE(figures.dataPhaseUs);
  EXPECT_DOUBLE_EQ(*figures.dataPhaseUs, 4000.0);
}

TEST(HostTimings, OutputAfterTheAckCancelsItsTurnaround) {
  HostTimings timings;
  dataPacket(timings, kStart, kStart + 4ms);
  // The unit sends something else before the host answers: the next read answers that.
  timings.outputQueued(10);
  timings.outputWritten(10, kStart + 5ms);
  timings.inputRead(kStart + 6ms);
  timings.dataPacketTaken(kStart + 6ms);
  EXPECT_EQ(timings.figures().turnarounds, 0U);
}

TEST(HostTimings, AnAckWaitingBehindOtherOutputIsTimedWhenItIsOut) {
  HostTimings timings;
  timings.outputQueued(10);  // still on its way when the data packet is taken
  timings.inputRead(kStart);
  timings.dataPacketTaken(kStart);
  timings.outputQueued(2);
  timings.outputWritten(10, kStart + 1ms);
  timings.inputRead(kStart + 1100us);  // too early to answer the Ack
  timings.outputWritten(2, kStart + 2ms);
  timings.inputRead(kStart + 2300us);
  timings.inputRead(kStart + 2400us);
  timings.dataPacketTaken(kStart + 2300us);
  const sim::HostTimingFigures figures = timings.figures();
  EXPECT_EQ(figures.turnarounds, 1U);
  EXPECT_DOUBLE_EQ(*figures.turnaroundMedianUs, 300.0);
}

}  // namespace
}  // namespace simtest
