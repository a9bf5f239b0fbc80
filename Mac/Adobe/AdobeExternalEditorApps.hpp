#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Versions/ShootingPhotoVersion.hpp"

namespace kelmora {

class Defaults;

// Which Lightroom the user prefers the hand-off to open.
enum class AdobeLightroomPreference { automatic, classic, desktop };
std::string_view rawValue(AdobeLightroomPreference value);
// Exactly "automatic", "classic" or "desktop"; anything else is none.
std::optional<AdobeLightroomPreference> parseAdobeLightroomPreference(std::string_view text);

// One application found: its desktop entry, the entry's id without ".desktop" (the application's
// identifier), and its name.
struct ResolvedApp {
  std::filesystem::path url;
  std::optional<std::string> bundleIdentifier;
  std::string displayName;
  friend bool operator==(const ResolvedApp&, const ResolvedApp&) = default;
};

// The Lightroom chosen for a preference, and whether it is not the one preferred.
struct ResolvedLightroom {
  std::optional<ResolvedApp> app;
  bool usedFallback = false;
  bool missingPreferred = false;
  ShootingLightroomProduct product = ShootingLightroomProduct::unknown;
  friend bool operator==(const ResolvedLightroom&, const ResolvedLightroom&) = default;
};

// The Adobe applications photos are handed to, found among the desktop's application entries: by the
// entry id an application's identifier gives ("com.adobe.Photoshop.desktop"), then by name. Nothing is
// cached: every call looks again. Blocking (reads folders); any thread.
namespace AdobeExternalEditorApps {

inline constexpr std::string_view preferenceKey = "kelmora.externalEdit.lightroomPreference";
inline const std::vector<std::string> classicBundleIDs = {"com.adobe.LightroomClassicCC7",
                                                          "com.adobe.Lightroom", "com.adobe.Lightroom6"};
inline const std::vector<std::string> desktopBundleIDs = {
    "com.adobe.lightroomCC", "com.adobe.mas.lightroomCC", "com.adobe.LightroomCC"};
inline const std::vector<std::string> photoshopBundleIDs = {"com.adobe.Photoshop", "com.adobe.Photoshop35"};
inline const std::vector<std::string> classicNameHints = {"Lightroom Classic"};
inline const std::vector<std::string> desktopNameHints = {"Adobe Lightroom", "Lightroom"};
inline const std::vector<std::string> photoshopNameHints = {"Adobe Photoshop", "Photoshop"};

// The stored preference ("automatic" when absent or not one of the three words).
AdobeLightroomPreference lightroomPreference(Defaults& defaults);
void setLightroomPreference(Defaults& defaults, AdobeLightroomPreference preference);

// The applications of these identifiers, then those whose name contains a hint (case-insensitive),
// each entry once.
std::vector<ResolvedApp> appsMatching(const std::vector<std::string>& bundleIDs,
                                      const std::vector<std::string>& nameHints);
std::vector<ResolvedApp> installedClassic();
// Lightroom without Classic, and Photoshop without anything named Lightroom.
std::vector<ResolvedApp> installedDesktop();
std::vector<ResolvedApp> installedPhotoshop();
ResolvedLightroom resolveLightroom(AdobeLightroomPreference preference);
// Starts the application with the file: what the launcher answered (false for an entry that cannot be
// started or a refused launch); whether the application accepts the file is not observed.
bool open(const std::filesystem::path& file, const ResolvedApp& app);

}  // namespace AdobeExternalEditorApps

}  // namespace kelmora
