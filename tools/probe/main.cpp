// kvarza-probe: the echo client on the command line. Pings each host COUNT times with one
// client and prints every outcome as one JSON line.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeVersion.h"
#include "icmp/IcmpClient.h"
#include "rtl/Exception.h"
#include "rtl/System.h"

namespace {

using kvarza::TReplyStatus;
using Json = nlohmann::ordered_json;

// The ICMP header (8 bytes) and the client's tick stamp (4) come before the payload.
constexpr std::int32_t HeaderAndStamp = 12;
// The largest ICMP message one datagram carries: IPv4's total length (65535) less its
// 20-byte header; IPv6's payload length, jumbograms aside.
constexpr std::int32_t LargestSizeV4 = 65515;
constexpr std::int32_t LargestSizeV6 = 65535;
// The package lets every user ping; a user who is not root gets no more than one echo
// per this interval, so that the capability is no licence to flood.
constexpr std::chrono::milliseconds UserInterval{2};

constexpr const char* Usage =
    "Usage: kvarza-probe [-6] [-s SIZE] [-t TIMEOUT_MS] [-c COUNT] [-p PAYLOAD] HOST...\n"
    "Sends ICMP echo requests over raw sockets and prints one JSON line per ping.\n"
    "\n"
    "  -6             ping over IPv6 (ICMPv6); IPv4 is the default\n"
    "  -s SIZE        echo request size in bytes, 12 to 65515 (IPv6: 65535) (default 32)\n"
    "  -t TIMEOUT_MS  how long to wait for each reply (default 5000)\n"
    "  -c COUNT       pings per host, in a row (default 1)\n"
    "  -p PAYLOAD     text carried in each request, at most SIZE - 12 bytes (default empty)\n"
    "      --help     show this text\n"
    "      --version  show the version\n"
    "\n"
    "Unless run by root, echoes start at least 2 ms apart, whatever -t and -c say.\n"
    "Exit status: 0 when every ping completed (time-outs included), 1 when any failed,\n"
    "2 for a usage error. Raw sockets need root or the CAP_NET_RAW capability.\n";

struct TOptions {
  bool IPv6 = false;
  std::int32_t PacketSize = 32;
  std::int32_t Timeout = 5000;
  std::int32_t Count = 1;
  std::string Payload;
  std::vector<std::string> Hosts;
};

std::optional<std::int32_t> ParseNumber(std::string_view text) {
  std::int32_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

[[noreturn]] void UsageError(const std::string& message) {
  std::cerr << "kvarza-probe: " << message << "\n" << Usage;
  std::exit(2);
}

TOptions ParseArguments(int argc, char** argv) {
  TOptions options;
  bool onlyHosts = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (onlyHosts || arg.empty() || arg[0] != '-' || arg == "-") {
      options.Hosts.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyHosts = true;
      continue;
    }
    if (arg == "--help") {
      std::cout << Usage;
      std::exit(0);
    }
    if (arg == "--version") {
      std::cout << "kvarza-probe " << kvarza::ProbeVersion << "\n";
      std::exit(0);
    }
    if (arg == "-6") {
      options.IPv6 = true;
      continue;
    }
    const bool takesValue = arg == "-s" || arg == "-t" || arg == "-c" || arg == "-p";
    if (!takesValue) UsageError("unknown option " + std::string(arg));
    if (i + 1 >= argc) UsageError("option " + std::string(arg) + " needs a value");
    const std::string_view value = argv[++i];
    if (arg == "-p") {
      options.Payload = value;
      continue;
    }
    const auto number = ParseNumber(value);
    if (!number) UsageError("not a number for " + std::string(arg) + ": " + std::string(value));
    if (arg == "-s") options.PacketSize = *number;
    if (arg == "-t") options.Timeout = *number;
    if (arg == "-c") {
      if (*number < 1) UsageError("COUNT must be at least 1");
      options.Count = *number;
    }
  }
  if (options.Hosts.empty()) UsageError("no host given");
  // The client raises on these too, but only once it pings; refused here, nothing is sent.
  const auto largest = options.IPv6 ? LargestSizeV6 : LargestSizeV4;
  if (options.PacketSize < HeaderAndStamp || options.PacketSize > largest) {
    UsageError("SIZE must be from " + std::to_string(HeaderAndStamp) + " (header and stamp) to " +
               std::to_string(largest) + " (the largest ICMP message over " + (options.IPv6 ? "IPv6" : "IPv4") +
               "): " + std::to_string(options.PacketSize));
  }
  const auto room = options.PacketSize - HeaderAndStamp;
  if (options.Payload.size() > static_cast<std::size_t>(room)) {
    UsageError("PAYLOAD has " + std::to_string(options.Payload.size()) + " bytes; SIZE " +
               std::to_string(options.PacketSize) + " carries at most " + std::to_string(room) +
               " (SIZE - 12)");
  }
  return options;
}

// The echo client that spaces its requests: each send starts at least Interval after the
// previous one ended, however the ping before it ended.
class TPacedClient : public kvarza::TIcmpClient {
 public:
  explicit TPacedClient(std::chrono::steady_clock::duration interval) : FInterval(interval) {}

