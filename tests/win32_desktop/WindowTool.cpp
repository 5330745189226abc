// A small tool that the Windows stage of CI runs beside the programs (under Wine there is no
// window manager to ask): waits for windows, tells where they are, reads their texts, clicks
// into them, answers message boxes and closes windows by message.
//
//   window-tool wait CAPTION SECONDS       a visible top-level window so captioned appears
//   window-tool gone CAPTION SECONDS       no such window is left
//   window-tool rect CAPTION               has the form painted, then prints its outer rectangle:
//                                          left top width height
//   window-tool texts CAPTION              prints the texts of the form's visible child windows
//   window-tool click CAPTION X Y          a left click at X,Y of the form's client area
//   window-tool child CAPTION X Y          names the window that lies at X,Y of the client area
//                                          (a number that tells pages apart)
//   window-tool choose CAPTION X Y INDEX   drops down the combo box at X,Y and chooses item
//                                          INDEX, as the user does with the mouse
//   window-tool close CAPTION              sends the form WM_CLOSE
//   window-tool focus CAPTION              prints the class of the window that has the keyboard
//                                          focus in the form's program, or "none"
//   window-tool keys CAPTION KEY...        brings the form to the front and types the keys as
//                                          the keyboard does: enter, escape, tab, space, or two
//                                          held together such as alt+f4 and shift+tab
//   window-tool box CAPTION SECONDS        waits for a message box so captioned, prints its text
//   window-tool press CAPTION ok|cancel|yes|no   presses a button of that message box
//
// A form is a window of the class library's own class; a message box is a dialog. A program's
// message boxes may carry its form's caption.
// Exit status 0 on success, 1 when the window is not there in time, 2 for a usage error.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kPollMs = 50;

constexpr const char* kFormClass = "KitContainer";
constexpr const char* kBoxClass = "#32770";

