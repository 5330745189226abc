// The class library's looks in Win32 terms: colours, fonts, cursors, text alignment.
#pragma once

#include <windows.h>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/win32/Win32Handles.h"

// The COLORREF of a colour; system colours take this desktop's scheme (GetSysColor).
COLORREF ToColorRef(TColor Color);

// A brush of Color; system colours give the system's shared brush, which is never deleted.
class TColourBrush {
 public:
  void Set(TColor Color);
  HBRUSH Get() const noexcept { return shared_ != nullptr ? shared_ : own_.Get(); }

 private:
  TBrushHandle own_;
  HBRUSH shared_ = nullptr;
};

// The font as CreateFont makes it: a negative height is the character height in pixels, a
// positive one the cell height, as the class library's TFont::Height means them.
TFontHandle MakeFont(const TFont& Font);

// DrawText's flag for a horizontal alignment.
UINT DrawTextAlignment(TAlignment Alignment);

// The system cursor of a class library cursor; null for crDefault.
HCURSOR CursorOf(TCursor Cursor);

// A text's size in Font as Windows measures a label: an empty text as one blank.
SIZE MeasureText(HFONT Font, const String& Text);

// The text as DrawText shows it in Font on one line Width pixels wide with DT_END_ELLIPSIS: the
// whole text, or the part that fits with "..." at its end.
String EndEllipsized(HFONT Font, const String& Text, int Width);

// Draws a frame of one pixel: TopLeft above and left, BottomRight below and right.
void DrawFrame3D(HDC Dc, const RECT& Area, COLORREF TopLeft, COLORREF BottomRight);

// The program's own icon, the first of its program file (Program.rc.in puts the kit's there), at
// the size of title bars (Small) or of the task switcher, for the window classes of its windows.
// A program file without one (a test program) gets Windows' generic application icon.
HICON ProgramIcon(bool Small);
// Gives a top-level window the program's icon of its own too (WM_SETICON), which the task bar,
// the task switcher and other programs ask it for (WM_GETICON).
void ShowProgramIcon(HWND Window);
