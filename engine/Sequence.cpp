// The upgrade sequence: its start, the upgrade port, and the 2000 ms step that sends the packet
// of the current stage, watches the transfer and reports the end.
#include <utility>

#include "discovery/NmeaSentence.h"
#include "discovery/PortProbe.h"
#include "discovery/UserAdvice.h"
#include "engine/BootPacket.h"
#include "engine/EraseLength.h"
#include "engine/StallWatchdog.h"
#include "engine/UpgradePort.h"
#include "platform/vcl/SysUtils.h"
#include "wizard/MainForm.h"

namespace {

constexpr const char* kFailureText =
    "Firmware update failded.\nPlease reboot your Computer and your Class B Device.\n"
    "Run the program again.";

void RunCommonFailureSteps(TFormMain& form) {
  form.Watchdog.StallTicks = 0;
  form.Stage = StagePing;
  form.TimerCopyFileProgressCTL->Enabled = false;
  form.Process.UpgradePercent = 0;
  form.SetPageIndex(0);
}

void ReportFailure(TFormMain& form) {
  RunCommonFailureSteps(form);
  Application->MessageBox(kFailureText, "Error", MB_OK | MB_ICONERROR);
}

void SendGetSectorSize(TFormMain& form) {
  const auto parameters = engine::ParameterBytes(engine::kPropertyFlashSectorSize);
  form.SendCommand(engine::GetProperty, 0, static_cast<std::int16_t>(parameters.size()),
                   parameters.data());
}

// A key that the settings could not give is never sent: the upgrade fails instead, after the
// box that says why.
void SendFlashSecurityKey(TFormMain& form) {
  if (!form.Settings.KeyUsable()) {
    form.Record.Fail(form.Settings.KeyProblem);
    form.Stage = StageFailed;
    Application->MessageBox(form.Settings.KeyProblem + "\nThe flash security key was not sent.",
                            "Error", MB_OK | MB_ICONERROR);
    return;
  }
  const auto& key = form.Settings.FlashSecurityKey;
  form.SendCommand(engine::FlashSecurityDisable, 0, static_cast<std::int16_t>(key.size()),
                   key.data());
}

void SendErase(TFormMain& form) {
  // The unit's sector size divides the image; one of 0 (or a size beyond 2 GiB, which no
  // flash has) cannot.
  if (form.SectorSize <= 0) {
    form.Record.Fail("The unit reported no usable flash sector size.");
    ReportFailure(form);
    return;
  }
  const auto parameters = engine::ParameterBytes(
      engine::kImageFlashAddress, engine::EraseLength(form.ImageSize, form.SectorSize));
  form.SendCommand(engine::FlashEraseRegion, 0, static_cast<std::int16_t>(parameters.size()),
                   parameters.data());
}

void SendWriteMemory(TFormMain& form) {
  const auto parameters = engine::ParameterBytes(engine::kImageFlashAddress,
                                                 static_cast<std::uint32_t>(form.ImageSize));
  form.SendCommand(engine::WriteMemory, engine::kFlagDataPhase,
                   static_cast<std::int16_t>(parameters.size()), parameters.data());
}

// A unit that stopped answering: what may have taken its answers off the line goes to standard
// error and the log pane, beside the failure box.
void ReportStall(TFormMain& form) {
  const std::uint8_t port = form.DevicePort;
  RunCommonFailureSteps(form);
  if (auto advice = discovery::UpgradeFailureAdvice(port)) {
    discovery::TellUser(*form.Memo1, *advice);
  }
  Application->MessageBox(kFailureText, "Error", MB_OK | MB_ICONERROR);
}

void WatchTransfer(TFormMain& form) {
  const std::int32_t percent = form.Process.UpgradePercent;
  if (engine::CountStalledStep(form.Watchdog, percent)) {
    form.Record.Fail(
        Format("The image transfer stopped at %d%%: the unit no longer acknowledged "
               "the data.",
               percent));
    ReportStall(form);
  }
  form.ShowProgress(form.Process.UpgradePercent);
}

void SendReadMemory(TFormMain& form) {
  const auto parameters = engine::ParameterBytes(engine::kImageFlashAddress,
                                                 static_cast<std::uint32_t>(form.ImageSize));
  form.SendCommand(engine::ReadMemory, 0, static_cast<std::int16_t>(parameters.size()),
                   parameters.data());
}

// Like the transfer: ReadMemory goes out at every step until the unit answers it; then the
// read-back has the transfer's watchdog.
void StepReadBack(TFormMain& form) {
  auto& readBack = form.ReadBack;
  if (!readBack.Answered()) {
    SendReadMemory(form);
    return;
  }
  const std::int32_t percent = readBack.Percent();
  if (engine::CountStalledStep(readBack.Watchdog, percent)) {
    const String reason =
        Format("The read-back stopped at %d%%: the unit no longer sent its flash.", percent);
    readBack.Fail(reason);
    form.Record.Fail(reason);
    ReportStall(form);
    return;
  }
  form.ShowProgress(percent);
}

bool IsStoppable(UpgradeStage stage) { return stage <= StageTransfer || stage == StageVerify; }

// A stop that the front end asked for: the upgrade ends as a failure ends, without its box, and
// the unit stays in its bootloader (no Reset goes out).
void StopOnRequest(TFormMain& form) {
  form.Record.Fail(form.Stage == StagePing
                       ? String("Stopped on request while waiting for the bootloader; nothing "
                                "was written.")
                       : Format("Stopped on request while %s; the unit was not upgraded and "
                                "waits in its bootloader.",
                                StageActivity(form.Stage)));
  form.Record.Stopped = true;
  RunCommonFailureSteps(form);
}

void FinishUpgrade(TFormMain& form) {
  form.TimerBlinkingText->Enabled = false;
  form.TimerCopyFileProgressCTL->Enabled = false;
  form.StaticTextFrmUpgMessage2->Font->Color = clWindowText;
  form.StaticTextFrmUpgMessage1->Caption = "";
  form.StaticTextFrmUpgMessage2->Caption = "Please reboot your device.";
  form.lblUpgradeStatus->Caption = "Finish!";
  form.SpeedButtonFrmUpgFinish->Enabled = true;
  form.Process.UpgradePercent = 100;
  form.ShowProgress(100);
  form.Stage = StagePing;
  engine::CloseAndDropPort(form.UpgradePort);
}

}  // namespace

