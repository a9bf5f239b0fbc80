/*
 * Finds installed Lightroom and Photoshop entries and chooses the Lightroom that a stored
 * preference asks for. Searches run through appsMatching, which collects entries in order of
 * confidence and drops repeats by path; the per-product functions then filter out names that
 * belong to a sibling product. resolveLightroom takes the front of each filtered list, so the
 * search order decides which of several installed copies is opened. The chosen entry is what open
 * expects.
 */
#include "Mac/Adobe/AdobeExternalEditorApps.hpp"

#include <set>

#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Workspace/DesktopApplications.hpp"
#include "Platform/Workspace/SystemWorkspace.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace fs = std::filesystem;

std::string_view rawValue(AdobeLightroomPreference value) {
  switch (value) {
    case AdobeLightroomPreference::automatic:
      return "automatic";
    case AdobeLightroomPreference::classic:
      return "classic";
    case AdobeLightroomPreference::desktop:
      return "desktop";
  }
  return "automatic";
}

// Compares against rawValue, so writing and reading share one spelling. A new enumerator must also
// join this list, or its stored word would read back as none.
std::optional<AdobeLightroomPreference> parseAdobeLightroomPreference(std::string_view text) {
  for (auto value : {AdobeLightroomPreference::automatic, AdobeLightroomPreference::classic,
                     AdobeLightroomPreference::desktop}) {
    if (rawValue(value) == text) return value;
  }
  return std::nullopt;
}

