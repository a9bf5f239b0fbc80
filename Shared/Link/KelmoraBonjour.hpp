#pragma once

#include <cstdint>
#include <string_view>

namespace kelmora::KelmoraBonjour {

// Constants under which the link is advertised and found; shared with the companion app.
inline constexpr std::string_view serviceType = "_kelmora._tcp";
inline constexpr std::string_view serviceName = "Kelmora";
inline constexpr std::string_view legacyServiceName = "Ambervane";
// The link protocol version of this build; equals ProtocolCompatibility::current.
inline constexpr std::uint16_t protocolVersion = 10;

}  // namespace kelmora::KelmoraBonjour
