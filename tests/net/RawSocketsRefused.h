// TRawSocketsRefused: the rights of an ordinary user, for the calling thread, while alive:
// raw sockets are refused, and ICMP datagram sockets are given or refused as chosen.
#pragma once

#include <string>

namespace kvarza::nettest {

// Sets this namespace's net.ipv4.ping_group_range (the groups given ICMP datagram
// sockets, both IP versions) while alive.
class TPingGroupRange {
 public:
  explicit TPingGroupRange(const std::string& range);
  ~TPingGroupRange();
  TPingGroupRange(const TPingGroupRange&) = delete;
  TPingGroupRange& operator=(const TPingGroupRange&) = delete;

 private:
  std::string FSaved;
};

class TRawSocketsRefused {
 public:
  // Takes CAP_NET_RAW out of this thread's effective set (it stays permitted, so the
  // destructor can put it back) and sets the namespace's ping_group_range to admit this
  // process's group, or nobody. Capabilities belong to threads: other threads, and
  // programs started meanwhile, keep theirs.
  explicit TRawSocketsRefused(bool datagramSocketsAllowed = true);
  ~TRawSocketsRefused();
  TRawSocketsRefused(const TRawSocketsRefused&) = delete;
  TRawSocketsRefused& operator=(const TRawSocketsRefused&) = delete;

 private:
  TPingGroupRange FRange;
};

}  // namespace kvarza::nettest