namespace AdobeExternalEditorApps {

namespace {

constexpr std::string_view kDesktopSuffix = ".desktop";

std::string identifierOf(const std::string& desktopID) {
  // The strict comparison leaves a bare ".desktop" whole, so the identifier is not cut to nothing.
  // "com.adobe.Photoshop.desktop" becomes "com.adobe.Photoshop".
  if (desktopID.size() > kDesktopSuffix.size() && desktopID.ends_with(kDesktopSuffix)) {
    return desktopID.substr(0, desktopID.size() - kDesktopSuffix.size());
  }
  return desktopID;
}

void append(const fs::path& desktopFile, const std::string& desktopID, std::vector<ResolvedApp>& into,
            std::set<std::string>& seen) {
  // Normalizing makes "/a/./b.desktop" and "/a/b.desktop" count as one entry. It works on the text
  // alone, so a symbolic link to the same file still counts as another entry.
  const std::string path = desktopFile.lexically_normal().string();
  if (!seen.insert(path).second) return;
  ResolvedApp app;
  app.url = desktopFile;
  if (auto entry = DesktopApplications::read(desktopFile, desktopID)) {
    app.bundleIdentifier = identifierOf(entry->desktopID);
    app.displayName = entry->name;
  }
  // An entry that could not be read is still listed, without an identifier and under its file
  // name: "com.adobe.Photoshop.desktop" shows as "com.adobe.Photoshop".
  if (app.displayName.empty()) app.displayName = desktopFile.stem().string();
  into.push_back(std::move(app));
}

void appendByIdentifier(const std::string& identifier, std::vector<ResolvedApp>& into,
                        std::set<std::string>& seen) {
  const std::string desktopID = identifier + std::string(kDesktopSuffix);
  if (auto file = DesktopApplications::find(desktopID)) append(*file, desktopID, into, seen);
}

bool containsFolded(const std::string& text, const std::string& part) {
  return caseFolded(text).find(caseFolded(part)) != std::string::npos;
}

}  // namespace

AdobeLightroomPreference lightroomPreference(Defaults& defaults) {
  const auto stored = defaults.string(preferenceKey);
  // An unknown stored word is treated as automatic here but is not rewritten in the defaults.
  return stored ? parseAdobeLightroomPreference(*stored).value_or(AdobeLightroomPreference::automatic)
                : AdobeLightroomPreference::automatic;
}

void setLightroomPreference(Defaults& defaults, AdobeLightroomPreference preference) {
  defaults.setString(preferenceKey, rawValue(preference));
}

// Earlier steps win, both for position and for duplicates: identifiers first, then the first hint
// tried as an entry id, then installed names, then the remaining hints as ids. Without hints only
// the identifiers are searched.
std::vector<ResolvedApp> appsMatching(const std::vector<std::string>& bundleIDs,
                                      const std::vector<std::string>& nameHints) {
  std::vector<ResolvedApp> out;
  std::set<std::string> seen;
  for (const auto& id : bundleIDs) appendByIdentifier(id, out, seen);
  if (nameHints.empty()) return out;
  appendByIdentifier(nameHints.front(), out, seen);
  for (const auto& application : DesktopApplications::installed()) {
    for (const auto& hint : nameHints) {
      if (containsFolded(application.name, hint)) {
        append(application.desktopFile, application.desktopID, out, seen);
        // One matching hint is enough; "Adobe Lightroom" would otherwise be offered again for the
        // hint "Lightroom".
        break;
      }
    }
  }
  for (std::size_t i = 1; i < nameHints.size(); ++i) appendByIdentifier(nameHints[i], out, seen);
  return out;
}

std::vector<ResolvedApp> installedClassic() {
  return appsMatching(classicBundleIDs, classicNameHints);
}

std::vector<ResolvedApp> installedDesktop() {
  std::vector<ResolvedApp> out;
  for (auto& app : appsMatching(desktopBundleIDs, desktopNameHints)) {
    // The hint "Lightroom" also matches a name like "Adobe Lightroom Classic". The identifier is
    // checked too, because an entry's name may lack the word while its id, such as
    // "com.adobe.LightroomClassicCC7", has it.
    if (containsFolded(app.displayName, "classic") ||
        containsFolded(app.bundleIdentifier.value_or(""), "classic"))
      continue;
    out.push_back(std::move(app));
  }
  return out;
}

std::vector<ResolvedApp> installedPhotoshop() {
  std::vector<ResolvedApp> out;
  for (auto& app : appsMatching(photoshopBundleIDs, photoshopNameHints)) {
    // The hint "Photoshop" also matches a name such as "Adobe Photoshop Lightroom", which must not
    // be offered as Photoshop.
    if (!containsFolded(app.displayName, "lightroom")) out.push_back(std::move(app));
  }
  return out;
}

// A fallback sets both flags: preferring classic with only the desktop product installed gives
// that app, true, true and the desktop product. With neither installed there is no app,
// usedFallback stays false, and product still names the preferred one. Automatic prefers classic
// and never reports anything missing, since it asks for no particular product.
ResolvedLightroom resolveLightroom(AdobeLightroomPreference preference) {
  const auto classicApps = installedClassic();
  const auto desktopApps = installedDesktop();
  const std::optional<ResolvedApp> classic =
      classicApps.empty() ? std::nullopt : std::optional<ResolvedApp>(classicApps.front());
  const std::optional<ResolvedApp> desktop =
      desktopApps.empty() ? std::nullopt : std::optional<ResolvedApp>(desktopApps.front());
  using P = ShootingLightroomProduct;
  switch (preference) {
    case AdobeLightroomPreference::automatic:
      if (classic) return {classic, false, false, P::classic};
      if (desktop) return {desktop, false, false, P::desktop};
      return {std::nullopt, false, false, P::unknown};
    case AdobeLightroomPreference::classic:
      if (classic) return {classic, false, false, P::classic};
      if (desktop) return {desktop, true, true, P::desktop};
      return {std::nullopt, false, true, P::classic};
    case AdobeLightroomPreference::desktop:
      if (desktop) return {desktop, false, false, P::desktop};
      if (classic) return {classic, true, true, P::classic};
      return {std::nullopt, false, true, P::desktop};
  }
  return {};
}

// The application is identified by its desktop entry file in url, not by its identifier, so an
// entry that has no identifier can be passed as well.
bool open(const fs::path& file, const ResolvedApp& app) {
  return SystemWorkspace::openWith({file}, app.url);
}

}  // namespace AdobeExternalEditorApps

}  // namespace kelmora
