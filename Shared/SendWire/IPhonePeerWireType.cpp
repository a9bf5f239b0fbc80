/*
 * Turns a message number into its name by table position, so the table must keep the enumerators'
 * order.
 */
#include "Shared/SendWire/IPhonePeerWireType.hpp"

#include <array>

namespace kelmora {

std::string_view iPhonePeerWireTypeName(IPhonePeerWireType type) {
  static constexpr std::array<std::string_view, 9> names{
      "hello",         "helloAck",   "transferOffer",    "transferAccept", "transferReject",
      "mediaManifest", "mediaChunk", "transferComplete", "finalAck"};
  // transferOffer is 0xA2, so it reads entry 2.
  return names[rawValue(type) - iPhonePeerWireTypes.first];
}

}  // namespace kelmora
