// The run-time loading of Winsock: what the user reads when the library or one of its
// functions is missing, and that every function the backend calls is found by its name.
#include "raw/winsock/WinsockLibrary.h"

#include <gtest/gtest.h>

#include "raw/NetExceptions.h"
#include "raw/SocketApi.h"

namespace kvarza::winsock {
namespace {

// Walks the TFunction values from 0 up to Count, which relies on the enumeration being contiguous;
// the streamed name shows which lookup threw.
TEST(WinsockLibraryTest, EveryFunctionIsFoundInTheSystemLibrary) {
  TWinsockLibrary library;
  for (std::size_t i = 0; i < static_cast<std::size_t>(TFunction::Count); ++i) {
    const auto which = static_cast<TFunction>(i);
    EXPECT_NO_THROW(library.Function<FARPROC>(which)) << TWinsockLibrary::FunctionName(which);
  }
}

TEST(WinsockLibraryTest, MissingFunctionIsNamedAndCarries10093) {
  // A library that loads but has no socket functions.
  TWinsockLibrary library("KERNEL32.DLL");
  // Each lookup must throw EWinsockStubError with the function's own name at the end of its
  // message and code 10093; a lookup that returns instead is reported by ADD_FAILURE.
  for (const auto which : {TFunction::WSAStartup, TFunction::select}) {
    try {
      library.Function<FARPROC>(which);
      ADD_FAILURE() << "no exception for " << TWinsockLibrary::FunctionName(which);
    } catch (const EWinsockStubError& e) {
      EXPECT_EQ(e.Message(), std::string("Error on call Winsock2 library function ") +
                                 TWinsockLibrary::FunctionName(which));
      EXPECT_EQ(e.ErrorCode(), 10093);
    }
  }
}

// The message must start with the file name in brackets and a colon, followed by a system reason
// that is not empty and has been trimmed at its end. Loaded() stays false after the failure.
TEST(WinsockLibraryTest, LoadFailureGivesTheFileAndTheSystemReason) {
  TWinsockLibrary library("kvarza-no-such-library.dll");
  try {
    library.Load();
    FAIL() << "the library loaded";
  } catch (const EWinsockStubError& e) {
    const std::string head = "Error on loading Winsock2 library (kvarza-no-such-library.dll): ";
    ASSERT_EQ(e.Message().substr(0, head.size()), head);
    const std::string reason = e.Message().substr(head.size());
    ASSERT_FALSE(reason.empty());
    EXPECT_NE(reason.back(), '.');
    EXPECT_NE(reason.back(), ' ');
    EXPECT_NE(reason.back(), '\n');
  }
  EXPECT_FALSE(library.Loaded());
}

TEST(WinsockLibraryTest, LoadFailureWithoutCodeHasNoReason) {
  // With code 0 no system text is appended, so the message ends at the bracket, with no colon.
  EXPECT_EQ(LoadFailureMessage("WS2_32.DLL", 0), "Error on loading Winsock2 library (WS2_32.DLL)");
}

TEST(WinsockLibraryTest, SystemTextLosesTrailingBlanksBreaksAndPeriods) {
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"The specified module could not be found.\r\n", "The specified module could not be found"},
      {"Access is denied. \r\n", "Access is denied"},
      {"Version 2.2...", "Version 2.2"},
      {"No full stop", "No full stop"},
      {" . \r\n", ""},
      {"", ""},
  };
  // The cases show that trimming repeats until no trailing space, CR, LF or period is left, so " .
  // \r\n" becomes empty, while inner periods such as the one in "2.2" stay.
  for (const auto& c : cases) EXPECT_EQ(TrimSystemText(c.Text), c.Expected) << c.Text;
}

// The system-backed API must report the IPv6 name services once StartUp has run; CleanUp is paired
// with it.
TEST(WinsockLibraryTest, IPv6NameServicesComeFromTheSystemLibrary) {
  const auto api = CreateSystemSocketApi();
  api->StartUp();
  EXPECT_TRUE(api->IPv6NameServicesAvailable());
  api->CleanUp();
}

}  // namespace
}  // namespace kvarza::winsock