void TFormMain::StartUpgrade() {
  if (!DeviceFound) {
    SetPageIndex(0);
    return;
  }
  Record = {};
  ReadBack.Clear();
  Receiver.Rx.completesDataPackets = Upgrade.Verify;
  SetPageIndex(2);
  ShowPage();
  if (Process.DeviceMode == DeviceMode::Application) {
    const String sentence = discovery::BootloaderEntrySentence();
    SendToDevice(reinterpret_cast<const std::uint8_t*>(sentence.data()),
                 static_cast<std::int32_t>(sentence.size()));
    Process.DeviceMode = DeviceMode::Bootloader;
  }
  OpenUpgradePort();
  TimerBlinkingText->Enabled = true;
  TimerCopyFileProgressCTL->Enabled = true;
}

void TFormMain::OpenUpgradePort() {
  engine::CloseAndDropPort(UpgradePort);
  // Owned by the application object, like the window; a closed one stays until exit.
  UpgradePort = new TComm(Application);
  UpgradePort->DeviceName = Format("\\\\.\\COM%d", static_cast<int>(DevicePort));
  UpgradePort->BaudRate = br115200;
  UpgradePort->Parity = paNone;
  UpgradePort->DataBits = da8;
  UpgradePort->StopBits = sb10;
  UpgradePort->OnRxChar = Method(this, &TFormMain::UpgradePortRxChar);
  if (UpgradePort->Connected()) return;
  UpgradePort->Open();
  UpgradePort->SetRTS(true);
  UpgradePort->SetDTR(true);
}

void TFormMain::PauseOnLoop(DWORD Ms, std::function<void()> Then) {
  if (pauseTimer_ == nullptr) {
    pauseTimer_ = TObject::Create<TTimer>(this);
    pauseTimer_->Enabled = false;
    pauseTimer_->OnTimer = [this](TObject*) {
      pauseTimer_->Enabled = false;
      if (const auto step = std::exchange(pausedStep_, nullptr)) step();
    };
  }
  pauseTimer_->Enabled = false;
  pausedStep_ = std::move(Then);
  pauseTimer_->Interval = Ms;
  pauseTimer_->Enabled = true;
}

void TFormMain::TimerCopyFileProgressCTLTimer(TObject*) {
  if (Upgrade.StopRequested && IsStoppable(Stage)) {
    StopOnRequest(*this);
    return;
  }
  switch (Stage) {
    case StagePing:
      SendShortPacket(engine::Ping);
      return;
    case StageGetSectorSize:
      SendGetSectorSize(*this);
      return;
    case StageUnlock:
      SendFlashSecurityKey(*this);
      return;
    case StageErase:
      SendErase(*this);
      return;
    case StageWrite:
      SendWriteMemory(*this);
      return;
    case StageTransfer:
      WatchTransfer(*this);
      return;
    case StageVerify:
      StepReadBack(*this);
      return;
    case StageFinished:
      FinishUpgrade(*this);
      return;
    case StageFailed:
      ReportFailure(*this);
      return;
  }
}
