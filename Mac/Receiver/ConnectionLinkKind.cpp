/*
 * Turns a link kind into its raw text and its catalog key, and raw text back into a kind.
 */
#include "Mac/Receiver/ConnectionLinkKind.hpp"

namespace kelmora {

std::string_view rawValue(ConnectionLinkKind kind) {
  switch (kind) {
    case ConnectionLinkKind::wifi:
      return "wifi";
    case ConnectionLinkKind::usbThunderbolt:
      return "usbThunderbolt";
    case ConnectionLinkKind::unknown:
      break;
  }
  return "unknown";
}

std::optional<ConnectionLinkKind> connectionLinkKindFromRaw(std::string_view raw) {
  // Compares with rawValue itself, so both directions share one spelling. Case matters: "WiFi"
  // matches nothing. A kind absent from this list cannot be read back.
  for (const auto kind :
       {ConnectionLinkKind::wifi, ConnectionLinkKind::usbThunderbolt, ConnectionLinkKind::unknown}) {
    if (raw == rawValue(kind)) return kind;
  }
  return std::nullopt;
}

std::string_view displayNameKey(ConnectionLinkKind kind) {
  switch (kind) {
    case ConnectionLinkKind::wifi:
      return "connection.wifi";
    case ConnectionLinkKind::usbThunderbolt:
      return "connection.usb_thunderbolt";
    case ConnectionLinkKind::unknown:
      break;
  }
  return "connection.local_network";
}

}  // namespace kelmora