HWND FindVisible(const char* type, const char* caption) {
  const HWND window = FindWindowA(type, caption);
  return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

HWND AwaitWindow(const char* type, const char* caption, int seconds) {
  for (int waited = 0; waited <= seconds * 1000; waited += kPollMs) {
    if (const HWND window = FindVisible(type, caption)) return window;
    Sleep(kPollMs);
  }
  return nullptr;
}

BOOL CALLBACK PrintText(HWND child, LPARAM) {
  char text[512] = {};
  GetWindowTextA(child, text, sizeof text);
  if (IsWindowVisible(child) && text[0] != '\0') std::printf("%s\n", text);
  return TRUE;
}

// The deepest visible child under a client point, and the point in its coordinates.
HWND DeepestAt(HWND window, POINT& at) {
  for (;;) {
    const HWND child = ChildWindowFromPointEx(window, at, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
    if (child == nullptr || child == window) return window;
    MapWindowPoints(window, child, &at, 1);
    window = child;
  }
}

bool IsClass(HWND window, const char* name) {
  char type[64] = {};
  GetClassNameA(window, type, sizeof type);
  return lstrcmpiA(type, name) == 0;
}

int ButtonId(const char* name) {
  if (std::strcmp(name, "ok") == 0) return IDOK;
  if (std::strcmp(name, "cancel") == 0) return IDCANCEL;
  if (std::strcmp(name, "yes") == 0) return IDYES;
  if (std::strcmp(name, "no") == 0) return IDNO;
  return 0;
}

int Usage();

struct TKeyName {
  const char* Name;
  WORD Key;
};

constexpr TKeyName kKeys[] = {{"enter", VK_RETURN}, {"escape", VK_ESCAPE}, {"tab", VK_TAB},
                              {"space", VK_SPACE},  {"alt", VK_MENU},      {"shift", VK_SHIFT},
                              {"f4", VK_F4}};

WORD KeyNamed(const std::string& name) {
  for (const TKeyName& key : kKeys) {
    if (name == key.Name) return key.Key;
  }
  return 0;
}

INPUT KeyInput(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

// "alt+f4": the keys down in their order, then up in the other; false for an unknown name.
bool AddChord(const std::string& chord, std::vector<INPUT>& inputs) {
  std::vector<WORD> keys;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = chord.find('+', start);
    const WORD key = KeyNamed(chord.substr(start, plus == std::string::npos ? plus : plus - start));
    if (key == 0) return false;
    keys.push_back(key);
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  for (const WORD key : keys) inputs.push_back(KeyInput(key, false));
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) inputs.push_back(KeyInput(*key, true));
  return true;
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

// The program's loop takes the keys from its queue: they are typed once the form is in front.
int TypeKeys(HWND window, int count, char** names) {
  std::vector<INPUT> inputs;
  for (int i = 0; i < count; ++i) {
    if (!AddChord(names[i], inputs)) return Usage();
  }
  SetForegroundWindow(window);
  for (int waited = 0; GetForegroundWindow() != window; waited += kPollMs) {
    if (waited > 10000) {
      std::fprintf(stderr, "window-tool: the form does not come to the front\n");
      return 1;
    }
    Sleep(kPollMs);
  }
  for (INPUT& input : inputs) {
    SendInput(1, &input, sizeof input);
    Sleep(kPollMs);
  }
  return 0;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: window-tool wait|gone|rect|texts|click|child|choose|box|press|close|focus|keys CAPTION [...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const char* caption = argv[2];
  if (command == "wait" && argc == 4)
    return AwaitWindow(nullptr, caption, std::atoi(argv[3])) != nullptr ? 0 : 1;
  if (command == "box" && argc == 4) {
    const HWND box = AwaitWindow(kBoxClass, caption, std::atoi(argv[3]));
    if (box == nullptr) return 1;
    char text[1024] = {};
    // The text of a message box is its static control 0xFFFF.
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    std::printf("%s\n", text);
    return 0;
  }
  if (command == "press" && argc == 4) {
    const HWND box = FindVisible(kBoxClass, caption);
    const int button = ButtonId(argv[3]);
    if (button == 0) return Usage();
    if (box == nullptr) {
      std::fprintf(stderr, "window-tool: no message box \"%s\"\n", caption);
      return 1;
    }
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
    return 0;
  }
  if (command == "gone" && argc == 4) {
    for (int waited = 0; waited <= std::atoi(argv[3]) * 1000; waited += kPollMs) {
      if (FindWindowA(nullptr, caption) == nullptr) return 0;
      Sleep(kPollMs);
    }
    return 1;
  }
  const HWND window = FindVisible(kFormClass, caption);
  if (window == nullptr) {
    std::fprintf(stderr, "window-tool: no form \"%s\"\n", caption);
    return 1;
  }
  if (command == "rect" && argc == 3) {
    // Painted now, children too: the program's loop may not have come to it yet.
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT outer{};
    GetWindowRect(window, &outer);
    std::printf("%ld %ld %ld %ld\n", outer.left, outer.top, outer.right - outer.left,
                outer.bottom - outer.top);
    return 0;
  }
  if (command == "texts" && argc == 3) {
    EnumChildWindows(window, PrintText, 0);
    return 0;
  }
  if (command == "click" && argc == 5) {
    POINT at{std::atoi(argv[3]), std::atoi(argv[4])};
    const HWND target = DeepestAt(window, at);
    PostMessageA(target, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    PostMessageA(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageA(target, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    return 0;
  }
  if (command == "child" && argc == 5) {
    POINT at{std::atoi(argv[3]), std::atoi(argv[4])};
    std::printf("%p\n", static_cast<void*>(DeepestAt(window, at)));
    return 0;
  }
  if (command == "choose" && argc == 6) {
    POINT at{std::atoi(argv[3]), std::atoi(argv[4])};
    HWND combo = DeepestAt(window, at);
    // The point may lie on the combo box's own edit field.
    if (!IsClass(combo, "ComboBox")) combo = GetParent(combo);
    if (combo == nullptr || !IsClass(combo, "ComboBox")) {
      std::fprintf(stderr, "window-tool: no combo box there\n");
      return 1;
    }
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    const LRESULT chosen =
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(std::atoi(argv[5])), 0);
    if (chosen == CB_ERR) {
      SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
      std::fprintf(stderr, "window-tool: the list has no item %s\n", argv[5]);
      return 1;
    }
    SendMessageA(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    return 0;
  }
  if (command == "focus" && argc == 3) {
    const HWND focused = FocusOf(window);
    char type[64] = "none";
    if (focused != nullptr) GetClassNameA(focused, type, sizeof type);
    std::printf("%s\n", type);
    return 0;
  }
  if (command == "keys" && argc >= 4) return TypeKeys(window, argc - 3, argv + 3);
  if (command == "close" && argc == 3) {
    PostMessageA(window, WM_CLOSE, 0, 0);
    return 0;
  }
  return Usage();
}
