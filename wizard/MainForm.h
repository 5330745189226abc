// The upgrader's main window: the three wizard pages, the progress display, the blinking
// status messages and the hidden diagnostic log, and the state of an upgrade that device
// discovery, the firmware package check and the upgrade engine share.
//
// Every control is created with its design values by the form resource
// (wizard/MainForm.Resource.cpp), which also binds the event handlers by name. The window's
// operations live in the folders of their subsystems:
//   wizard/MainForm.cpp           construction, ResetForm and the display operations
//                                 ShowProgress, SetPageIndex, ShowPage and ResetToStart
//   package/FirmwareCheck.cpp     CheckFirmwarePackage, ReadPackageVersion
//   engine/Sender.cpp             SendShortPacket, SendCommand, SendDataPacket
//   engine/Receiver.cpp           UpgradePortRxChar, ReceiveBytes
//   engine/Streaming.cpp          StreamImage
//   engine/Sequence.cpp           StartUpgrade, OpenUpgradePort, TimerCopyFileProgressCTLTimer
//   discovery/                    SearchDevice and its steps, ProbePort, ParseVerReply,
//                                 SendToDevice
//   wizard/                       the button handlers, the blinking, the log pane, the close
//                                 confirmation and the contact link
//
// State: the fields below are the window's. The values that exist once per run of the program
// (ProgramFolder, ImagePath, UpgradePercent, DeviceMode, LastProgressValue, the receiver's ring
// and parser, the image transfer, the watchdog, the blink state, the reply splitter's
// continuation and the settings) live in objects that the window creates once, so a freshly
// constructed window is a fresh program state, and several windows can share one loop (the
// terminal front end runs one per unit).
//
// Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "discovery/FieldSplitter.h"
#include "discovery/PortNumberList.h"
#include "engine/ImageTransfer.h"
#include "engine/ReadBack.h"
#include "engine/ReceiverState.h"
#include "engine/StallWatchdog.h"
#include "engine/UpgradeRecord.h"
#include "engine/UpgradeStage.h"
#include "package/PackageVersion.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/WinTypes.h"
#include "wizard/BlinkState.h"
#include "wizard/ProcessValues.h"
#include "wizard/Settings.h"
#include "wizard/UpgradeOptions.h"

class TComm;

class TFormMain : public TForm {
 public:
  // The program folder is the folder of the running program file (GetModuleFileNameA); the
  // package is the one PackageFolderFor chooses for it.
  explicit TFormMain(TComponent* AOwner);
  // The program folder is `ProgramFolder`, which ends with a path separator: the package and
  // the settings file are looked for there.
  TFormMain(TComponent* AOwner, const String& ProgramFolder);
  // The settings file is looked for in `ProgramFolder` (after the user's own, in a kit
  // installed as a Debian package: UserSettingsFileOfThisKit), the package in `PackageFolder`;
  // both end with a path separator.
  TFormMain(TComponent* AOwner, const String& ProgramFolder, const String& PackageFolder);

  // ---- Controls (the form resource creates them; the window owns them) ----
  TPanel* PanelTitle = nullptr;
  TImage* ImageLogo = nullptr;
  TStaticText* StaticTextTitle = nullptr;
  TLabel* LabelVersion = nullptr;
  TLabel* LabelKORVELWeb = nullptr;

  TPanel* Panel1 = nullptr;
  TImage* Image2 = nullptr;
  TShape* Shape1 = nullptr;
  TPageControl* PageControlFirmwareUpgradeStage = nullptr;
  TLabel* lblUpgradeStatus = nullptr;
  TBevel* Bevel1 = nullptr;
  TProgressBar* ProgressBar2 = nullptr;
  TLabel* LabelProgressPersent = nullptr;

  // Start page
  TTabSheet* TabSheetStart = nullptr;
  TImage* ImageStartTitle = nullptr;
  TStaticText* StaticTextStartTitle = nullptr;
  TShape* ShapeStartDescription1 = nullptr;
  TStaticText* StaticTextStartDescription1 = nullptr;
  TShape* ShapeStartDescription2 = nullptr;
  TStaticText* StaticTextStartDescription2 = nullptr;
  TBevel* BevelStart = nullptr;
  TSpeedButton* SpeedButtonStart = nullptr;
  TBevel* BevelExit1 = nullptr;
  TSpeedButton* SpeedButtonExit1 = nullptr;

