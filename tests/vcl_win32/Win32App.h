// A fresh application on the Win32 backend for every test, its loop served by the test, and a
// hand that answers the message boxes the program opens.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/win32/Win32Backend.h"
#include "platform/vcl/win32/Win32Peer.h"

// The deadline of what must happen: it holds under Wine on a loaded 2-core machine, and costs
// time only when the awaited thing never comes.
constexpr int kPatienceMs = 30000;

// The window of a windowed control's peer, or null.
HWND WindowOf(const TControl* Control);

class Win32AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Serves the loop until Done holds or TimeoutMs have passed; gives Done().
  static bool RunUntil(const std::function<bool()>& Done, int TimeoutMs = kPatienceMs);
  TWin32Backend& Backend() const { return static_cast<TWin32Backend&>(app->Backend()); }

  std::unique_ptr<TApplication> app;
};

// A box as the program opened it.
struct TSeenBox {
  std::string Caption;
  std::string Text;
};

// Looks for the message box captioned Caption from a timer of the loop (so also from inside
// the box's own loop), records it and presses Button (IDOK, IDCANCEL, ...) once Ready holds.
class TBoxAnswerer {
 public:
  TBoxAnswerer(
      std::string Caption, int Button, std::function<bool()> Ready = [] { return true; });

  const std::vector<TSeenBox>& Seen() const noexcept { return seen_; }

 private:
  void Look();

  std::string caption_;
  int button_;
  std::function<bool()> ready_;
  std::unique_ptr<TTimer> poll_;
  std::vector<TSeenBox> seen_;
  HWND current_ = nullptr;
};

// Paints a container's client area (background and graphic children) into a bitmap and reads
// its pixels.
class TClientPicture {
 public:
  explicit TClientPicture(const TControl* Container);
  ~TClientPicture();
  TClientPicture(const TClientPicture&) = delete;
  TClientPicture& operator=(const TClientPicture&) = delete;

  COLORREF At(int X, int Y) const { return GetPixel(dc_, X, Y); }
  // Whether any pixel of the area has Colour.
  bool Holds(const RECT& Area, COLORREF Colour) const;

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ previous_;
};
