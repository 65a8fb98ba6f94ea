/*
 * Keeps one process-wide network layer in a function-local static: the usage count, the stack and
 * the system's socket API, changed under one lock. AddUse builds the stack from a started API when
 * the count leaves zero, and ReleaseUse destroys it when the count returns to zero. The system
 * library stays started until the static is destroyed at exit. The stack's methods add portable
 * steps around the API calls: literals before name lookups, packet info left alone on failed
 * receives, and the IPv6 pseudo-header for checksums.
 */
#include "raw/SocketStack.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "raw/Checksum.h"
#include "raw/NetExceptions.h"
#include "raw/SocketErrors.h"
#include "rtl/Checked.h"

namespace kvarza {

namespace {

// The network layer of the process: the usage count, the stack it keeps alive, and the
// system's socket library, started once and cleaned up once when the process ends.
class TNetLayer {
 public:
  ~TNetLayer() {
    if (FSystemStarted) FSystemApi->CleanUp();
  }

  std::mutex Lock;
  int UsageCount = 0;
  std::unique_ptr<TSocketStack> Stack;
  TSocketApi* Override = nullptr;

  TSocketApi& StartedApi() {
    // An override is started again each time a stack is created from it and is not cleaned up
    // here.
    if (Override) {
      Override->StartUp();
      return *Override;
    }
    if (!FSystemApi) FSystemApi = CreateSystemSocketApi();
    if (!FSystemStarted) {
      FSystemApi->StartUp();
      FSystemStarted = true;
    }
    return *FSystemApi;
  }

 private:
  std::unique_ptr<TSocketApi> FSystemApi;
  bool FSystemStarted = false;
};

TNetLayer& NetLayer() {
  static TNetLayer layer;
  return layer;
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  const std::string_view other(b);
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

void StoreLowByteFirst(TBytes& packet, std::int32_t offset, std::uint16_t value) {
  packet.StoreLE16(offset, value);
}

}  // namespace

TSocketStack::TSocketStack(TSocketApi& api) : FApi(api), FIPv6Available(api.IPv6NameServicesAvailable()) {}

TSocketStack& TSocketStack::Instance() {
  auto& layer = NetLayer();
  // Only a component can reach the stack, and a live component keeps it alive.
  if (!layer.Stack) throw EWinsockStubError("Error on call Winsock2 library function TSocketStack",
                                            SocketErrors::NotInitialised);
  return *layer.Stack;
}

bool TSocketStack::Exists() noexcept { return NetLayer().Stack != nullptr; }

void TSocketStack::AddUse() {
  auto& layer = NetLayer();
  std::lock_guard guard(layer.Lock);
  // If StartedApi or the stack's constructor throws, the count stays put, so the next AddUse tries
  // again.
  if (layer.UsageCount == 0) layer.Stack = std::make_unique<TSocketStack>(layer.StartedApi());
  ++layer.UsageCount;
}

void TSocketStack::ReleaseUse() noexcept {
  auto& layer = NetLayer();
  std::lock_guard guard(layer.Lock);
  // A release at a count of zero changes nothing; the system library stays started after the stack
  // goes.
  if (layer.UsageCount > 0 && --layer.UsageCount == 0) layer.Stack.reset();
}

void TSocketStack::UseApi(TSocketApi* api) noexcept {
  auto& layer = NetLayer();
  std::lock_guard guard(layer.Lock);
  layer.Override = api;
}

std::string TSocketStack::LookupAddress(const std::string& host, TIPVersion version) {
  switch (version) {
    case ivIPv4:
      // LOCALHOST is known only under IPv4; under IPv6 the name goes to the resolver.
      if (EqualsIgnoringCase(host, "LOCALHOST")) return "127.0.0.1";
      // An IPv4 literal comes back exactly as written, blanks around its pieces included.
      if (ParseIPv4Literal(host)) return host;
      return FApi.ResolveName(host, ivIPv4);
    case ivIPv6:
      // An IPv6 literal is rewritten in full form, so "::1" becomes "0:0:0:0:0:0:0:1", even where
      // IPv6 services are unavailable.
      if (const auto literal = ParseIPv6Literal(host)) return FormatIPv6(*literal);
      if (!FIPv6Available) throw EIPv6Unavailable();
      return FApi.ResolveName(host, ivIPv6);
  }
  throw EIPVersionUnsupported();
}

void TSocketStack::SetIntOption(TNativeSocket socket, TSocketOption option, int value) {
  FApi.SetIntOption(socket, option, value);
}

std::int32_t TSocketStack::ReceiveWithControl(TNativeSocket socket, std::span<std::uint8_t> buffer,
                                              TPacketInfo& info) {
  // The copy starts from info, so fields whose control message did not come keep their earlier
  // values, and info stays untouched if the receive throws.
  TPacketInfo received = info;
  const auto result = FApi.ReceiveWithControl(socket, buffer, received);
  if (result.Truncated) RaiseSocketError(SocketErrors::MessageTooLong);
  received.FromAddress = result.FromAddress;
  received.FromPort = result.FromPort;
  info = std::move(received);
  return result.ByteCount;
}

TRouteAddresses TSocketStack::QueryRouteSource(TNativeSocket socket, const std::string& destination,
                                               std::int32_t port) {
  if (!FIPv6Available) throw EIPv6Unavailable();
  const auto address = ParseIPv6Literal(destination);
  if (!address) RaiseSocketError(SocketErrors::InvalidArgument);
  const auto checkedPort = CheckedCast<std::uint16_t>(port);
  TRouteAddresses route;
  route.Destination = *address;
  route.Source = FApi.QueryRouteSource(socket, *address, checkedPort);
  return route;
}

std::uint16_t TSocketStack::InternetChecksum(std::span<const std::uint8_t> bytes) {
  return kvarza::InternetChecksum(bytes);
}

void TSocketStack::StoreChecksum(TNativeSocket socket, TBytes& packet, std::int32_t offset,
                                 const std::string& destination, std::int32_t port, TIPVersion version) {
  switch (version) {
    case ivIPv4: {
      // The sum covers the packet as it stands, including whatever the field at offset holds;
      // socket, destination and port go unused.
      const auto sum = InternetChecksum(packet.View());
      StoreLowByteFirst(packet, offset, sum);
      return;
    }
    case ivIPv6: {
      if (port < 0 || port > 65535) throw ERangeError();
      const auto route = QueryRouteSource(socket, destination, port);
      // Checked before anything is changed, so that a refused packet stays as it was.
      if (packet.Length() < 4 || offset < 0 || packet.Length() - 2 < offset) throw ERangeError();
      const auto length = static_cast<std::uint32_t>(packet.Length());
      TBytes pseudo(CheckedAdd<std::int32_t>(packet.Length(), 40));
      pseudo.StoreBytes(0, route.Source);
      pseudo.StoreBytes(16, route.Destination);
      // Layout: source at 0, destination at 16, big-endian length at 32, next header at 39, packet
      // from 40; an 8-byte packet gives a 48-byte buffer with 00 00 00 08 at 32.
      pseudo.StoreBE32(32, length);
      pseudo.SetAt(39, 58);
      // Zeroing packet bytes 2 and 3 before the copy keeps an old checksum there out of the sum;
      // the packet keeps them zero even when offset points elsewhere.
      packet.StoreLE16(2, 0);
      pseudo.StoreBytes(40, packet.View());
      StoreLowByteFirst(packet, offset, InternetChecksum(pseudo.View()));
      return;
    }
  }
  throw EIPVersionUnsupported();
}

}  // namespace kvarza