  // Firmware Version page
  TTabSheet* TabSheetFirmwareVersion = nullptr;
  TImage* ImageFrmVer = nullptr;
  TLabel* LabelFrmVerTitle = nullptr;
  TShape* ShapeFrmVerOriginal = nullptr;
  TLabel* LabelFrmVerOriginal = nullptr;
  TLabel* LabelFrmVerOriginal1 = nullptr;
  TShape* ShapeFrmVerNew = nullptr;
  TLabel* LabelFrmVerNew = nullptr;
  TLabel* LabelFrmVerNew1 = nullptr;
  TLabel* LabelFrmVerOriginal2 = nullptr;
  TLabel* LabelFrmVerOriginal3 = nullptr;
  TLabel* LabelFrmVerNew2 = nullptr;
  TLabel* LabelFrmVerNew3 = nullptr;
  TImage* ImageFrmVerOriginal = nullptr;
  TImage* ImageFrmVerTo = nullptr;
  TImage* ImageFrmVerNew = nullptr;
  TLabel* LabelFrmVerWantToContinue = nullptr;
  TSpeedButton* SpeedButtonFrmVerWantToContinueYes = nullptr;
  TSpeedButton* SpeedButtonFrmVerWantToContinueNo = nullptr;

  // Firmware Upgrade page
  TTabSheet* TabSheetFirmwareUpgrade = nullptr;
  TImage* ImageFrmUpg = nullptr;
  TLabel* LabelFrmUpgTitle = nullptr;
  TStaticText* StaticTextFrmUpgMessage1 = nullptr;
  TStaticText* StaticTextFrmUpgMessage2 = nullptr;
  TBevel* BevelFrmUpgFinish = nullptr;
  TSpeedButton* SpeedButtonFrmUpgFinish = nullptr;

  // The diagnostic log pane, hidden for the whole run; one line per packet.
  TMemo* Memo1 = nullptr;
  TTimer* TimerBlinkingText = nullptr;
  TTimer* TimerCopyFileProgressCTL = nullptr;
  TImageList* ImageList1 = nullptr;

  // ---- The shared state of an upgrade ----
  std::int32_t PageIndex = 0;      // 0 Start, 1 Firmware Version, 2 Firmware Upgrade
  bool DeviceFound = false;        // the probe found the transponder
  std::uint8_t DevicePort = 0;     // COM number on which it answered; 0 = none
  package::VersionText NewVersionText{};  // the package's version, zero-filled
  bool RxResetRequest = false;     // the receiver drops a partly assembled packet
  UpgradeStage Stage = StagePing;
  std::int32_t ImageSize = 0;      // size of the image file found at start-up
  std::int32_t SectorSize = 0;     // flash sector size reported by the bootloader
  TComm* UpgradePort = nullptr;    // the port of the upgrade, owned by the application

  // The device search's port lists, rebuilt by every search.
  discovery::PortNumberList PresentPorts;
  discovery::PortNumberList OpenablePorts;
  discovery::PortNumberList CandidatePorts;
  std::int32_t CandidateCount = 0;  // above 0 after a search only when a port answered
  // What the last search told the user about ports it could not use (AdviseOnPort).
  std::vector<String> SearchAdvice;

  // ---- Values that exist once per run (see the top of this header) ----
  ProcessValues Process;
  engine::ReceiverState Receiver;
  engine::ImageTransfer Transfer;
  engine::StallWatchdog Watchdog;
  BlinkState Blink;
  discovery::FieldSplitter VerReplyFields;  // NextField's continuation
  UpgraderSettings Settings;

  // ---- What a front end switches on, and what an upgrade leaves for it to report ----
  UpgradeOptions Upgrade;
  engine::UpgradeRecord Record;
  engine::ReadBackCheck ReadBack;  // the verification, under Upgrade.Verify
  // Under Upgrade.Unattended: the steps in a row that found the same stage still waiting for
  // the answer to its packet.
  engine::StallWatchdog StageWait;

