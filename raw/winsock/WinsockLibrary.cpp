/*
 * Loads a Winsock library by file name on first need and resolves its functions lazily, caching
 * each address in a slot indexed by TFunction. Function<F> goes through Lookup, which calls Load
 * only while a slot is still empty, so the first function request is what loads the library;
 * Exports probes any name without raising. Failures raise EWinsockStubError, whose load text comes
 * from LoadFailureMessage. That text takes the system's wording from SystemErrorText, converted to
 * UTF-8 by Utf8 and trimmed by TrimSystemText.
 */
#include "raw/winsock/WinsockLibrary.h"

#include <string_view>

#include "raw/NetExceptions.h"
#include "raw/SocketErrors.h"

namespace kvarza::winsock {

namespace {

// Indexed by TFunction value, so the order must match the enum; the size is tied to
// TFunction::Count, and a name left out would be value-initialised to a null pointer.
constexpr std::array<const char*, static_cast<std::size_t>(TFunction::Count)> kFunctionNames{
    "WSAStartup", "WSACleanup", "WSAGetLastError", "WSAIoctl", "socket",      "closesocket", "shutdown",
    "setsockopt", "select",     "recvfrom",        "sendto",   "getaddrinfo", "freeaddrinfo", "connect",
    "getsockname"};

std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  // Two passes: with a null buffer the call returns the byte count needed, and the second call
  // fills exactly that many.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  // A failed conversion gives an empty string rather than raising.
  if (size <= 0) return {};
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), size, nullptr, nullptr);
  return result;
}

}  // namespace

void TWinsockLibrary::Load() {
  // Repeated calls keep the first module.
  if (FModule != nullptr) return;
  FModule = LoadLibraryA(FFileName.c_str());
  // Read at once: anything called in between may overwrite it.
  if (FModule == nullptr) throw EWinsockStubError(LoadFailureMessage(FFileName, GetLastError()));
}

FARPROC TWinsockLibrary::Lookup(TFunction which) {
  // at() raises std::out_of_range for TFunction::Count or any value beyond it.
  auto& slot = FFunctions.at(static_cast<std::size_t>(which));
  if (slot != nullptr) return slot;
  Load();
  // A failed lookup leaves the slot null, so the next call tries GetProcAddress again.
  slot = GetProcAddress(FModule, FunctionName(which));
  if (slot == nullptr) {
    throw EWinsockStubError(std::string("Error on call Winsock2 library function ") + FunctionName(which),
                            SocketErrors::NotInitialised);
  }
  return slot;
}

// The result is not cached in any slot, and a load failure yields false.
bool TWinsockLibrary::Exports(const char* name) noexcept {
  try {
    Load();
  } catch (...) {
    return false;
  }
  return GetProcAddress(FModule, name) != nullptr;
}

const char* TWinsockLibrary::FunctionName(TFunction which) noexcept {
  return kFunctionNames[static_cast<std::size_t>(which)];
}

std::string LoadFailureMessage(const std::string& fileName, DWORD code) {
  std::string message = "Error on loading Winsock2 library (" + fileName + ")";
  // A code of 0 adds nothing, so the message ends at ")".
  if (code != 0) message += ": " + SystemErrorText(code);
  return message;
}

std::string SystemErrorText(DWORD code) {
  wchar_t* text = nullptr;
  // ALLOCATE_BUFFER makes the system allocate the text and store its address through the cast
  // pointer; LocalFree releases it below.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string result;
  if (length != 0 && text != nullptr) result = Utf8(std::wstring_view(text, length));
  if (text != nullptr) LocalFree(text);
  return TrimSystemText(std::move(result));
}

std::string TrimSystemText(std::string text) {
  while (!text.empty()) {
    const char last = text.back();
    // Strips trailing blanks, line breaks and periods in any mix, e.g. "Access is denied.\r\n"
    // becomes "Access is denied".
    if (last != ' ' && last != '\t' && last != '\r' && last != '\n' && last != '.') break;
    text.pop_back();
  }
  return text;
}

}  // namespace kvarza::winsock
