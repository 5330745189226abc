// Construction of the main window, its one-time reset and the display operations that every
// subsystem moves the window with.
#include "wizard/MainForm.h"

#include <algorithm>

#include "engine/ByteRing.h"
#include "engine/UpgradePort.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/Dbt.h"
#include "wizard/PackageFolder.h"
#include "wizard/ProgramFolder.h"

TFormMain* FormMain = nullptr;

namespace {

// {4D36E978-E325-11CE-BFC1-08002BE10318}: the Ports device setup class.
constexpr GUID kPortsDeviceClass = {
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

constexpr TColor kLogoTransparentColour = clWhite;

// The percent label never shows more than a full bar.
constexpr std::int32_t kFullPercent = 100;

void MakeLogoTransparent(TImage* logo) {
  logo->Picture->Bitmap->TransparentColor = kLogoTransparentColour;
  logo->Transparent = true;
}

}  // namespace

TFormMain::TFormMain(TComponent* AOwner)
    : TFormMain(AOwner, ProgramFolderOfThisProgram(),
                PackageFolderFor(ProgramFolderOfThisProgram())) {}

TFormMain::TFormMain(TComponent* AOwner, const String& ProgramFolder)
    : TFormMain(AOwner, ProgramFolder, ProgramFolder) {}

TFormMain::TFormMain(TComponent* AOwner, const String& ProgramFolder,
                     const String& PackageFolder)
    : TForm(AOwner) {
  LoadFormResource();
  // With OldCreateOrder OnCreate fires here, right after the form resource is loaded, instead
  // of after the whole constructor.
  if (OldCreateOrder) DoCreate();

  MakeLogoTransparent(ImageLogo);
  Caption = "KORVEL AIS Class B Firmware Upgrade";
  ImageList1->GetBitmap(0, ImageLogo->Picture->Bitmap);
  StaticTextTitle->Caption = "Welcome to KORVEL AIS Class B Firmware Upgrade";
  StaticTextStartTitle->Caption =
      "Please check below items before starting KORVEL AIS Class B Firmware Upgrade:";
  LabelKORVELWeb->Caption = "CONTACT US";
  // The copy above replaced the bitmap.
  MakeLogoTransparent(ImageLogo);

  ResetForm();
  SetPageIndex(0);
  Process.ProgramFolder = ProgramFolder;
  Process.PackageFolder = PackageFolder;
  Settings = ReadUpgraderSettings(Process.ProgramFolder + kSettingsFileName,
                                  UserSettingsFileOfThisKit());

  if (CheckFirmwarePackage()) {
    SpeedButtonStart->Enabled = true;
    LabelFrmVerNew1->Caption = package::VersionTextString(NewVersionText);
    LabelFrmVerNew3->Caption = package::VersionTextString(NewVersionText);
  } else {
    SpeedButtonStart->Enabled = false;
  }

  engine::RingInit(Receiver.RxRing, engine::kRxRingCapacity, Receiver.RxRingStorage.data());

  const int logHeight = Memo1->Height;
  Memo1->Visible = false;
  ClientHeight = ClientHeight - logHeight;
}

void TFormMain::FormCreate(TObject*) {
  DEV_BROADCAST_DEVICEINTERFACE_A filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_reserved = 0;
  filter.dbcc_classguid = kPortsDeviceClass;
  // The window handles no messages of its own, so the notifications have no effect and the
  // handle is neither kept nor given back; the class library has no window handle to name
  // as the recipient.
  RegisterDeviceNotificationA(nullptr, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void TFormMain::ResetForm() {
  TabSheetStart->TabVisible = false;
  TabSheetFirmwareVersion->TabVisible = false;
  TabSheetFirmwareUpgrade->TabVisible = false;
  PageControlFirmwareUpgradeStage->ActivePage = TabSheetStart;
  lblUpgradeStatus->Caption = "";
  LabelFrmVerNew1->Caption = "";
  LabelFrmVerNew3->Caption = "";
  engine::CloseAndDropPort(UpgradePort);
  RxResetRequest = false;
  Stage = StagePing;
  ImageSize = 0;
}

void TFormMain::ShowProgress(std::int32_t Value) {
  if (Value == Process.LastProgressValue) return;
  Process.LastProgressValue = Value;
  ProgressBar2->Position = Value;
  LabelProgressPersent->Caption = Format("%d%%", std::min(Value, kFullPercent));
  // The device search runs inside a click handler and keeps the loop from drawing.
  LabelProgressPersent->Repaint();
}

void TFormMain::SetPageIndex(std::int32_t Page) {
  if (Page == 0) {
    ResetToStart();
    PageControlFirmwareUpgradeStage->ActivePage = TabSheetStart;
  }
  PageIndex = Page;
}

void TFormMain::ShowPage() {
  switch (PageIndex) {
    case 1:
      ShowProgress(0);
      PageControlFirmwareUpgradeStage->ActivePage = TabSheetFirmwareVersion;
      break;
    case 2:
      ShowProgress(0);
      lblUpgradeStatus->Caption = "Upgrading ...";
      PageControlFirmwareUpgradeStage->ActivePage = TabSheetFirmwareUpgrade;
      break;
    default:
      break;
  }
}

void TFormMain::ResetToStart() {
  TimerBlinkingText->Enabled = false;
  ShowProgress(0);
  lblUpgradeStatus->Caption = "";
  lblUpgradeStatus->Font->Color = clBlack;
  StaticTextFrmUpgMessage1->Caption = "";
  StaticTextFrmUpgMessage2->Caption = "";
  DeviceFound = false;
  SpeedButtonFrmUpgFinish->Enabled = false;
  LabelFrmVerOriginal1->Caption = "";
  LabelFrmVerOriginal3->Caption = "";
  DevicePort = 0;
  Process.UpgradePercent = 0;
  Stage = StagePing;
  SectorSize = 0;
  engine::CloseAndDropPort(UpgradePort);
}
