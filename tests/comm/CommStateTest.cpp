// The component's state, settings and port operations, on a real pseudo-terminal.
#include <termios.h>

#include <gtest/gtest.h>

#include "tests/comm/CommFixture.h"
#include "tests/comm/LineSpeedProbe.h"

namespace {

using comm_test::CommTest;
using comm_test::LineSpeedOf;
using namespace std::chrono_literals;

String ExceptionMessage(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception& error) {
    return error.Message;
  }
  return "(nothing raised)";
}

TEST(NewComm, StartsClosedWithTheInitialSettings) {
  TComm comm(nullptr);
  EXPECT_FALSE(comm.Connected);
  EXPECT_EQ(comm.DeviceName, "Com2");
  EXPECT_EQ(comm.ReadTimeout, 1000);
  EXPECT_EQ(comm.WriteTimeout, 1000);
  EXPECT_EQ(comm.ReadBufSize, 4096);
  EXPECT_EQ(comm.WriteBufSize, 2048);
  EXPECT_EQ(comm.SuspendTime, 5u);
  EXPECT_EQ(comm.MonitorEvents, kAllCommEvents);
  EXPECT_EQ(comm.BaudRate, br9600);
  EXPECT_EQ(comm.Parity, paNone);
  EXPECT_EQ(comm.StopBits, sb10);
  EXPECT_EQ(comm.DataBits, da8);
  EXPECT_TRUE(comm.Options().Empty());
  EXPECT_EQ(comm.FlowControl, fcDefault);
  EXPECT_EQ(comm.EventChars->XOnChar, 17);
  EXPECT_EQ(comm.EventChars->XOffChar, 19);
  EXPECT_EQ(comm.EventChars->ErrorChar, 0);
  EXPECT_EQ(comm.EventChars->EofChar, 0);
  EXPECT_EQ(comm.EventChars->EvtChar, 0);
  EXPECT_EQ(comm.OnBreak(), nullptr);
  EXPECT_EQ(comm.OnCts(), nullptr);
  EXPECT_EQ(comm.OnDsr(), nullptr);
  EXPECT_EQ(comm.OnError(), nullptr);
  EXPECT_EQ(comm.OnRing(), nullptr);
  EXPECT_EQ(comm.OnRlsd(), nullptr);
  EXPECT_EQ(comm.OnRxChar(), nullptr);
  EXPECT_EQ(comm.OnRxFlag(), nullptr);
  EXPECT_EQ(comm.OnTxEmpty(), nullptr);
  EXPECT_EQ(comm.OnComStatEvent(), nullptr);
}

TEST(NewComm, ClosedPortOperations) {
  TComm comm(nullptr);
  char buffer[4] = {};
  EXPECT_EQ(comm.Write("abc", 3), -1);
  EXPECT_EQ(comm.Read(buffer, 4), -1);
  EXPECT_EQ(ExceptionMessage([&] { comm.SetDTR(true); }), "Port not open (Error: -1)");
  EXPECT_EQ(ExceptionMessage([&] { comm.SetRTS(false); }), "Port not open (Error: -1)");
  comm.Close();
  EXPECT_FALSE(comm.Connected);
}

TEST(CommError, FormatsTheCodeIntoTheMessage) {
  EXPECT_EQ(ExceptionMessage([] { RaiseCommError("EscapeCommFunction failure (Error: %d)", 6); }),
            "EscapeCommFunction failure (Error: 6)");
}

TEST_F(CommTest, OpeningAMissingDeviceReturnsQuietly) {
  comm->DeviceName = "\\\\.\\COM200";
  EXPECT_NO_THROW(comm->Open());
  EXPECT_FALSE(comm->Connected);
  EXPECT_EQ(ExceptionMessage([&] { comm->SetRTS(true); }), "Port not open (Error: -1)");
}

TEST_F(CommTest, OpenedItWritesReadsAndSetsTheLines) {
  OpenPort();
  comm->SetRTS(true);
  comm->SetDTR(true);
  EXPECT_EQ(comm->Write("!AIAIQ,VER*3C\r\n", 15), 15);
  EXPECT_EQ(far.Receive(15, 1s), "!AIAIQ,VER*3C\r\n");
  far.Send("$AIVER");
  EXPECT_EQ(ReadAll(6), "$AIVER");
}

TEST_F(CommTest, ASecondOpenRaisesAndTheFirstKeepsWorking) {
  OpenPort();
  EXPECT_EQ(ExceptionMessage([&] { comm->Open(); }), "Port already assigned (open) (Error: -1)");
  EXPECT_TRUE(comm->Connected);
  EXPECT_EQ(comm->Write("ping", 4), 4);
  EXPECT_EQ(far.Receive(4, 1s), "ping");
  std::size_t seen = 0;
  comm->OnRxChar = [&](TObject*, DWORD count) { seen += ReadAll(count).size(); };
  far.Send("ack");
  EXPECT_TRUE(ServeUntil([&] { return seen == 3; }));
}