  // ---- Display operations ----
  // Shows a percentage on the bar and the percent label, unless it is the last one shown.
  void ShowProgress(std::int32_t Value);
  // Stores the page number; 0 also resets the window (ResetToStart) and selects the Start page.
  void SetPageIndex(std::int32_t Page);
  // Shows the page that PageIndex names.
  void ShowPage();
  // The reset of every return to the Start page.
  void ResetToStart();
  // The reset run once while the window is built.
  void ResetForm();

  // ---- Firmware package ----
  // Measures the image and reads the package version; false when the image cannot be opened.
  bool CheckFirmwarePackage();
  // The version on the index line that holds `Key`, into `Text`; false when none was found.
  bool ReadPackageVersion(const char* Key, package::VersionText& Text);

  // ---- Device discovery ----
  void SearchDevice();
  void EnumeratePresentPorts();
  void FindOpenablePorts();
  void IntersectPortLists();
  // 0 when the transponder answered on COM `Port`, another value otherwise.
  int ProbePort(std::uint8_t Port);
  // A line about a port that the search could not use and why: on standard error, in the log
  // pane, and kept in SearchAdvice for the box that follows a search without a unit.
  void AdviseOnPort(const String& Line);
  void ParseVerReply(const String& Line);
  // Writes `Length` bytes to the port DevicePort, opened for this write only.
  void SendToDevice(const std::uint8_t* Bytes, std::int32_t Length);

  // ---- Bootloader packets, written to UpgradePort ----
  void SendShortPacket(std::uint8_t Type);
  void SendCommand(std::uint8_t Tag, std::uint8_t Flags, std::int16_t ParameterBytes,
                   const std::uint8_t* Parameters);
  void SendDataPacket(const std::uint8_t* Bytes, std::int32_t Count);

  // ---- Packet receiver ----
  // OnRxChar of UpgradePort: reads the Count waiting bytes and hands them to ReceiveBytes.
  void UpgradePortRxChar(TObject* Sender, DWORD Count);
  void ReceiveBytes(const std::uint8_t* Bytes, std::uint32_t Count);

  // ---- Image streaming ----
  void StreamImage(std::uint8_t Mode);

  // ---- Upgrade sequence ----
  void StartUpgrade();
  void OpenUpgradePort();
  void TimerCopyFileProgressCTLTimer(TObject* Sender);
  // Runs Then from the loop once Ms have passed, while the loop goes on serving events; a pause
  // still pending is replaced. The engine's pauses under Upgrade.PausesOnLoop, and the wait for
  // the answer to Reset.
  void PauseOnLoop(DWORD Ms, std::function<void()> Then);
  // Sends Reset, whose answer the port then stays open for (see ResetAnswered).
  void SendReset();
  // The receiver has acknowledged the unit's answer to Reset. Before the finish it moves the
  // stage to StageFinished; after it, the port that the finish kept open for the answer closes.
  void ResetAnswered();

  // ---- Event handlers of the window ----
  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  // The keyboard's way to the page's buttons, which take no focus: Enter presses the page's
  // main button (Start, Yes, Finish), Escape presses Exit, or No on the question page, and
  // closes the window, which asks first, on the upgrade page.
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void ImageLogoClick(TObject* Sender);
  void SpeedButtonStartClick(TObject* Sender);
  void SpeedButtonExitClick(TObject* Sender);
  void SpeedButtonFrmVerWantToContinueYesClick(TObject* Sender);
  void SpeedButtonFrmVerWantToContinueNoClick(TObject* Sender);
  void SpeedButtonFrmUpgFinishClick(TObject* Sender);
  void TimerBlinkingTextTimer(TObject* Sender);
  // One step of the blinking messages' colour walk.
  void BlinkStatusText();
  void Memo1DblClick(TObject* Sender);

 private:
  // The form resource: creates every control with its design values and binds the handlers.
  void LoadFormResource();

  // The finish's closing of the upgrade port, which waits for the answer to Reset.
  void CloseUpgradePortAfterResetAnswer();

  // PauseOnLoop's timer, made at its first pause, and the step that waits for it.
  TTimer* pauseTimer_ = nullptr;
  std::function<void()> pausedStep_;
  // The Reset went out and its answer has not been acknowledged yet.
  bool resetAnswerAwaited_ = false;
  // The finish has run and left the port open for that answer.
  bool closeAwaitsResetAnswer_ = false;
};

// The one main window of the program, set as soon as the application starts creating it.
extern TFormMain* FormMain;
