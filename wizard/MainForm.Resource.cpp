// The form resource of the main window: every control with its design values, and the event
// handlers bound by name. Nothing here acts; the window's logic lives in the operations'
// own sources. Fonts are given by character height in pixels (a negative Height).
#include "wizard/MainForm.h"

#include "wizard/Artwork.h"

namespace {

constexpr TColor kTitleBarColour = 0x00FF7D7D;
constexpr TColor kMainPanelColour = 0x00E3F5FD;

template <class Control>
Control* Place(TComponent* owner, TWinControl* parent, const char* name, int left, int top,
               int width, int height) {
  auto* control = new Control(owner);
  control->Name = name;
  control->Parent = parent;
  control->SetBounds(left, top, width, height);
  return control;
}

// A label or static text that keeps its designed size instead of fitting its text.
template <class Control>
Control* PlaceFixed(TComponent* owner, TWinControl* parent, const char* name, int left, int top,
                    int width, int height) {
  auto* control = Place<Control>(owner, parent, name, left, top, width, height);
  control->AutoSize = false;
  return control;
}

// A label that fits its text, placed at its designed corner.
TLabel* PlaceAutoLabel(TComponent* owner, TWinControl* parent, const char* name, int left,
                       int top) {
  auto* label = Place<TLabel>(owner, parent, name, left, top, 0, 0);
  label->AutoSize = true;
  return label;
}

// A version may be longer than its place (19 characters, as wide as they come): it is cut at
// its end with an ellipsis, and shown whole as the label's hint.
void ShowLongVersionsCut(TLabel* label) {
  label->EllipsisPosition = epEndEllipsis;
  label->ShowHint = true;
}

// A version label that fits its text up to the right edge of its page, which fills the page
// control.
TLabel* PlaceVersionLabel(TComponent* owner, TTabSheet* page, const char* name, int left, int top) {
  TLabel* label = PlaceAutoLabel(owner, page, name, left, top);
  label->Constraints->MaxWidth = page->PageControl()->ClientWidth - left;
  ShowLongVersionsCut(label);
  return label;
}

void SetFont(TControl* control, int pixels, TFontStyles style = {}, TColor colour = clWindowText) {
  control->Font->Name = "Arial";
  control->Font->Height = -pixels;
  control->Font->Style = style;
  control->Font->Color = colour;
}

// Shapes are filled and drawn without a pen.
TShape* PlaceShape(TComponent* owner, TWinControl* parent, const char* name, TShapeType type,
                   int left, int top, int width, int height, TColor fill) {
  auto* shape = Place<TShape>(owner, parent, name, left, top, width, height);
  shape->Shape = type;
  shape->Brush->Color = fill;
  shape->Pen->Style = psClear;
  return shape;
}

// Flat, with the hand cursor; its picture comes with the artwork.
TSpeedButton* PlaceFlatButton(TComponent* owner, TWinControl* parent, const char* name,
                              const char* caption, int left, int top, int width, int height,
                              int fontPixels, TFontStyles style) {
  auto* button = Place<TSpeedButton>(owner, parent, name, left, top, width, height);
  button->Caption = caption;
  button->Flat = true;
  button->Cursor = crHandPoint;
  SetFont(button, fontPixels, style);
  return button;
}

TBevel* PlaceRaisedBevel(TComponent* owner, TWinControl* parent, const char* name, int left,
                         int top, int width, int height) {
  auto* bevel = Place<TBevel>(owner, parent, name, left, top, width, height);
  bevel->Shape = bsBox;
  bevel->Style = bsRaised;
  return bevel;
}

TTimer* MakeTimer(TComponent* owner, const char* name, unsigned interval) {
  auto* timer = new TTimer(owner);
  timer->Name = name;
  timer->Enabled = false;
  timer->Interval = interval;
  return timer;
}

const TFontStyles kBold{fsBold};
const TFontStyles kBoldItalic{fsBold, fsItalic};

}  // namespace

