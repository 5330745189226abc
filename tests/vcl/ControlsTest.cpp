#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/vcl/HeadlessApp.h"

namespace {

class Controls : public HeadlessAppTest {
 protected:
  Controls() { app->CreateForm(form); }

  TForm* form = nullptr;
};

// ---- combo box ----

class ComboBox : public Controls {
 protected:
  ComboBox() : combo(new TComboBox(form)) {
    combo->Parent = form;
    for (const char* item : {"SDCARD ( E:)", " ( F:)", "CARD ( G:)"}) combo->Items->Add(item);
  }

  TComboBox* combo;
};

TEST_F(ComboBox, StartsAsADropDownWithNothingSelected) {
  TComboBox fresh(nullptr);
  EXPECT_EQ(fresh.Style, csDropDown);
  EXPECT_EQ(fresh.ItemIndex, -1);
  EXPECT_EQ(fresh.ItemHeight, 13);
  EXPECT_EQ(fresh.Color, clWindow);
}

struct SelectionCase {
  const char* Name;
  int Written;
  int Selected;
  const char* Text;
};

class ComboSelection : public ComboBox, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(ComboSelection, ItemIndexSelectsInsideTheListOnly) {
  combo->Text = "typed";
  combo->ItemIndex = GetParam().Written;
  EXPECT_EQ(combo->ItemIndex, GetParam().Selected);
  EXPECT_EQ(combo->Text, GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Controls, ComboSelection,
                         ::testing::Values(SelectionCase{"First", 0, 0, "SDCARD ( E:)"},
                                           SelectionCase{"Last", 2, 2, "CARD ( G:)"},
                                           SelectionCase{"PastTheEnd", 3, -1, "typed"},
                                           SelectionCase{"None", -1, -1, "typed"},
                                           SelectionCase{"Negative", -7, -1, "typed"}),
                         [](const ::testing::TestParamInfo<SelectionCase>& info) { return info.param.Name; });

TEST_F(ComboBox, ClearEmptiesItemsTextAndSelection) {
  combo->ItemIndex = 1;
  combo->Clear();
  EXPECT_EQ(combo->Items->Count, 0);
  EXPECT_EQ(combo->Text, "");
  EXPECT_EQ(combo->ItemIndex, -1);
}

TEST_F(ComboBox, EmptyingTheItemsDropsTheSelectionAndTheText) {
  combo->ItemIndex = 2;
  combo->Items->Clear();
  EXPECT_EQ(combo->ItemIndex, -1);
  EXPECT_EQ(combo->Text, "");
}

TEST_F(ComboBox, DeletingTheSelectedLastItemDropsTheSelection) {
  combo->ItemIndex = 2;
  combo->Items->Delete(2);
  EXPECT_EQ(combo->ItemIndex, -1);
}

TEST_F(ComboBox, OpeningTheListRunsOnDropDownFirst) {
  int dropDowns = 0;
  combo->OnDropDown = [&](TObject* sender) {
    EXPECT_EQ(sender, combo);
    EXPECT_FALSE(combo->DroppedDown) << "the list is not open yet";
    combo->Clear();
    combo->Items->Add("NEW ( H:)");
    ++dropDowns;
  };
  combo->DroppedDown = true;
  EXPECT_TRUE(combo->DroppedDown);
  EXPECT_EQ(dropDowns, 1);
  EXPECT_EQ((*combo->Items)[0], "NEW ( H:)");
  combo->DroppedDown = false;
  combo->DropDown();
  EXPECT_EQ(dropDowns, 2);
}

// ---- progress bar ----

struct ProgressCase {
  const char* Name;
  int Min;
  int Max;
  int Written;
  int Shown;
};

class ProgressRange : public Controls, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressRange, PositionStaysInsideTheRange) {
  TProgressBar bar(nullptr);
  bar.Min = GetParam().Min;
  bar.Max = GetParam().Max;
  bar.Position = GetParam().Written;
  EXPECT_EQ(bar.Position, GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(Controls, ProgressRange,
                         ::testing::Values(ProgressCase{"Inside", 0, 100, 45, 45},
                                           ProgressCase{"AboveMax", 0, 100, 102, 100},
                                           ProgressCase{"BelowMin", 0, 100, -5, 0},
                                           ProgressCase{"AtMax", 0, 100, 100, 100},
                                           ProgressCase{"BelowRaisedMin", 10, 20, 5, 10},
                                           ProgressCase{"AboveLoweredMax", 10, 20, 25, 20}),
                         [](const ::testing::TestParamInfo<ProgressCase>& info) { return info.param.Name; });

TEST_F(Controls, ProgressFollowsARangeThatMovesAndSteps) {
  TProgressBar bar(nullptr);
  EXPECT_EQ(bar.Max, 100);
  bar.Position = 80;
  bar.Max = 50;
  EXPECT_EQ(bar.Position, 50);
  bar.Min = 60;
  EXPECT_EQ(bar.Position, 60);
  bar.Min = 0;
  EXPECT_EQ(bar.Position, 50);
  bar.Max = 100;
  bar.Step = 1;
  bar.StepIt();
  EXPECT_EQ(bar.Position, 51);
  bar.StepBy(100);
  EXPECT_EQ(bar.Position, 100);
}

// ---- memo ----

TEST_F(Controls, MemoLinesAndTextAreOneContent) {
  TMemo memo(nullptr);
  memo.Lines->Add("Memo1");
  memo.Lines->Add("Tx=,5A,A6");
  EXPECT_EQ(memo.Text, "Memo1\r\nTx=,5A,A6\r\n");
  memo.Text = "a\r\nb";
  EXPECT_EQ(memo.Lines->Count, 2);
  memo.Lines->Clear();
  EXPECT_EQ(memo.Text, "");
  memo.ScrollBars = ssBoth;
  EXPECT_EQ(memo.ScrollBars, ssBoth);
}

// ---- page control ----

class PageControl : public Controls {
 protected:
  PageControl() : pages(new TPageControl(form)) {
    pages->Parent = form;
    for (auto*& sheet : sheets) {
      sheet = new TTabSheet(form);
      sheet->PageControl = pages;
    }
  }

  TPageControl* pages;
  TTabSheet* sheets[3] = {};
};

TEST_F(PageControl, SheetsJoinInOrder) {
  EXPECT_EQ(pages->PageCount, 3);
  EXPECT_EQ(pages->Pages(2), sheets[2]);
  EXPECT_EQ(sheets[1]->PageIndex, 1);
  EXPECT_EQ(sheets[1]->PageControl, pages);
  EXPECT_EQ(pages->ActivePage, nullptr);
}

TEST_F(PageControl, OnlyTheActivePageIsVisible) {
  pages->ActivePage = sheets[1];
  EXPECT_EQ(pages->ActivePageIndex, 1);
  EXPECT_TRUE(sheets[1]->Visible);
  EXPECT_FALSE(sheets[0]->Visible);
  pages->ActivePageIndex = 2;
  EXPECT_EQ(pages->ActivePage, sheets[2]);
  EXPECT_FALSE(sheets[1]->Visible);
  EXPECT_TRUE(sheets[2]->Visible);
}

TEST_F(PageControl, AnIndexOutsideThePagesShowsNone) {
  pages->ActivePageIndex = 0;
  pages->ActivePageIndex = 3;
  EXPECT_EQ(pages->ActivePage, nullptr);
  EXPECT_EQ(pages->ActivePageIndex, -1);
  EXPECT_FALSE(sheets[0]->Visible);
}

TEST_F(PageControl, ASheetOfAnotherPageControlIsRefused) {
  TPageControl other(nullptr);
  auto* stranger = new TTabSheet(&other);
  stranger->PageControl = &other;
  EXPECT_THROW(pages->ActivePage = stranger, EInvalidOperation);
}

TEST_F(PageControl, FreeingTheActivePageActivatesTheNext) {
  pages->ActivePage = sheets[1];
  delete sheets[1];
  EXPECT_EQ(pages->PageCount, 2);
  EXPECT_EQ(pages->ActivePage, sheets[2]);
  delete sheets[2];
  EXPECT_EQ(pages->ActivePage, sheets[0]);
}

TEST_F(PageControl, HiddenTabsAndButtonStyleAreKept) {
  pages->Style = tsButtons;
  for (TTabSheet* sheet : sheets) sheet->TabVisible = false;
  pages->ActivePage = sheets[0];
  EXPECT_FALSE(sheets[0]->TabVisible);
  EXPECT_TRUE(sheets[0]->Visible);
  EXPECT_EQ(pages->Style, tsButtons);
}

// ---- alignment and form size ----

TEST_F(Controls, AlignedControlsShareTheFormAndFollowVisibility) {
  form->BorderStyle = bsSingle;
  form->ClientWidth = 554;
  form->ClientHeight = 588;
  auto* title = new TPanel(form);
  title->Align = alTop;
  title->Height = 50;
  title->Parent = form;
  auto* main = new TPanel(form);
  main->Align = alClient;
  main->Parent = form;
  auto* background = new TImage(form);
  background->Align = alClient;
  background->Parent = main;
  auto* log = new TMemo(form);
  log->Align = alBottom;
  log->Height = 163;
  log->Parent = form;

  EXPECT_EQ(title->BoundsRect(), (TRect{0, 0, 554, 50}));
  EXPECT_EQ(log->BoundsRect(), (TRect{0, 425, 554, 588}));
  EXPECT_EQ(main->BoundsRect(), (TRect{0, 50, 554, 425}));
  EXPECT_EQ(background->BoundsRect(), (TRect{0, 0, 554, 375}));

  log->Visible = false;
  EXPECT_EQ(main->Height, 538);
  form->ClientHeight = form->ClientHeight - log->Height;
  EXPECT_EQ(form->ClientHeight, 425);
  EXPECT_EQ(main->BoundsRect(), (TRect{0, 50, 554, 425}));
  EXPECT_EQ(background->Height, 375);
}

TEST_F(Controls, AFormKeepsItsClientAreaWhenTheBorderChanges) {
  form->BorderStyle = bsSingle;
  form->ClientWidth = 554;
  form->ClientHeight = 425;
  EXPECT_EQ(form->Width, 560);
  EXPECT_EQ(form->Height, 454);
  form->BorderStyle = bsSizeable;
  EXPECT_EQ(form->ClientWidth, 554);
  EXPECT_EQ(form->ClientHeight, 425);
  EXPECT_EQ(form->Width, 570);
}

// ---- font and colour inheritance ----

TEST_F(Controls, ChildrenTakeTheParentsFontUntilTheyGetTheirOwn) {
  form->Font->Name = "Arial";
  form->Font->Height = -13;
  auto* panel = new TPanel(form);
  panel->Parent = form;
  auto* label = new TLabel(form);
  label->Parent = panel;
  EXPECT_EQ(label->Font->Name, "Arial");
  EXPECT_TRUE(label->ParentFont);

  label->Font->Height = -19;
  EXPECT_FALSE(label->ParentFont);
  form->Font->Name = "Courier New";
  EXPECT_EQ(panel->Font->Name, "Courier New");
  EXPECT_EQ(label->Font->Name, "Arial");

  label->ParentFont = true;
  EXPECT_EQ(label->Font->Name, "Courier New");
  EXPECT_EQ(label->Font->Height, -13);
}

TEST_F(Controls, ChildrenTakeTheParentsColourUntilTheyGetTheirOwn) {
  auto* panel = new TPanel(form);
  panel->Parent = form;
  panel->Color = static_cast<TColor>(0x00E3F5FD);
  auto* label = new TLabel(form);
  label->Parent = panel;
  EXPECT_EQ(label->Color, static_cast<TColor>(0x00E3F5FD));
  label->Color = clNavy;
  EXPECT_FALSE(label->ParentColor);
  panel->Color = clWhite;
  EXPECT_EQ(label->Color, clNavy);
}

struct WidthCase {
  const char* Name;
  int MaxWidth;
  int Written;
  int Kept;
};

void PrintTo(const WidthCase& c, std::ostream* out) { *out << c.Name; }

class WidthConstraint : public Controls, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(WidthConstraint, KeepsTheWidthWithinTheLimit) {
  auto* label = new TLabel(form);
  label->Constraints->MaxWidth = GetParam().MaxWidth;
  label->Width = GetParam().Written;
  EXPECT_EQ(label->Width, GetParam().Kept);
  label->SetBounds(10, 20, GetParam().Written, 16);
  EXPECT_EQ(label->Width, GetParam().Kept);
}

INSTANTIATE_TEST_SUITE_P(Controls, WidthConstraint,
                         ::testing::Values(WidthCase{"NoLimit", 0, 400, 400},
                                           WidthCase{"Narrower", 237, 200, 200},
                                           WidthCase{"AtTheLimit", 237, 237, 237},
                                           WidthCase{"Wider", 237, 285, 237}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Controls, ALimitBelowTheWidthNarrowsTheControlAtOnce) {
  auto* label = new TLabel(form);
  label->Width = 300;
  label->Constraints->MaxWidth = 160;
  EXPECT_EQ(label->Width, 160);
  label->Constraints->MaxWidth = 0;
  label->Width = 300;
  EXPECT_EQ(label->Width, 300);
}

TEST(Colors, SystemColoursResolveToTheirSchemeAndOthersStay) {
  EXPECT_EQ(ColorToRGB(clBtnFace), static_cast<TColor>(0xF0F0F0));
  EXPECT_EQ(ColorToRGB(cl3DLight), static_cast<TColor>(0xE3E3E3));
  EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
  EXPECT_EQ(ColorToRGB(clSkyBlue), static_cast<TColor>(0xF0CAA6));
  EXPECT_EQ(static_cast<std::uint32_t>(clBtnFace), 0xFF00000Fu);
  EXPECT_EQ(static_cast<std::uint32_t>(cl3DLight), 0xFF000016u);
}

// ---- parents, events, tab order ----

TEST_F(Controls, AControlCannotBePlacedInsideItself) {
  auto* outer = new TPanel(form);
  auto* inner = new TPanel(form);
  inner->Parent = outer;
  EXPECT_THROW(outer->Parent = inner, EInvalidOperation);
  EXPECT_THROW(outer->Parent = outer, EInvalidOperation);
  EXPECT_EQ(outer->Parent, nullptr);
}

TEST_F(Controls, ClickAndDoubleClickReachTheirHandlers) {
  auto* start = new TSpeedButton(form);
  auto* memo = new TMemo(form);
  TObject* clicked = nullptr;
  int doubleClicks = 0;
  start->OnClick = [&](TObject* sender) { clicked = sender; };
  memo->OnDblClick = [&](TObject*) { ++doubleClicks; };
  start->Click();
  memo->DblClick();
  memo->Click();  // no handler: nothing happens
  EXPECT_EQ(clicked, start);
  EXPECT_EQ(doubleClicks, 1);
}

TEST_F(Controls, TabOrderMovesAmongTheWindowedSiblings) {
  auto* button = new TButton(form);
  button->Parent = form;
  auto* combo = new TComboBox(form);
  combo->Parent = form;
  auto* label = new TLabel(form);
  label->Parent = form;
  EXPECT_EQ(button->TabOrder, 0);
  EXPECT_EQ(combo->TabOrder, 1);
  combo->TabOrder = 0;
  EXPECT_EQ(button->TabOrder, 1);
  combo->TabOrder = 99;
  EXPECT_EQ(combo->TabOrder, 1);
}

TEST_F(Controls, ControlsGoWithTheirParent) {
  auto* panel = new TPanel(form);
  panel->Parent = form;
  auto* label = new TLabel(form);
  label->Parent = panel;
  const int owned = form->ComponentCount;
  delete panel;
  EXPECT_EQ(form->ComponentCount, owned - 2);
  EXPECT_EQ(form->ControlCount, 0);
}

// ---- pictures ----

TEST_F(Controls, ImageListCopiesItsPicturesOut) {
  auto* images = new TImageList(form);
  images->Width = 145;
  images->Height = 49;
  TBitmap logo;
  logo.LoadFromSvg("<svg/>", 145, 49);
  EXPECT_EQ(images->Add(&logo), 0);

  auto* image = new TImage(form);
  int notices = 0;
  image->Picture->OnChange = [&](TObject*) { ++notices; };
  image->Picture->Bitmap->TransparentColor = clWhite;
  EXPECT_EQ(image->Picture->Bitmap->TransparentMode, tmFixed);
  ASSERT_TRUE(images->GetBitmap(0, image->Picture->Bitmap));
  const TBitmap& copy = *image->Picture->Bitmap;
  EXPECT_EQ(copy.PictureFormat, TPictureFormat::Svg);
  EXPECT_EQ(String(copy.Data().begin(), copy.Data().end()), "<svg/>");
  EXPECT_EQ(copy.Width, 145);
  EXPECT_EQ(copy.TransparentColor, clDefault) << "the copy replaced the transparency too";
  EXPECT_GT(notices, 0);
  EXPECT_FALSE(images->GetBitmap(1, image->Picture->Bitmap));
}

TEST_F(Controls, ASpeedButtonGlyphHoldsRasterDataAndCanBeCleared) {
  auto* button = new TSpeedButton(form);
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G'};
  button->Glyph->LoadFromRaster(png, 32, 32);
  EXPECT_EQ(button->Glyph->PictureFormat, TPictureFormat::Raster);
  EXPECT_EQ(button->Glyph->Data(), png);
  EXPECT_FALSE(button->Glyph->Empty);
  button->Glyph->Clear();
  EXPECT_TRUE(button->Glyph->Empty);
  EXPECT_EQ(button->Glyph->Width, 0);
}

TEST_F(Controls, ShapesAndBevelsHoldTheirLooks) {
  auto* shape = new TShape(form);
  shape->Shape = stRoundRect;
  shape->Brush->Color = static_cast<TColor>(0x00E3F5FD);
  shape->Pen->Style = psClear;
  auto* bevel = new TBevel(form);
  bevel->Shape = bsBottomLine;
  bevel->Style = bsRaised;
  EXPECT_EQ(shape->Shape, stRoundRect);
  EXPECT_EQ(shape->Pen->Style, psClear);
  EXPECT_EQ(bevel->Shape, bsBottomLine);
  EXPECT_EQ(bevel->Style, bsRaised);
}

// ---- drawing peers ----

// A peer that writes what happens to it into a shared log.
class TRecordingPeer : public TControlPeer {
 public:
  TRecordingPeer(TControl& control, std::vector<String>& log) : name_(control.Name), log_(log) {
    log_.push_back("create " + name_);
  }
  ~TRecordingPeer() override { log_.push_back("destroy " + name_); }
  void PropertyChanged(std::string_view property) override {
    log_.push_back(name_ + "." + String(property));
  }
  void Repaint() override { log_.push_back("repaint " + name_); }

 private:
  String name_;
  std::vector<String>& log_;
};

class TRecordingBackend : public THeadlessBackend {
 public:
  std::unique_ptr<TControlPeer> CreatePeer(TControl& control) override {
    return std::make_unique<TRecordingPeer>(control, log);
  }
  std::vector<String> log;
};

class Peers : public ::testing::Test {
 protected:
  Peers() {
    auto recording = std::make_unique<TRecordingBackend>();
    backend = recording.get();
    app = std::make_unique<TApplication>(std::move(recording));
    app->CreateForm(form);
    form->Name = "form";
    panel = new TPanel(form);
    panel->Name = "panel";
    panel->Parent = form;
    label = new TLabel(form);
    label->Name = "label";
    label->Parent = panel;
  }

  bool Logged(const String& entry) const {
    return std::find(backend->log.begin(), backend->log.end(), entry) != backend->log.end();
  }

  TRecordingBackend* backend = nullptr;
  std::unique_ptr<TApplication> app;
  TForm* form = nullptr;
  TPanel* panel = nullptr;
  TLabel* label = nullptr;
};

TEST_F(Peers, ControlsWorkWithoutPeersUntilTheFormIsShown) {
  label->Caption = "0%";
  EXPECT_TRUE(backend->log.empty());
  EXPECT_EQ(label->Peer(), nullptr);
  form->Show();
  EXPECT_EQ(backend->log, (std::vector<String>{"create form", "create panel", "create label"}));
}

TEST_F(Peers, ChangesAndRepaintsReachThePeer) {
  form->Show();
  backend->log.clear();
  label->Caption = "45%";
  label->Caption = "45%";  // unchanged: no notice
  label->Repaint();
  label->Font->Color = clNavy;
  label->Left = 495;
  EXPECT_EQ(backend->log,
            (std::vector<String>{"label.Caption", "repaint label", "label.Font", "label.Left"}));
}

TEST_F(Peers, AControlPlacedOnAShownFormGetsAPeerAndLosesItWhenTakenOff) {
  form->Show();
  auto* late = new TLabel(form);
  late->Name = "late";
  late->Parent = panel;
  EXPECT_NE(late->Peer(), nullptr);
  late->Parent = nullptr;
  EXPECT_EQ(late->Peer(), nullptr);
  EXPECT_TRUE(Logged("destroy late"));
}

TEST(PeerOrder, ChildPeersAreDestroyedBeforeTheirParents) {
  std::vector<String> log;
  {
    auto recording = std::make_unique<TRecordingBackend>();
    TRecordingBackend* backend = recording.get();
    TApplication application(std::move(recording));
    TForm* form = nullptr;
    application.CreateForm(form);
    form->Name = "form";
    auto* panel = new TPanel(form);
    panel->Name = "panel";
    panel->Parent = form;
    form->Show();
    backend->log.clear();
    delete form;
    log = backend->log;
  }
  EXPECT_EQ(log, (std::vector<String>{"destroy panel", "destroy form"}));
}

}  // namespace
