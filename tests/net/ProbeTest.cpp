// kvarza-probe as a user runs it: its JSON lines, its exit statuses, an unprivileged user
// with and without ICMP datagram sockets, and the pace it keeps for such a user.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "NetTest.h"
#include "RawSocketsRefused.h"

namespace kvarza::nettest {
namespace {

using Json = nlohmann::ordered_json;
using std::chrono::seconds;

std::string ProbePath() {
  if (const char* path = std::getenv("KVARZA_PROBE")) return path;
  return KVARZA_PROBE_PATH;
}

std::vector<Json> JsonLines(const std::string& text) {
  std::vector<Json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

TRunResult RunProbe(std::vector<std::string> args) {
  args.insert(args.begin(), ProbePath());
  return RunProgram(args, seconds(20));
}

// A copy of the probe that uid 65534 can reach, wherever the build tree lies, run as that
// user with no capabilities.
class TUnprivilegedProbe {
 public:
  TUnprivilegedProbe() {
    char dir[] = "/tmp/kvarza-probe-XXXXXX";
    if (::mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp failed");
    FDir = dir;
    FCopy = FDir / "kvarza-probe";
    std::filesystem::copy_file(ProbePath(), FCopy);
    ::chmod(FDir.c_str(), 0755);
    ::chmod(FCopy.c_str(), 0755);
  }
  ~TUnprivilegedProbe() { std::filesystem::remove_all(FDir); }
  TUnprivilegedProbe(const TUnprivilegedProbe&) = delete;
  TUnprivilegedProbe& operator=(const TUnprivilegedProbe&) = delete;

  TRunResult Run(const std::vector<std::string>& args) const {
    std::vector<std::string> command{"setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups",
                                     FCopy.string()};
    command.insert(command.end(), args.begin(), args.end());
    return RunProgram(command, seconds(20));
  }

 private:
  std::filesystem::path FDir;
  std::filesystem::path FCopy;
};

class Probe : public TNetTest {};

TEST_F(Probe, PrintsOneStatusLinePerPingWithEveryField) {
  const auto run = RunProbe({"-c", "2", "-t", "1000", "127.0.0.1"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Err;
  const auto lines = JsonLines(run.Out);
  ASSERT_EQ(lines.size(), 2u);
  const std::vector<std::pair<std::string, Json::value_t>> fields = {
      {"Host", Json::value_t::string},
      {"ByteCount", Json::value_t::number_unsigned},
      {"SourceAddress", Json::value_t::string},
      {"TargetAddress", Json::value_t::string},
      {"IcmpType", Json::value_t::number_unsigned},
      {"IcmpCode", Json::value_t::number_unsigned},
      {"SequenceNumber", Json::value_t::number_unsigned},
      {"RoundTripMs", Json::value_t::number_unsigned},
      {"ReplyTtl", Json::value_t::number_unsigned},
      {"StatusKind", Json::value_t::string},
      {"StatusMessage", Json::value_t::string},
      {"RedirectAddress", Json::value_t::string},
  };
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const auto& line = lines[n];
    SCOPED_TRACE(line.dump());
    ASSERT_EQ(line.size(), fields.size());
    std::size_t i = 0;
    for (const auto& [key, value] : line.items()) {
      EXPECT_EQ(key, fields[i].first);
      EXPECT_EQ(value.type(), fields[i].second) << key;
      ++i;
    }
    EXPECT_EQ(line["Host"], "127.0.0.1");
    EXPECT_EQ(line["StatusKind"], "rkEcho");
    EXPECT_EQ(line["StatusMessage"], "Echo");
    EXPECT_EQ(line["SourceAddress"], "127.0.0.1");
    EXPECT_EQ(line["ByteCount"], 52);  // the probe's default size, 32, and the IPv4 header
    EXPECT_EQ(line["SequenceNumber"], TIcmpClient::InitialSequence + n);
  }
}

TEST_F(Probe, PingsTheIPv6Loopback) {
  const auto run = RunProbe({"-6", "-t", "1000", "::1"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Err;
  const auto lines = JsonLines(run.Out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["StatusKind"], "rkEcho");
  EXPECT_TRUE(lines[0]["IcmpType"] == 129 || lines[0]["IcmpType"] == 128) << lines[0].dump();
  EXPECT_EQ(lines[0]["SourceAddress"], "0:0:0:0:0:0:0:1");
  EXPECT_EQ(lines[0]["TargetAddress"], "0:0:0:0:0:0:0:1");
}

// 0 when every ping completed, time-outs included; 1 when one failed; 2 for usage errors,
// among them every request the client could not make, refused before anything is sent.
TEST_F(Probe, ExitStatusTellsCompletedFailedAndMisused) {
  TTestHost silent(TResponderMode::Silent);
  const struct {
    std::vector<std::string> Args;
    int Status;
    const char* Says;  // in stdout (0 and 1) or stderr (2)
  } cases[] = {
      {{"--help"}, 0, "Usage: kvarza-probe"},
      {{"--version"}, 0, "kvarza-probe " KVARZA_VERSION "\n"},
      {{"-t", "300", silent.HostV4()}, 0, "\"StatusKind\":\"rkTimedOut\""},
      {{"-t", "300", "no-such-host.test"}, 1, "\"Message\":\"Socket Error # 11001\\r\\nHost not found.\""},
      {{"-t", "300", "127.0.0.1", "no-such-host.test"}, 1, "\"StatusKind\":\"rkEcho\""},
      {{"-x", "127.0.0.1"}, 2, "unknown option -x"},
      {{"-c", "abc", "127.0.0.1"}, 2, "not a number"},
      {{"-t", "12x", "127.0.0.1"}, 2, "not a number"},
      {{"-s", "", "127.0.0.1"}, 2, "not a number"},
      {{"-c", "99999999999", "127.0.0.1"}, 2, "not a number"},
      {{"-c", "0", "127.0.0.1"}, 2, "COUNT"},
      {{"127.0.0.1", "-c"}, 2, "needs a value"},
      {{}, 2, "no host"},
      {{"-s", "11", "127.0.0.1"}, 2, "SIZE must be from 12"},
      {{"-s", "-1", "127.0.0.1"}, 2, "SIZE must be from 12"},
      {{"-s", "65516", "127.0.0.1"}, 2, "to 65515 (the largest ICMP message over IPv4)"},
      {{"-s", "65535", "127.0.0.1"}, 2, "to 65515"},
      {{"-6", "-s", "65536", "::1"}, 2, "to 65535 (the largest ICMP message over IPv6)"},
      {{"-s", "65536", "-6", "::1"}, 2, "to 65535"},
      {{"-s", "12", "-p", "x", "127.0.0.1"}, 2, "PAYLOAD has 1 bytes; SIZE 12 carries at most 0"},
      {{"-p", "123456789012345678901", "127.0.0.1"}, 2, "SIZE 32 carries at most 20"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.Args) shown += a + ' ';
    SCOPED_TRACE(shown);
    const auto run = RunProbe(c.Args);
    EXPECT_EQ(run.ExitStatus, c.Status) << run.Out << run.Err;
    EXPECT_NE((c.Status == 2 ? run.Err : run.Out).find(c.Says), std::string::npos) << run.Out << run.Err;
    if (c.Status == 2) {
      EXPECT_TRUE(run.Out.empty()) << run.Out;
    }
  }
}

// The other side of the limits: the smallest and largest sizes of each version, and a
// payload that fills its request, reach the loopback and come back.
TEST_F(Probe, RequestsAtTheLimitsAreAnswered) {
  const std::vector<std::vector<std::string>> cases = {
      {"-s", "12", "127.0.0.1"},
      {"-s", "65515", "127.0.0.1"},
      {"-6", "-s", "12", "::1"},
      {"-6", "-s", "65535", "::1"},
      {"-s", "22", "-p", "0123456789", "127.0.0.1"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + ' ';
    SCOPED_TRACE(shown);
    auto withTimeout = args;
    withTimeout.insert(withTimeout.begin(), {"-t", "1000"});
    const auto run = RunProbe(withTimeout);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    const auto lines = JsonLines(run.Out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["StatusKind"], "rkEcho") << lines[0].dump();
  }
}

// Echoes of a user who is not root start at least 2 ms apart, across hosts and with no
// wait for replies (-t 0); root's are not held back. Lower bounds only for the user; for
// root a bound far above what it takes, yet below what the pace would cost.
TEST_F(Probe, OnlyRootPingsFasterThanOneEchoEvery2Ms) {
  using std::chrono::milliseconds;
  const auto timed = [](const auto& run) {
    const auto start = std::chrono::steady_clock::now();
    auto result = run();
    return std::pair{result, std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start)};
  };
  TPingGroupRange users("65534 65534");
  const TUnprivilegedProbe user;

  const auto [asUser, userTook] =
      timed([&] { return user.Run({"-t", "0", "-c", "25", "127.0.0.1", "127.0.0.1"}); });
  ASSERT_EQ(asUser.ExitStatus, 0) << asUser.Out << asUser.Err;
  EXPECT_EQ(JsonLines(asUser.Out).size(), 50u);
  EXPECT_GE(userTook, milliseconds(49 * 2));

  const auto [asRoot, rootTook] = timed([&] { return RunProbe({"-t", "1000", "-c", "250", "127.0.0.1"}); });
  ASSERT_EQ(asRoot.ExitStatus, 0) << asRoot.Out << asRoot.Err;
  EXPECT_EQ(JsonLines(asRoot.Out).size(), 250u);
  EXPECT_LT(rootTook, milliseconds(249 * 2));
}

// Raw sockets need CAP_NET_RAW, and a fresh namespace gives ICMP datagram sockets to no
// group: the refusal reaches the user as the socket error, two lines.
TEST_F(Probe, BothSocketKindsRefusedToAnUnprivilegedUser) {
  TPingGroupRange nobody("1 0");
  const auto run = TUnprivilegedProbe().Run({"-t", "1000", "127.0.0.1"});
  EXPECT_EQ(run.ExitStatus, 1) << run.Err;
  const auto lines = JsonLines(run.Out);
  ASSERT_EQ(lines.size(), 1u) << run.Out;
  EXPECT_EQ(lines[0]["Host"], "127.0.0.1");
  EXPECT_EQ(lines[0]["Exception"], "ESocketError");
  EXPECT_EQ(lines[0]["Message"], "Socket Error # 10013\r\nAccess denied.");
}

// Where the user's group may open ICMP datagram sockets, the probe works without rights
// and reports what root's raw socket reports, field by field (the round trip within its
// allowance).
TEST_F(Probe, UnprivilegedUserGetsRootsReportsOverTheDatagramSocket) {
  TPingGroupRange users("65534 65534");
  const TUnprivilegedProbe user;
  constexpr std::uint32_t delay = 40;
  const struct {
    TResponderMode Mode;
    bool V6;
    std::uint32_t MinimumMs;
  } cases[] = {
      {TResponderMode::Echo, false, delay},
      {TResponderMode::Echo, true, delay},
      {TResponderMode::WrongSequenceFirst, false, delay},
      {TResponderMode::WrongSequenceFirst, true, delay},
      {TResponderMode::Silent, false, 300},
      {TResponderMode::Silent, true, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ResponderModeName(c.Mode)) + (c.V6 ? " IPv6" : " IPv4"));
    TTestHost host(c.Mode, delay);
    std::vector<std::string> args{"-c", "2", "-t", "300", c.V6 ? host.HostV6() : host.HostV4()};
    if (c.V6) args.insert(args.begin(), "-6");
    const auto asRoot = RunProbe(args);
    const auto asUser = user.Run(args);
    ASSERT_EQ(asRoot.ExitStatus, 0) << asRoot.Out << asRoot.Err;
    ASSERT_EQ(asUser.ExitStatus, 0) << asUser.Out << asUser.Err;
    auto rootLines = JsonLines(asRoot.Out);
    auto userLines = JsonLines(asUser.Out);
    ASSERT_EQ(rootLines.size(), 2u);
    ASSERT_EQ(userLines.size(), 2u);
    for (std::size_t n = 0; n < 2; ++n) {
      for (auto* line : {&rootLines[n], &userLines[n]}) {
        EXPECT_GE((*line)["RoundTripMs"], c.MinimumMs) << line->dump();
        EXPECT_LE((*line)["RoundTripMs"], c.MinimumMs + SlackMs) << line->dump();
        line->erase("RoundTripMs");
      }
      EXPECT_EQ(userLines[n], rootLines[n]);
    }
  }
}

// On the loopback the datagram socket gets only the kernel's reply (root's raw socket
// may get our own request back first).
TEST_F(Probe, UnprivilegedUserPingsTheLoopback) {
  TPingGroupRange users("65534 65534");
  const TUnprivilegedProbe user;
  const struct {
    const char* Host;
    bool V6;
    const char* Source;
    const char* Target;
  } cases[] = {
      {"127.0.0.1", false, "127.0.0.1", "127.0.0.1"},
      {"::1", true, "0:0:0:0:0:0:0:1", "0:0:0:0:0:0:0:1"},
      {"loopback-two.test", false, "127.0.0.2", "127.0.0.1"},  // the user reads the hosts file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Host);
    std::vector<std::string> args{"-t", "1000", c.Host};
    if (c.V6) args.insert(args.begin(), "-6");
    const auto run = user.Run(args);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    const auto lines = JsonLines(run.Out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["StatusKind"], "rkEcho");
    EXPECT_EQ(lines[0]["IcmpType"], c.V6 ? 129 : 0);
    EXPECT_EQ(lines[0]["SourceAddress"], c.Source);
    EXPECT_EQ(lines[0]["TargetAddress"], c.Target);
    EXPECT_EQ(lines[0]["ReplyTtl"], 64);
  }
}

}  // namespace
}  // namespace kvarza::nettest
