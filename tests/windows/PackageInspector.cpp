// kvarza-package-inspector: reads back what the packaging put into our files, through the
// same calls Explorer and the shell use, and prints it as KEY=VALUE lines (UTF-8).
//
//   resources FILE.exe   the fixed and string version information, the number of icon
//                        groups and manifests, then "manifest:" and the manifest's text
//   shortcut FILE.lnk    the shortcut's target, working folder, icon and description
//
// Exit status: 0 read, 1 not readable, 2 usage.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Utf8Output.h"

namespace {

// Each call writes one KEY=VALUE record ending in a newline, and WriteUtf8 turns the wide text
// from the version and shell calls into UTF-8.
void Line(const std::wstring& key, const std::wstring& value) {
  WriteUtf8(key + L"=" + value + L"\n");
}

std::wstring Quad(DWORD high, DWORD low) {
  return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." + std::to_wstring(HIWORD(low)) +
         L"." + std::to_wstring(LOWORD(low));
}

// The LONG_PTR carries the address of the caller's int, which goes up once per resource name;
// returning TRUE keeps the enumeration going to the end.
BOOL CALLBACK CountOne(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

int CountResources(HMODULE module, LPCWSTR type) {
  int count = 0;
  // The return value is not checked, so a type with no resources, or a failed enumeration, leaves
  // the count at 0.
  EnumResourceNamesW(module, type, CountOne, reinterpret_cast<LONG_PTR>(&count));
  return count;
}

int Resources(const wchar_t* file) {
  DWORD ignored = 0;
  // A zero size ends the command with status 1 before anything is printed.
  const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
  if (size == 0) {
    std::fprintf(stderr, "no version information (error %lu)\n", GetLastError());
    return 1;
  }
  std::vector<BYTE> info(size);
  if (!GetFileVersionInfoW(file, 0, size, info.data())) return 1;

  void* value = nullptr;
  UINT length = 0;
  // The root block "\\" is the fixed-size part, and the length check makes sure the block is long
  // enough to read its fields.
  if (VerQueryValueW(info.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    Line(L"FixedSignature", std::to_wstring(fixed->dwSignature));
    Line(L"FixedFileVersion", Quad(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
    Line(L"FixedProductVersion", Quad(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
    Line(L"FixedFileType", std::to_wstring(fixed->dwFileType));
  }
  // Every language the file names, and its strings under the first, as Explorer reads them.
  struct Translation {
    // One table entry is two WORDs, a language followed by a code page, laid out the same as the
    // VarFileInfo Translation array.
    WORD language, codePage;
  };
  if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < sizeof(Translation)) {
    std::fprintf(stderr, "no translation table\n");
    return 1;
  }
  const auto* translations = static_cast<const Translation*>(value);
  wchar_t block[16];
  // The length is in bytes, so dividing by the 4-byte entry gives the entry count; e.g. 8 bytes
  // print two Translation lines.
  for (UINT i = 0; i < length / sizeof(Translation); ++i) {
    // The pair becomes eight uppercase hex digits, language first, which is the name of its
    // StringFileInfo block; e.g. 0x0409 and 0x04B0 give "040904B0".
    swprintf(block, 16, L"%04X%04X", translations[i].language, translations[i].codePage);
    Line(L"Translation", block);
  }
  swprintf(block, 16, L"%04X%04X", translations[0].language, translations[0].codePage);
  for (const wchar_t* name : {L"ProductName", L"CompanyName", L"FileDescription", L"LegalCopyright", L"FileVersion",
                              L"ProductVersion", L"OriginalFilename", L"InternalName"}) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\") + block + L"\\" + name;
    // Absent strings are skipped without a message, so a missing key in the output means the file
    // has no such string under the first translation.
    if (VerQueryValueW(info.data(), path.c_str(), &value, &length) && length > 0) {
      Line(name, static_cast<const wchar_t*>(value));
    }
  }

  // These flags map the file for resource lookup only, without running its code or resolving its
  // imports.
  HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return 1;
  Line(L"IconGroups", std::to_wstring(CountResources(module, MAKEINTRESOURCEW(14))));  // RT_GROUP_ICON
  Line(L"Manifests", std::to_wstring(CountResources(module, MAKEINTRESOURCEW(24))));   // RT_MANIFEST
  // The program's manifest is resource 1; a DLL's would be 2.
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  if (found != nullptr) {
    // The manifest is copied as stored, by its resource size rather than up to a terminator, and
    // bypasses the UTF-8 conversion that Line applies.
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
    std::fputs("manifest:\n", stdout);
    std::fwrite(bytes, 1, SizeofResource(module, found), stdout);
  }
  FreeLibrary(module);
  return 0;
}

int Shortcut(const wchar_t* file) {
  // Once COM is initialised, every later path passes through CoUninitialize below, whether the
  // shortcut loads or not.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  IShellLinkW* link = nullptr;
  IPersistFile* persist = nullptr;
  int status = 1;
  // The && chain stops at the first failure; status stays 1, and whichever interfaces were
  // obtained are released below.
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
      SUCCEEDED(persist->Load(file, STGM_READ))) {
    // One buffer serves each query; emptying it before every call keeps an earlier value from
    // being printed again by a call that succeeds without writing.
    wchar_t text[MAX_PATH * 2] = L"";
    int index = 0;
    // SLGP_RAWPATH asks for the path as stored, without expanding environment variables.
    if (SUCCEEDED(link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) Line(L"Target", text);
    text[0] = L'\0';
    if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH * 2))) Line(L"WorkingDirectory", text);
    text[0] = L'\0';
    if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH * 2, &index))) {
      Line(L"Icon", text);
      Line(L"IconIndex", std::to_wstring(index));
    }
    text[0] = L'\0';
    if (SUCCEEDED(link->GetDescription(text, MAX_PATH * 2))) Line(L"Description", text);
    // Status is 0 once the file loads, even if some of the getters failed and their lines are
    // missing.
    status = 0;
  }
  if (persist != nullptr) persist->Release();
  if (link != nullptr) link->Release();
  CoUninitialize();
  return status;
}

}  // namespace

int main() {
  int count = 0;
  // Wide arguments keep paths that the ANSI code page cannot hold; exactly program, command and
  // file are accepted, and anything else prints the usage and returns 2.
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  int status = 2;
  if (args != nullptr && count == 3 && std::wstring(args[1]) == L"resources") {
    status = Resources(args[2]);
  } else if (args != nullptr && count == 3 && std::wstring(args[1]) == L"shortcut") {
    status = Shortcut(args[2]);
  } else {
    std::fputs("usage: kvarza-package-inspector resources FILE.exe | shortcut FILE.lnk\n", stderr);
  }
  // The argument array from CommandLineToArgvW is released here, after the handler has finished
  // with args[2].
  LocalFree(args);
  std::fflush(stdout);
  return status;
}
