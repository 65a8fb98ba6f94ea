/*
 * Starts the Python test-host harness as a child process, waits for its "host-ready" line and
 * reads the host's addresses from it. Questions about the responder's events are answered by
 * reparsing the harness's JSON-lines output on each call. The harness lives as long as the
 * TTestHost, whose destructor closes its stdin and kills it if it does not exit in time.
 */
#include "TestHost.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

namespace kvarza::nettest {

namespace {

using Json = nlohmann::json;

std::string NetTestsDir() {
  // The environment variable, when set, wins over the directory fixed at build time.
  if (const char* dir = std::getenv("KVARZA_NET_TESTS_DIR")) return dir;
  return KVARZA_NET_TESTS_DIR;
}

// The system's interpreter starts in a tenth of the time of a version manager's shim.
std::string Python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

}  // namespace

bool InPrivateNamespace() {
  const char* flag = std::getenv("KVARZA_IN_PRIVATE_NETNS");
  return flag != nullptr && std::string(flag) == "1";
}

const char* ResponderModeName(TResponderMode mode) noexcept {
  switch (mode) {
    case TResponderMode::Echo: return "echo";
    case TResponderMode::Silent: return "silent";
    case TResponderMode::WrongSequenceFirst: return "wrong-seq";
    case TResponderMode::ShortFirst: return "short-first";
    case TResponderMode::Unreachable: return "unreachable";
    case TResponderMode::UnreachableThenEcho: return "unreachable-then-echo";
    case TResponderMode::Noise: return "noise";
  }
  // Reached only for a value outside the enumerators, which then runs as echo.
  return "echo";
}

TTestHost::TTestHost(const TTestHostOptions& options) {
  // The noise duration goes to the harness in seconds as text, so 2500 ms becomes "2.500000".
  FHarness = std::make_unique<TChildProcess>(
      std::vector<std::string>{Python(), NetTestsDir() + "/testhost.py", "--index", "auto",
                               "--mode", ResponderModeName(options.Mode),
                               "--delay-ms", std::to_string(options.DelayMs),
                               "--noise-ms", std::to_string(options.NoiseEveryMs),
                               "--noise-for", std::to_string(options.NoiseForMs / 1000.0),
                               "--seconds", std::to_string(options.LifeSeconds)},
      true);
  if (!FHarness->WaitForStdout("\"host-ready\"", std::chrono::seconds(15))) {
    // Closing stdin ends the harness; the short wait lets it exit before its error output goes
    // into the exception.
    FHarness->CloseStdin();
    FHarness->Wait(std::chrono::seconds(5));
    throw std::runtime_error("test host did not start: " + FHarness->Stderr());
  }
  std::istringstream lines(FHarness->Stdout());
  for (std::string line; std::getline(lines, line);) {
    // Parsing without exceptions yields a discarded value for lines that are not JSON, and those
    // are skipped. at() throws if the ready line lacks a field, and a later ready line would
    // overwrite an earlier one.
    const auto ready = Json::parse(line, nullptr, false);
    if (ready.is_discarded() || ready.value("event", "") != "host-ready") continue;
    FIndex = ready.at("index");
    FHostV4 = ready.at("host_v4");
    FHostV6 = ready.at("host_v6");
    FHostV6Tail = ready.at("host_v6_tail");
    FHostV6Full = ready.at("host_v6_full");
    FHostV6TailFull = ready.at("host_v6_tail_full");
    FLocalV4 = ready.at("local_v4");
    FLocalV6 = ready.at("local_v6");
    FLocalV6Full = ready.at("local_v6_full");
  }
}

TTestHost::~TTestHost() {
  // Closing its stdin ends the harness, which ends the responder; the host's namespace and
  // the veth pair go with the responder.
  FHarness->CloseStdin();
  // Kill only after 8 s without an exit, so the destructor does not wait on a harness that ignores
  // its closed stdin.
  if (!FHarness->Wait(std::chrono::seconds(8))) FHarness->Kill();
}

std::vector<TResponderEvent> TTestHost::ParseEvents(const std::string& event) const {
  std::vector<TResponderEvent> events;
  // Each call reparses all the output read so far, so events from earlier in the run come back
  // again; fields a line lacks keep their defaults.
  std::istringstream lines(FHarness->Stdout());
  for (std::string line; std::getline(lines, line);) {
    const auto j = Json::parse(line, nullptr, false);
    if (j.is_discarded() || j.value("event", "") != event) continue;
    TResponderEvent e;
    e.Event = event;
    e.Family = j.value("family", 0);
    e.What = j.value("what", "");
    e.Source = j.value("source", "");
    e.Destination = j.value("destination", "");
    e.Identifier = j.value("identifier", std::uint16_t{0});
    e.Sequence = j.value("sequence", std::uint16_t{0});
    e.Length = j.value("length", std::uint32_t{0});
    e.ChecksumOk = j.value("checksum_ok", false);
    e.HopLimit = j.value("hop_limit", 0);
    e.Type = j.value("type", 0);
    events.push_back(std::move(e));
  }
  return events;
}

std::vector<TResponderEvent> TTestHost::Events(const std::string& event, std::size_t atLeast,
                                               std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    auto events = ParseEvents(event);
    // With atLeast 0 this returns on the first pass; at the deadline it returns whatever has come,
    // possibly fewer than asked.
    if (events.size() >= atLeast || std::chrono::steady_clock::now() >= deadline) return events;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace kvarza::nettest
