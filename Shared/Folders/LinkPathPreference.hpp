#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

class StringCatalog;

// The phone's choice of path for its link to this computer. Stored by the phone under "linkPathPreference";
// nothing here shows, reads or stores it.
enum class LinkPathPreference { automatic, wifi, cable };

namespace LinkPathPreferences {
inline constexpr std::string_view storageKey = "linkPathPreference";
inline constexpr std::array<LinkPathPreference, 3> allCases = {
    LinkPathPreference::automatic, LinkPathPreference::wifi, LinkPathPreference::cable};
// "automatic", "wifi", "cable"; also the case's identity.
std::string_view rawValue(LinkPathPreference value);
// The exact raw text only ("WiFi" and "Wi-Fi" give none).
std::optional<LinkPathPreference> fromRaw(std::string_view text);
std::string title(LinkPathPreference value, const StringCatalog& catalog);
std::string detail(LinkPathPreference value, const StringCatalog& catalog);
}  // namespace LinkPathPreferences

}  // namespace kelmora