TEST_F(CommTest, ClosingReleasesThePortAndTheThreads) {
  OpenPort();
  EXPECT_GT(comm_test::ThreadCount(), threadsBeforeOpen);
  kit_test::HandleCloser refused(far.Open());
  EXPECT_EQ(refused.get(), INVALID_HANDLE_VALUE) << "the component holds the port exclusively";
  comm->Close();
  EXPECT_FALSE(comm->Connected);
  EXPECT_TRUE(comm_test::ThreadsDropTo(threadsBeforeOpen));
  kit_test::HandleCloser again(far.Open());
  EXPECT_NE(again.get(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(comm->Write("x", 1), -1);
}

TEST_F(CommTest, TheDeviceNameIsIgnoredWhileOpen) {
  kit_test::FarEnd other;
  comm_test::MappedPort otherMapping("COM8", other.path());
  OpenPort();
  comm->DeviceName = "\\\\.\\COM8";
  EXPECT_EQ(comm->DeviceName, kPortName);
  comm->Close();
  OpenPort();
  EXPECT_EQ(comm->Write("old", 3), 3);
  EXPECT_EQ(far.Receive(3, 1s), "old");
  comm->Close();
  comm->DeviceName = "\\\\.\\COM8";
  OpenPort();
  EXPECT_EQ(comm->Write("new", 3), 3);
  EXPECT_EQ(other.Receive(3, 1s), "new");
}

TEST_F(CommTest, ABaudRateChangeReachesAnOpenPortAtOnceAndAClosedOneAtTheNextOpen) {
  OpenPort();
  EXPECT_EQ(LineSpeedOf(far.slave()), 9600u);
  comm->BaudRate = br115200;
  EXPECT_EQ(LineSpeedOf(far.slave()), 115200u);
  comm->Close();
  comm->BaudRate = br57600;
  EXPECT_EQ(LineSpeedOf(far.slave()), 115200u);
  OpenPort();
  EXPECT_EQ(LineSpeedOf(far.slave()), 57600u);
}

TEST_F(CommTest, WritingXOnCharReappliesTheControlBlockEvenUnchanged) {
  OpenPort();
  termios line{};
  ASSERT_EQ(tcgetattr(far.slave(), &line), 0);
  ASSERT_EQ(line.c_cc[VSTART], 17);
  line.c_cc[VSTART] = 5;  // someone else changed the device behind the component's back
  ASSERT_EQ(tcsetattr(far.slave(), TCSANOW, &line), 0);
  comm->EventChars->XOnChar = 17;
  ASSERT_EQ(tcgetattr(far.slave(), &line), 0);
  EXPECT_EQ(line.c_cc[VSTART], 17);
}

TEST_F(CommTest, AssigningEventCharsCopiesThemWithoutTouchingThePort) {
  OpenPort();
  TCommEventChars chars(nullptr);
  chars.XOnChar = 1;  // no owner: nothing to re-apply
  chars.XOffChar = 2;
  chars.ErrorChar = 3;
  chars.EofChar = 4;
  chars.EvtChar = '\n';
  comm->EventChars->Assign(&chars);
  EXPECT_EQ(comm->EventChars->XOnChar, 1);
  EXPECT_EQ(comm->EventChars->XOffChar, 2);
  EXPECT_EQ(comm->EventChars->ErrorChar, 3);
  EXPECT_EQ(comm->EventChars->EofChar, 4);
  EXPECT_EQ(comm->EventChars->EvtChar, '\n');
  termios line{};
  ASSERT_EQ(tcgetattr(far.slave(), &line), 0);
  EXPECT_EQ(line.c_cc[VSTART], 17) << "Assign does not re-apply the control block";
  comm->EventChars->EofChar = 4;  // a write does, and takes every copied character along
  ASSERT_EQ(tcgetattr(far.slave(), &line), 0);
  EXPECT_EQ(line.c_cc[VSTART], 1);
  EXPECT_EQ(line.c_cc[VSTOP], 2);
}

TEST(EventChars, AssigningAnotherKindOfObjectRaises) {
  TCommEventChars chars(nullptr);
  TStringList lines;
  EXPECT_THROW(chars.Assign(&lines), EConvertError);
  EXPECT_EQ(chars.XOnChar, 17);
}

TEST_F(CommTest, AnUnchangedBaudRateIsNotReapplied) {
  OpenPort();
  termios line{};
  ASSERT_EQ(tcgetattr(far.slave(), &line), 0);
  line.c_cc[VSTART] = 5;
  ASSERT_EQ(tcsetattr(far.slave(), TCSANOW, &line), 0);
  comm->BaudRate = br9600;
  ASSERT_EQ(tcgetattr(far.slave(), &line), 0);
  EXPECT_EQ(line.c_cc[VSTART], 5);
}

TEST_F(CommTest, ARefusedLineSettingRaisesAndStaysStored) {
  OpenPort();
  EXPECT_EQ(ExceptionMessage([&] { comm->DataBits = da4; }),
            "Error updating DataControlBlock (Error: 87)");
  EXPECT_EQ(comm->DataBits, da4);
  EXPECT_EQ(ExceptionMessage([&] { comm->EventChars->XOffChar = 17; }),
            "Error updating DataControlBlock (Error: 87)")
      << "XON and XOFF may not be the same character";
  EXPECT_EQ(comm->EventChars->XOffChar, 17);
  EXPECT_TRUE(comm->Connected);
}

TEST_F(CommTest, ASettingTheDriverRefusesAtOpenLeavesThePortOpenWithoutEvents) {
  comm->DataBits = da4;
  EXPECT_EQ(ExceptionMessage([&] { comm->Open(); }), "Error updating DataControlBlock (Error: 87)");
  EXPECT_TRUE(comm->Connected);
  bool delivered = false;
  comm->OnComStatEvent = [&](TObject*, DWORD, COMSTAT) { delivered = true; };
  EXPECT_EQ(comm->Write("x", 1), 1);
  far.Send("y");
  headless->RunFor(100);
  EXPECT_FALSE(delivered);
  EXPECT_EQ(ReadAll(1), "y");
  comm->Close();
  EXPECT_FALSE(comm->Connected);
}

TEST_F(CommTest, ReadingNothingGivesZero) {
  OpenPort();
  far.Send("q");
  char buffer[1] = {};
  EXPECT_EQ(comm->Read(buffer, 0), 0);
  EXPECT_EQ(comm->Read(buffer, -5), 0);
  EXPECT_EQ(comm->Write("abc", -1), 0);
}

TEST_F(CommTest, AReadOfMoreThanArrivesEndsWithTheReadTimeOut) {
  OpenPort();
  std::thread peer([this] {
    std::this_thread::sleep_for(100ms);
    far.Send("abc");
  });
  const auto start = std::chrono::steady_clock::now();
  const String got = ReadAll(10);
  const auto took = kit_test::Since(start);
  peer.join();
  EXPECT_EQ(got, "abc");
  EXPECT_GE(took.count(), 900);
  EXPECT_LT(took.count(), 3000);
}

TEST_F(CommTest, ReopeningStartsANewEventThreadWithTheSettingsKept) {
  comm->BaudRate = br115200;
  comm->EventChars->EvtChar = '\n';
  comm->MonitorEvents = TCommEventTypes{evRxChar};
  OpenPort();
  comm->Close();
  EXPECT_TRUE(comm_test::ThreadsDropTo(threadsBeforeOpen));
  OpenPort();
  EXPECT_GT(comm_test::ThreadCount(), threadsBeforeOpen);
  EXPECT_EQ(LineSpeedOf(far.slave()), 115200u);
  EXPECT_EQ(comm->EventChars->EvtChar, '\n');
  EXPECT_EQ(comm->MonitorEvents, TCommEventTypes{evRxChar});
  String received;
  comm->OnRxChar = [&](TObject*, DWORD count) { received += ReadAll(count); };
  far.Send("AIVER");
  EXPECT_TRUE(ServeUntil([&] { return received == "AIVER"; }));
}

TEST_F(CommTest, NullStripDropsZeroBytes) {
  comm->Options = TCommOptions{coNullStrip};
  OpenPort();
  far.Send(std::string_view("a\0b", 3));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(ReadAll(3), "ab");
}

using BaudRateCase = std::pair<TBaudRate, DWORD>;

class BaudRates : public CommTest, public ::testing::WithParamInterface<BaudRateCase> {};

TEST_P(BaudRates, ReachTheLineAsBitsPerSecond) {
  comm->BaudRate = GetParam().first;
  OpenPort();
  EXPECT_EQ(LineSpeedOf(far.slave()), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Table, BaudRates,
                         ::testing::Values(std::pair{br110, 110u}, std::pair{br1200, 1200u},
                                           std::pair{br14400, 14400u}, std::pair{br56000, 56000u},
                                           std::pair{br115200, 115200u},
                                           std::pair{br256000, 256000u}),
                         [](const auto& info) { return "br" + std::to_string(info.param.second); });

}  // namespace
