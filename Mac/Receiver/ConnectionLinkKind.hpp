#pragma once

#include <optional>
#include <string_view>

namespace kelmora {

// Over which kind of link a phone is connected; `unknown` until the connection is classified.
enum class ConnectionLinkKind { wifi, usbThunderbolt, unknown };

// "wifi", "usbThunderbolt", "unknown".
std::string_view rawValue(ConnectionLinkKind kind);
// The kind of a raw value; nothing for any other text.
std::optional<ConnectionLinkKind> connectionLinkKindFromRaw(std::string_view raw);
// Catalog key of the kind's name ("connection.wifi", "connection.usb_thunderbolt",
// "connection.local_network").
std::string_view displayNameKey(ConnectionLinkKind kind);

}  // namespace kelmora
