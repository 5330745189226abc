// A small tool of the release tests (scripts/test-release) that reads, under Wine, what Windows
// reads from the installed kit: a program's version resource and manifest, and a shortcut.
//
//   release-facts version FILE      prints "name=value" lines: the fixed file and product
//                                   versions (FileVersionNumbers, ProductVersionNumbers) and
//                                   the strings of the first translation
//   release-facts manifest FILE     prints the program's manifest (resource 1 of RT_MANIFEST)
//   release-facts shortcut FILE     prints the target, working folder, arguments and icon of
//                                   a shortcut (.lnk) as "name=value" lines
// Exit status 0 on success, 1 when the file has no such facts, 2 for a usage error.
#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Version(const char* file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(file, &ignored);
  if (size == 0) return 1;
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(file, 0, size, data.data())) return 1;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) &&
      length >= sizeof *fixed) {
    std::printf("FileVersionNumbers=%d.%d.%d.%d\n", HIWORD(fixed->dwFileVersionMS),
                LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                LOWORD(fixed->dwFileVersionLS));
    std::printf("ProductVersionNumbers=%d.%d.%d.%d\n", HIWORD(fixed->dwProductVersionMS),
                LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                LOWORD(fixed->dwProductVersionLS));
  }
  struct Translation {
    WORD language;
    WORD codePage;
  }* translations = nullptr;
  if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translations), &length) ||
      length < sizeof *translations) {
    return 1;
  }
  for (const char* name : {"CompanyName", "FileDescription", "FileVersion", "InternalName",
                           "LegalCopyright", "OriginalFilename", "ProductName",
                           "ProductVersion"}) {
    char path[128];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translations->language,
                  translations->codePage, name);
    char* value = nullptr;
    if (VerQueryValueA(data.data(), path, reinterpret_cast<void**>(&value), &length) &&
        length > 0) {
      std::printf("%s=%s\n", name, value);
    }
  }
  return 0;
}

int Manifest(const char* file) {
  const HMODULE module = LoadLibraryExA(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return 1;
  int status = 1;
  if (const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
    const HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes != nullptr) {
      std::fwrite(bytes, 1, SizeofResource(module, found), stdout);
      status = 0;
    }
  }
  FreeLibrary(module);
  return status;
}

int Shortcut(const char* file) {
  if (FAILED(CoInitialize(nullptr))) return 1;
  int status = 1;
  IShellLinkA* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* persisted = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persisted)))) {
      wchar_t wide[MAX_PATH] = {};
      MultiByteToWideChar(CP_ACP, 0, file, -1, wide, MAX_PATH);
      if (SUCCEEDED(persisted->Load(wide, STGM_READ))) {
        char text[MAX_PATH] = {};
        int icon = 0;
        link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
        std::printf("Target=%s\n", text);
        text[0] = '\0';
        link->GetWorkingDirectory(text, MAX_PATH);
        std::printf("WorkingDirectory=%s\n", text);
        text[0] = '\0';
        link->GetArguments(text, MAX_PATH);
        std::printf("Arguments=%s\n", text);
        text[0] = '\0';
        link->GetIconLocation(text, MAX_PATH, &icon);
        std::printf("Icon=%s,%d\n", text, icon);
        status = 0;
      }
      persisted->Release();
    }
    link->Release();
  }
  CoUninitialize();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: release-facts version|manifest|shortcut FILE\n");
    return 2;
  }
  const std::string command = argv[1];
  if (command == "version") return Version(argv[2]);
  if (command == "manifest") return Manifest(argv[2]);
  if (command == "shortcut") return Shortcut(argv[2]);
  std::fprintf(stderr, "usage: release-facts version|manifest|shortcut FILE\n");
  return 2;
}