  using kvarza::TIcmpClient::SendPacket;
  void SendPacket(const std::string& address, std::int32_t targetPort, kvarza::TBytes& bytes) override {
    std::this_thread::sleep_until(FNextSend);
    // Counted from the end of this send, whether it went out or failed.
    struct TAfterSend {
      TPacedClient& Client;
      ~TAfterSend() { Client.FNextSend = std::chrono::steady_clock::now() + Client.FInterval; }
    } afterSend{*this};
    kvarza::TIcmpClient::SendPacket(address, targetPort, bytes);
  }

 private:
  std::chrono::steady_clock::duration FInterval;
  std::chrono::steady_clock::time_point FNextSend{};
};

Json StatusLine(const std::string& host, const TReplyStatus& s) {
  return Json{{"Host", host},
              {"ByteCount", s.ByteCount},
              {"SourceAddress", s.SourceAddress},
              {"TargetAddress", s.TargetAddress},
              {"IcmpType", s.IcmpType},
              {"IcmpCode", s.IcmpCode},
              {"SequenceNumber", s.SequenceNumber},
              {"RoundTripMs", s.RoundTripMs},
              {"ReplyTtl", s.ReplyTtl},
              {"StatusKind", kvarza::ReplyStatusKindName(s.StatusKind)},
              {"StatusMessage", s.StatusMessage},
              {"RedirectAddress", s.RedirectAddress}};
}

void Print(const Json& line) {
  // Replaces bytes that are not UTF-8 (a host argument, say) instead of failing.
  std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = ParseArguments(argc, argv);
  try {
    TPacedClient client(kvarza::UserIsAdministrator() ? std::chrono::steady_clock::duration::zero()
                                                      : std::chrono::steady_clock::duration(UserInterval));
    client.SetIPVersion(options.IPv6 ? kvarza::ivIPv6 : kvarza::ivIPv4);
    client.SetPacketSize(options.PacketSize);
    client.SetReceiveTimeout(options.Timeout);
    std::string host;
    client.SetOnReply([&host](kvarza::TComponent&, const TReplyStatus& status) { Print(StatusLine(host, status)); });
    bool anyFailed = false;
    for (const auto& target : options.Hosts) {
      for (std::int32_t n = 0; n < options.Count; ++n) {
        host = target;
        try {
          client.SetHost(target);
          client.PingHost(options.Payload, 0);
        } catch (const kvarza::Exception& e) {
          anyFailed = true;
          Print(Json{{"Host", target}, {"Exception", e.ClassName()}, {"Message", e.Message()}});
        }
      }
    }
    return anyFailed ? 1 : 0;
  } catch (const kvarza::Exception& e) {
    // The client itself could not be made (the socket library did not start).
    Print(Json{{"Host", nullptr}, {"Exception", e.ClassName()}, {"Message", e.Message()}});
    return 1;
  }
}
