/*
 * Takes CAP_NET_RAW out of the calling thread's effective set and rewrites the namespace's
 * ping_group_range while a guard object lives, and puts both back when it dies. The range guard is
 * a member, so the range is set before the capability drops and is restored after the capability
 * returns. Failures on the way in throw; failures on the way out abort the process.
 */
#include "RawSocketsRefused.h"

#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kvarza::nettest {
namespace {

constexpr const char* PingGroupRange = "/proc/sys/net/ipv4/ping_group_range";

std::string ReadRange() {
  std::ifstream in(PingGroupRange);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) throw std::runtime_error("cannot read ping_group_range");
  return text.str();
}

void WriteRange(const std::string& range) {
  std::ofstream out(PingGroupRange);
  out << range;
  out.flush();
  // Flushing before the check makes a refused write fail here.
  if (!out) throw std::runtime_error("cannot write ping_group_range");
}

// Raises or lowers CAP_NET_RAW in the calling thread's effective set.
void SetNetRawEffective(bool on) {
  // Version 3 with pid 0 addresses the calling thread. CAP_NET_RAW is below 32, so it lies in the
  // first data word, and reading before writing keeps every other bit as it was.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) throw std::runtime_error("capget failed");
  const auto bit = 1u << CAP_NET_RAW;
  if (on)
    data[0].effective |= bit;
  else
    data[0].effective &= ~bit;
  if (::syscall(SYS_capset, &header, data) != 0) throw std::runtime_error("capset failed");
}

std::string OwnGroupRange() {
  const auto group = std::to_string(::getegid());
  return group + " " + group;
}

}  // namespace

TPingGroupRange::TPingGroupRange(const std::string& range) : FSaved(ReadRange()) { WriteRange(range); }

TPingGroupRange::~TPingGroupRange() {
  try {
    WriteRange(FSaved);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "TPingGroupRange: %s\n", e.what());
    std::abort();  // later tests would fail for the wrong reason
  }
}

TRawSocketsRefused::TRawSocketsRefused(bool datagramSocketsAllowed)
    : FRange(datagramSocketsAllowed ? OwnGroupRange() : "1 0") {
  SetNetRawEffective(false);
  // A test over the stand-in must not pass on a raw socket.
  const int probe = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (probe >= 0) {
    ::close(probe);
    // A throwing constructor runs no destructor of its own, so the capability is given back here.
    // The FRange member is still destroyed and restores the range.
    SetNetRawEffective(true);
    throw std::runtime_error("a raw socket was still allowed");
  }
}

TRawSocketsRefused::~TRawSocketsRefused() {
  try {
    SetNetRawEffective(true);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "TRawSocketsRefused: %s\n", e.what());
    std::abort();  // later tests would fail for the wrong reason
  }
}

}  // namespace kvarza::nettest
