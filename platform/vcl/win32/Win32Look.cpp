#include "platform/vcl/win32/Win32Look.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

COLORREF ToColorRef(TColor Color) {
  const auto value = static_cast<std::uint32_t>(Color);
  if ((value & 0xFF000000u) == 0xFF000000u) return GetSysColor(static_cast<int>(value & 0xFFu));
  const auto rgb = static_cast<std::uint32_t>(ColorToRGB(Color));
  return static_cast<COLORREF>(rgb & 0x00FFFFFFu);
}

void TColourBrush::Set(TColor Color) {
  const auto value = static_cast<std::uint32_t>(Color);
  if ((value & 0xFF000000u) == 0xFF000000u) {
    own_.Reset();
    shared_ = GetSysColorBrush(static_cast<int>(value & 0xFFu));
    return;
  }
  shared_ = nullptr;
  own_.Reset(CreateSolidBrush(ToColorRef(Color)));
}

namespace {

// The 'gasp' table's tag as GetFontData takes it, and its bit for grey smoothing.
constexpr DWORD kGaspTable = 0x70736167;
constexpr unsigned kGaspDoGray = 0x0002;

// Whether the face that Font selects asks, in its own table, for grey smoothing at its size.
// A face without the table asks for nothing.
bool AsksForGreySmoothing(const LOGFONTA& Font) {
  const TFontHandle font(CreateFontIndirectA(&Font));
  const TScreenDc screen;
  const TSelection selected(screen.Get(), font.Get());
  const DWORD size = GetFontData(screen.Get(), kGaspTable, 0, nullptr, 0);
  if (size == GDI_ERROR || size < 4) return false;
  std::vector<std::uint8_t> table(size);
  if (GetFontData(screen.Get(), kGaspTable, 0, table.data(), size) != size) return false;
  TEXTMETRICA metrics{};
  GetTextMetricsA(screen.Get(), &metrics);
  const unsigned pixelsPerEm = static_cast<unsigned>(metrics.tmHeight - metrics.tmInternalLeading);
  const auto word = [&table](std::size_t at) { return unsigned(table[at] << 8 | table[at + 1]); };
  const std::size_t ranges = word(2);
  for (std::size_t range = 0; range < ranges && 8 + 4 * range <= size; ++range) {
    if (pixelsPerEm <= word(4 + 4 * range)) return (word(6 + 4 * range) & kGaspDoGray) != 0;
  }
  return false;
}

}  // namespace

TFontHandle MakeFont(const TFont& Font) {
  const TFontStyles style = Font.Style;
  const String name = Font.Name;
  LOGFONTA font{};
  font.lfHeight = Font.Height;
  font.lfWeight = style.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  font.lfItalic = style.Contains(fsItalic);
  font.lfUnderline = style.Contains(fsUnderline);
  font.lfStrikeOut = style.Contains(fsStrikeOut);
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  name.copy(font.lfFaceName, LF_FACESIZE - 1);
  // A bold or italic face is smoothed as its family's regular face is at the same size. Arial's
  // faces agree; Liberation Sans, Arial's stand-in under Wine, asks for grey smoothing in bold at
  // every size, where its regular face is hinted in black and white from 9 to 17 px, and grey
  // bold at those sizes looks no heavier than the regular text beside it.
  if (font.lfWeight != FW_NORMAL || font.lfItalic) {
    LOGFONTA regular = font;
    regular.lfWeight = FW_NORMAL;
    regular.lfItalic = FALSE;
    if (AsksForGreySmoothing(font) && !AsksForGreySmoothing(regular))
      font.lfQuality = NONANTIALIASED_QUALITY;
  }
  return TFontHandle(CreateFontIndirectA(&font));
}

UINT DrawTextAlignment(TAlignment Alignment) {
  switch (Alignment) {
    case taRightJustify:
      return DT_RIGHT;
    case taCenter:
      return DT_CENTER;
    case taLeftJustify:
      break;
  }
  return DT_LEFT;
}

HCURSOR CursorOf(TCursor Cursor) {
  switch (Cursor) {
    case crDefault:
      return nullptr;
    case crCross:
      return LoadCursor(nullptr, IDC_CROSS);
    case crIBeam:
      return LoadCursor(nullptr, IDC_IBEAM);
    case crHourGlass:
      return LoadCursor(nullptr, IDC_WAIT);
    case crHandPoint:
      return LoadCursor(nullptr, IDC_HAND);
    default:
      return LoadCursor(nullptr, IDC_ARROW);
  }
}

SIZE MeasureText(HFONT Font, const String& Text) {
  const TScreenDc screen;
  const TSelection font(screen.Get(), Font);
  const std::string measured = Text.empty() ? std::string(" ") : Text;
  RECT area{0, 0, 0, 0};
  DrawTextA(screen.Get(), measured.c_str(), static_cast<int>(measured.size()), &area,
            DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX);
  return {area.right - area.left, area.bottom - area.top};
}

String EndEllipsized(HFONT Font, const String& Text, int Width) {
  const TScreenDc screen;
  // DrawText writes the cut text back, an ellipsis longer at most, and draws it out of sight.
  const TBackBuffer hidden(screen.Get(), 1, 1);
  const TSelection font(hidden.Get(), Font);
  std::string shown = Text + std::string(4, '\0');
  RECT area{0, 0, Width, 0x4000};
  DrawTextA(hidden.Get(), shown.data(), static_cast<int>(Text.size()), &area,
            DT_EXPANDTABS | DT_NOPREFIX | DT_END_ELLIPSIS | DT_MODIFYSTRING);
  shown.resize(std::strlen(shown.c_str()));
  return shown;
}

void DrawFrame3D(HDC Dc, const RECT& Area, COLORREF TopLeft, COLORREF BottomRight) {
  const auto line = [Dc](COLORREF colour, int x, int y, int width, int height) {
    SetBkColor(Dc, colour);
    const RECT piece{x, y, x + width, y + height};
    ExtTextOutA(Dc, 0, 0, ETO_OPAQUE, &piece, nullptr, 0, nullptr);
  };
  const int width = Area.right - Area.left;
  const int height = Area.bottom - Area.top;
  if (width <= 0 || height <= 0) return;
  line(TopLeft, Area.left, Area.top, width, 1);
  line(TopLeft, Area.left, Area.top, 1, height);
  line(BottomRight, Area.left, Area.bottom - 1, width, 1);
  line(BottomRight, Area.right - 1, Area.top, 1, height);
}

HICON ProgramIcon(bool Small) {
  // The resource number of the program's icon in Program.rc.in.
  constexpr WORD kProgramIcon = 1;
  const int width = GetSystemMetrics(Small ? SM_CXSMICON : SM_CXICON);
  const int height = GetSystemMetrics(Small ? SM_CYSMICON : SM_CYICON);
  // Shared: Windows keeps one copy of each size for the whole program and frees it at its end.
  if (const HANDLE icon = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kProgramIcon),
                                     IMAGE_ICON, width, height, LR_SHARED)) {
    return static_cast<HICON>(icon);
  }
  // Without a small icon Windows makes one of the large icon.
  return Small ? nullptr : LoadIcon(nullptr, IDI_APPLICATION);
}

void ShowProgramIcon(HWND Window) {
  SendMessageA(Window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ProgramIcon(false)));
  SendMessageA(Window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ProgramIcon(true)));
}