void TFormMain::LoadFormResource() {
  Name = "FormMain";
  Caption = "KORVEL AIS Class B Firmware Upgrade";
  BorderStyle = bsSingle;
  BorderIcons = TBorderIcons{biSystemMenu, biMinimize};
  Position = poDesktopCenter;
  Color = clSkyBlue;
  SetFont(this, 13);
  OldCreateOrder = true;
  KeyPreview = true;
  ClientWidth = 554;
  ClientHeight = 588;

  // Title bar
  PanelTitle = Place<TPanel>(this, this, "PanelTitle", 0, 0, 554, 50);
  PanelTitle->Align = alTop;
  PanelTitle->BevelOuter = bvNone;
  PanelTitle->Color = kTitleBarColour;

  ImageLogo = Place<TImage>(this, PanelTitle, "ImageLogo", 5, 5, 117, 41);
  ImageLogo->Center = true;
  ImageLogo->Stretch = true;
  ImageLogo->Transparent = true;

  StaticTextTitle = PlaceFixed<TStaticText>(this, PanelTitle, "StaticTextTitle", 125, 0, 288, 49);
  StaticTextTitle->Caption = "Welcome to KORVEL AIS Class B Firmware Upgrade";
  StaticTextTitle->Alignment = taCenter;
  StaticTextTitle->Color = kTitleBarColour;
  SetFont(StaticTextTitle, 19, kBoldItalic, cl3DLight);

  LabelVersion = PlaceAutoLabel(this, PanelTitle, "LabelVersion", 426, 5);
  LabelVersion->Caption = "Ver 1.1 Build:2018.Aug.17";
  SetFont(LabelVersion, 11, {}, clNavy);

  // Fits its text, keeping its right edge: a font a little wider than Windows' Arial would
  // otherwise cut off the first letter.
  LabelKORVELWeb = Place<TLabel>(this, PanelTitle, "LabelKORVELWeb", 480, 30, 69, 14);
  LabelKORVELWeb->Caption = "CONTACT US";
  LabelKORVELWeb->Alignment = taRightJustify;
  SetFont(LabelKORVELWeb, 11, kBold, clNavy);

  // The log pane: aligned to the bottom, hidden once the window is built.
  Memo1 = Place<TMemo>(this, this, "Memo1", 0, 425, 554, 163);
  Memo1->Align = alBottom;
  Memo1->Lines->Text = "Memo1";
  Memo1->ScrollBars = ssBoth;

  // Main panel
  Panel1 = Place<TPanel>(this, this, "Panel1", 0, 50, 554, 375);
  Panel1->Align = alClient;
  Panel1->BevelOuter = bvNone;
  Panel1->Color = kMainPanelColour;

  Image2 = Place<TImage>(this, Panel1, "Image2", 0, 0, 554, 375);
  Image2->Align = alClient;
  Image2->Stretch = true;
  Shape1 = PlaceShape(this, Panel1, "Shape1", stRoundRect, 5, 11, 544, 358, kMainPanelColour);

  PageControlFirmwareUpgradeStage =
      Place<TPageControl>(this, Panel1, "PageControlFirmwareUpgradeStage", 30, 18, 489, 268);
  PageControlFirmwareUpgradeStage->Style = tsButtons;

  lblUpgradeStatus = PlaceFixed<TLabel>(this, Panel1, "lblUpgradeStatus", 87, 301, 377, 16);
  lblUpgradeStatus->Caption = "lblUpgradeStatus";
  lblUpgradeStatus->Alignment = taCenter;
  SetFont(lblUpgradeStatus, 13, kBold);

  Bevel1 = Place<TBevel>(this, Panel1, "Bevel1", 24, 291, 503, 6);
  Bevel1->Shape = bsBottomLine;

  ProgressBar2 = Place<TProgressBar>(this, Panel1, "ProgressBar2", 89, 320, 399, 25);
  ProgressBar2->Min = 0;
  ProgressBar2->Max = 100;
  ProgressBar2->Step = 1;
  ProgressBar2->Smooth = true;
  ProgressBar2->BorderWidth = 2;

  LabelProgressPersent =
      PlaceFixed<TLabel>(this, Panel1, "LabelProgressPersent", 495, 323, 37, 16);
  LabelProgressPersent->Caption = "0%";
  SetFont(LabelProgressPersent, 13, kBold);

  // Start page
  TabSheetStart = new TTabSheet(this);
  TabSheetStart->Name = "TabSheetStart";
  TabSheetStart->PageControl = PageControlFirmwareUpgradeStage;

  ImageStartTitle = Place<TImage>(this, TabSheetStart, "ImageStartTitle", 4, 2, 32, 32);
  StaticTextStartTitle =
      PlaceFixed<TStaticText>(this, TabSheetStart, "StaticTextStartTitle", 40, 1, 414, 49);
  StaticTextStartTitle->Caption =
      "Please check below items before starting KORVEL AIS Class B Firmware Upgrade:";
  SetFont(StaticTextStartTitle, 19, kBold);

  ShapeStartDescription1 = PlaceShape(this, TabSheetStart, "ShapeStartDescription1", stCircle,
                                      9, 61, 10, 10, clNavy);
  StaticTextStartDescription1 = PlaceFixed<TStaticText>(
      this, TabSheetStart, "StaticTextStartDescription1", 30, 56, 420, 22);
  StaticTextStartDescription1->Caption = "Please connect AIS Class B device to PC by USB.";
  SetFont(StaticTextStartDescription1, 16);

  ShapeStartDescription2 = PlaceShape(this, TabSheetStart, "ShapeStartDescription2", stCircle,
                                      9, 84, 10, 10, clNavy);
  StaticTextStartDescription2 = PlaceFixed<TStaticText>(
      this, TabSheetStart, "StaticTextStartDescription2", 30, 80, 420, 22);
  StaticTextStartDescription2->Caption = "Please power on the AIS Class B device.";
  SetFont(StaticTextStartDescription2, 16);

  BevelStart = PlaceRaisedBevel(this, TabSheetStart, "BevelStart", 159, 189, 145, 66);
  SpeedButtonStart = PlaceFlatButton(this, TabSheetStart, "SpeedButtonStart", "Start", 159, 189,
                                     145, 66, 27, kBoldItalic);
  SpeedButtonStart->Hint = "Start the Firmware Upgrade";
  SpeedButtonStart->ShowHint = true;

  BevelExit1 = PlaceRaisedBevel(this, TabSheetStart, "BevelExit1", 400, 232, 79, 26);
  SpeedButtonExit1 = PlaceFlatButton(this, TabSheetStart, "SpeedButtonExit1", "Exit", 400, 232,
                                     79, 26, 16, kBold);

  // Firmware Version page
  TabSheetFirmwareVersion = new TTabSheet(this);
  TabSheetFirmwareVersion->Name = "TabSheetFirmwareVersion";
  TabSheetFirmwareVersion->PageControl = PageControlFirmwareUpgradeStage;

  ImageFrmVer = Place<TImage>(this, TabSheetFirmwareVersion, "ImageFrmVer", 4, 2, 32, 32);
  LabelFrmVerTitle = PlaceAutoLabel(this, TabSheetFirmwareVersion, "LabelFrmVerTitle", 40, 1);
  LabelFrmVerTitle->Caption = "Firmware Version Check";
  SetFont(LabelFrmVerTitle, 21, kBold);

  ShapeFrmVerOriginal = PlaceShape(this, TabSheetFirmwareVersion, "ShapeFrmVerOriginal",
                                   stRectangle, 18, 48, 16, 3, clNavy);
  LabelFrmVerOriginal =
      PlaceFixed<TLabel>(this, TabSheetFirmwareVersion, "LabelFrmVerOriginal", 43, 40, 206, 18);
  LabelFrmVerOriginal->Caption = "Original Firmware Version";
  SetFont(LabelFrmVerOriginal, 16, kBoldItalic);
  LabelFrmVerOriginal1 =
      PlaceVersionLabel(this, TabSheetFirmwareVersion, "LabelFrmVerOriginal1", 252, 40);
  LabelFrmVerOriginal1->Caption = "LabelFrmVerOriginal1";
  SetFont(LabelFrmVerOriginal1, 16, {}, clBlue);

  ShapeFrmVerNew = PlaceShape(this, TabSheetFirmwareVersion, "ShapeFrmVerNew", stRectangle, 18,
                              72, 16, 3, clNavy);
  LabelFrmVerNew =
      PlaceFixed<TLabel>(this, TabSheetFirmwareVersion, "LabelFrmVerNew", 43, 64, 206, 18);
  LabelFrmVerNew->Caption = "New Firmware Version";
  SetFont(LabelFrmVerNew, 16, kBoldItalic);
  LabelFrmVerNew1 = PlaceVersionLabel(this, TabSheetFirmwareVersion, "LabelFrmVerNew1", 252, 64);
  LabelFrmVerNew1->Caption = "LabelFrmVerNew1";
  SetFont(LabelFrmVerNew1, 16, {}, clBlue);

  LabelFrmVerOriginal2 =
      PlaceFixed<TLabel>(this, TabSheetFirmwareVersion, "LabelFrmVerOriginal2", 94, 103, 130, 16);
  LabelFrmVerOriginal2->Caption = "Original :";
  LabelFrmVerOriginal2->Alignment = taCenter;
  SetFont(LabelFrmVerOriginal2, 15, kBold, clNavy);
  LabelFrmVerOriginal3 =
      PlaceFixed<TLabel>(this, TabSheetFirmwareVersion, "LabelFrmVerOriginal3", 81, 122, 160, 16);
  LabelFrmVerOriginal3->Caption = "LabelFrmVerOriginal3";
  LabelFrmVerOriginal3->Alignment = taCenter;
  ShowLongVersionsCut(LabelFrmVerOriginal3);
  SetFont(LabelFrmVerOriginal3, 13, {}, clGreen);

  LabelFrmVerNew2 =
      PlaceFixed<TLabel>(this, TabSheetFirmwareVersion, "LabelFrmVerNew2", 270, 103, 130, 16);
  LabelFrmVerNew2->Caption = "New :";
  LabelFrmVerNew2->Alignment = taCenter;
  SetFont(LabelFrmVerNew2, 15, kBold, clNavy);
  LabelFrmVerNew3 =
      PlaceFixed<TLabel>(this, TabSheetFirmwareVersion, "LabelFrmVerNew3", 258, 122, 160, 16);
  LabelFrmVerNew3->Caption = "LabelFrmVerNew3";
  LabelFrmVerNew3->Alignment = taCenter;
  ShowLongVersionsCut(LabelFrmVerNew3);
  SetFont(LabelFrmVerNew3, 13, {}, clGreen);

  ImageFrmVerOriginal =
      Place<TImage>(this, TabSheetFirmwareVersion, "ImageFrmVerOriginal", 134, 144, 48, 48);
  ImageFrmVerTo = Place<TImage>(this, TabSheetFirmwareVersion, "ImageFrmVerTo", 224, 144, 48, 48);
  ImageFrmVerNew =
      Place<TImage>(this, TabSheetFirmwareVersion, "ImageFrmVerNew", 310, 144, 48, 48);

  LabelFrmVerWantToContinue =
      PlaceAutoLabel(this, TabSheetFirmwareVersion, "LabelFrmVerWantToContinue", 72, 220);
  LabelFrmVerWantToContinue->Caption = "Do you want to continue?";
  SetFont(LabelFrmVerWantToContinue, 21, kBold, clMaroon);

  SpeedButtonFrmVerWantToContinueYes = Place<TSpeedButton>(
      this, TabSheetFirmwareVersion, "SpeedButtonFrmVerWantToContinueYes", 336, 216, 49, 30);
  SpeedButtonFrmVerWantToContinueYes->Caption = "Yes";
  SetFont(SpeedButtonFrmVerWantToContinueYes, 13, kBold);
  SpeedButtonFrmVerWantToContinueNo = Place<TSpeedButton>(
      this, TabSheetFirmwareVersion, "SpeedButtonFrmVerWantToContinueNo", 392, 216, 49, 30);
  SpeedButtonFrmVerWantToContinueNo->Caption = "No";
  SetFont(SpeedButtonFrmVerWantToContinueNo, 13, kBold);

  // Firmware Upgrade page
  TabSheetFirmwareUpgrade = new TTabSheet(this);
  TabSheetFirmwareUpgrade->Name = "TabSheetFirmwareUpgrade";
  TabSheetFirmwareUpgrade->PageControl = PageControlFirmwareUpgradeStage;

  ImageFrmUpg = Place<TImage>(this, TabSheetFirmwareUpgrade, "ImageFrmUpg", 4, 2, 32, 32);
  LabelFrmUpgTitle = PlaceAutoLabel(this, TabSheetFirmwareUpgrade, "LabelFrmUpgTitle", 40, 1);
  LabelFrmUpgTitle->Caption = "Firmware Upgrade";
  SetFont(LabelFrmUpgTitle, 21, kBold);

  StaticTextFrmUpgMessage1 = PlaceFixed<TStaticText>(this, TabSheetFirmwareUpgrade,
                                                     "StaticTextFrmUpgMessage1", 32, 120, 425, 25);
  StaticTextFrmUpgMessage1->Caption = "StaticTextFrmUpgMessage1";
  StaticTextFrmUpgMessage1->Alignment = taCenter;
  SetFont(StaticTextFrmUpgMessage1, 21, kBold, clRed);
  StaticTextFrmUpgMessage2 = PlaceFixed<TStaticText>(this, TabSheetFirmwareUpgrade,
                                                     "StaticTextFrmUpgMessage2", 32, 144, 425, 25);
  StaticTextFrmUpgMessage2->Caption = "StaticTextFrmUpgMessage2";
  StaticTextFrmUpgMessage2->Alignment = taCenter;
  SetFont(StaticTextFrmUpgMessage2, 21, kBold);

  BevelFrmUpgFinish =
      PlaceRaisedBevel(this, TabSheetFirmwareUpgrade, "BevelFrmUpgFinish", 168, 219, 100, 39);
  SpeedButtonFrmUpgFinish = PlaceFlatButton(this, TabSheetFirmwareUpgrade,
                                            "SpeedButtonFrmUpgFinish", "Finish", 168, 219, 100,
                                            39, 16, kBold);
  SpeedButtonFrmUpgFinish->Enabled = false;

  // Components without a place
  TimerBlinkingText = MakeTimer(this, "TimerBlinkingText", 100);
  TimerCopyFileProgressCTL = MakeTimer(this, "TimerCopyFileProgressCTL", 2000);
  ImageList1 = new TImageList(this);
  ImageList1->Name = "ImageList1";
  ImageList1->Width = 145;
  ImageList1->Height = 49;

  // Pictures: the drawings of wizard/art. The logo reaches ImageLogo from the image list while
  // the window is built.
  TBitmap logo;
  LoadArtwork(logo, TArtwork::Logo);
  ImageList1->Add(&logo);
  LoadArtwork(*Image2->Picture->Bitmap, TArtwork::Background);
  LoadArtwork(*ImageStartTitle->Picture->Bitmap, TArtwork::StartPage);
  LoadArtwork(*ImageFrmVer->Picture->Bitmap, TArtwork::VersionPage);
  LoadArtwork(*ImageFrmUpg->Picture->Bitmap, TArtwork::UpgradePage);
  LoadArtwork(*ImageFrmVerOriginal->Picture->Bitmap, TArtwork::OldVersion);
  LoadArtwork(*ImageFrmVerTo->Picture->Bitmap, TArtwork::VersionArrow);
  LoadArtwork(*ImageFrmVerNew->Picture->Bitmap, TArtwork::NewVersion);
  LoadArtwork(*SpeedButtonStart->Glyph, TArtwork::StartButton);
  LoadArtwork(*SpeedButtonExit1->Glyph, TArtwork::ExitButton);
  LoadArtwork(*SpeedButtonFrmUpgFinish->Glyph, TArtwork::FinishButton);

  // Event handlers
  OnCreate = Method(this, &TFormMain::FormCreate);
  OnClose = Method(this, &TFormMain::FormClose);
  OnKeyDown = Method(this, &TFormMain::FormKeyDown);
  ImageLogo->OnClick = Method(this, &TFormMain::ImageLogoClick);
  LabelKORVELWeb->OnClick = Method(this, &TFormMain::ImageLogoClick);
  SpeedButtonStart->OnClick = Method(this, &TFormMain::SpeedButtonStartClick);
  SpeedButtonExit1->OnClick = Method(this, &TFormMain::SpeedButtonExitClick);
  SpeedButtonFrmVerWantToContinueYes->OnClick =
      Method(this, &TFormMain::SpeedButtonFrmVerWantToContinueYesClick);
  SpeedButtonFrmVerWantToContinueNo->OnClick =
      Method(this, &TFormMain::SpeedButtonFrmVerWantToContinueNoClick);
  SpeedButtonFrmUpgFinish->OnClick = Method(this, &TFormMain::SpeedButtonFrmUpgFinishClick);
  Memo1->OnDblClick = Method(this, &TFormMain::Memo1DblClick);
  TimerBlinkingText->OnTimer = Method(this, &TFormMain::TimerBlinkingTextTimer);
  TimerCopyFileProgressCTL->OnTimer = Method(this, &TFormMain::TimerCopyFileProgressCTLTimer);
}
