#pragma once
// The settings in the inspector, the profiles (built-ins first, then the user's) and the selection, kept
// in user defaults so that they survive restarts. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Conversion/ImageConvertProfile.hpp"

namespace kelmora {

namespace ImageConvertDefaultsKeys {
inline constexpr std::string_view profiles = "kelmora.imageConvert.profiles.v1";
inline constexpr std::string_view selectedProfile = "kelmora.imageConvert.selectedProfile.v1";
inline constexpr std::string_view lastSettings = "kelmora.imageConvert.lastSettings.v1";
}  // namespace ImageConvertDefaultsKeys

class ImageConvertProfilesStore : public ObservableObject {
 public:
  // The application's store over the standard defaults domain, made on first use.
  static ImageConvertProfilesStore& shared();

  // Reads the initial state from `defaults` (undecodable values fall back to the built-ins, the first
  // built-in and its settings) and writes nothing. Every later write goes to the same `defaults`.
  explicit ImageConvertProfilesStore(std::shared_ptr<Defaults> defaults);

  const Published<std::vector<ImageConvertProfile>>& profiles() const { return profiles_; }
  const Published<UUID>& selectedProfileID() const { return selectedProfileID_; }
  const Published<ImageConvertSettings>& settings() const { return settings_; }

  // Stores the selection at once.
  void setSelectedProfileID(const UUID& id);
  // Stores the settings at once (nothing when they cannot be encoded).
  void setSettings(const ImageConvertSettings& settings);

  void applyProfile(const ImageConvertProfile& profile);
  // The operations below do nothing for an unlisted identifier, a built-in profile or a blank name.
  void renameProfile(const UUID& id, const std::string& name);
  void updateSelectedProfileFromSettings();
  void deleteProfile(const UUID& id);
  void saveCurrentAsProfile(const std::string& name);

 private:
  void persistProfiles();
  void persistSettings();

  std::shared_ptr<Defaults> defaults_;
  Published<std::vector<ImageConvertProfile>> profiles_{*this};
  Published<UUID> selectedProfileID_{*this};
  Published<ImageConvertSettings> settings_{*this};
};

}  // namespace kelmora
