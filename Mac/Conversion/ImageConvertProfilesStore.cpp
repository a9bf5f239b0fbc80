/*
 * Holds the conversion profiles, the selected one and the current settings, and writes changes
 * through to the user defaults. The built-in profiles come from code at each start and are never
 * stored; only the user's own are. Selection and settings are separate values, so the settings can
 * differ from the selected profile until updateSelectedProfileFromSettings copies them into it.
 */
#include "Mac/Conversion/ImageConvertProfilesStore.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {
namespace {

namespace Keys = ImageConvertDefaultsKeys;

std::string asText(const Defaults::Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}
Defaults::Bytes asBytes(const std::string& text) {
  return {text.begin(), text.end()};
}

std::string trimmedName(const std::string& name) {
  return trimmingWhitespaceAndNewlines(name);
}

}  // namespace

ImageConvertProfilesStore& ImageConvertProfilesStore::shared() {
  static ImageConvertProfilesStore store(Defaults::standard());
  return store;
}

ImageConvertProfilesStore::ImageConvertProfilesStore(std::shared_ptr<Defaults> defaults)
    : defaults_(std::move(defaults)) {
  std::vector<ImageConvertProfile> list(ImageConvertProfile::builtIn().begin(),
                                        ImageConvertProfile::builtIn().end());
  if (auto data = defaults_->data(Keys::profiles)) {
    // One bad entry spoils the whole stored list.
    if (auto stored = decodeJson<std::vector<ImageConvertProfile>>(asText(*data))) {
      for (auto& p : *stored) {
        // Skips stored entries marked built-in, since the list already starts with the ones from
        // code.
        if (!p.isBuiltIn) list.push_back(std::move(p));
      }
    }
  }
  UUID selected = ImageConvertProfile::builtIn()[0].id;
  if (auto text = defaults_->string(Keys::selectedProfile)) {
    if (auto id = UUID::parse(*text)) {
      // An ID no longer in the list is ignored, which leaves the first built-in profile selected.
      if (std::any_of(list.begin(), list.end(), [&](const auto& p) { return p.id == *id; })) selected = *id;
    }
  }
  ImageConvertSettings settings = ImageConvertSettings::webshop();
  auto stored = defaults_->data(Keys::lastSettings);
  auto decoded = stored ? decodeJson<ImageConvertSettings>(asText(*stored)) : std::unexpected(JsonError{});
  // The last settings win over the selected profile's, so changes not saved to a profile survive a
  // restart. If they are missing or do not decode, the selected profile supplies them.
  if (decoded) {
    settings = *decoded;
  } else {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.id == selected; });
    if (it != list.end()) settings = it->settings;
  }
  profiles_.set(std::move(list));
  selectedProfileID_.set(selected);
  settings_.set(settings);
}

// Changes only the selection: the settings stay as they are, and the ID is not checked against the
// list.
void ImageConvertProfilesStore::setSelectedProfileID(const UUID& id) {
  selectedProfileID_.set(id);
  defaults_->setString(Keys::selectedProfile, id.string());
}

void ImageConvertProfilesStore::setSettings(const ImageConvertSettings& settings) {
  settings_.set(settings);
  persistSettings();
}

void ImageConvertProfilesStore::persistSettings() {
  // If encoding fails, the value stored earlier stays in place.
  if (auto text = encodeJson(*settings_)) defaults_->setData(Keys::lastSettings, asBytes(*text));
}

void ImageConvertProfilesStore::persistProfiles() {
  std::vector<ImageConvertProfile> user;
  for (const auto& p : *profiles_) {
    if (!p.isBuiltIn) user.push_back(p);
  }
  if (auto text = encodeJson(user)) defaults_->setData(Keys::profiles, asBytes(*text));
}

void ImageConvertProfilesStore::applyProfile(const ImageConvertProfile& profile) {
  setSelectedProfileID(profile.id);
  setSettings(profile.settings);
}

void ImageConvertProfilesStore::renameProfile(const UUID& id, const std::string& name) {
  const std::string trimmed = trimmedName(name);
  if (trimmed.empty()) return;
  auto list = *profiles_;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.id == id; });
  // Built-in profiles cannot be renamed, and an unknown ID changes nothing.
  if (it == list.end() || it->isBuiltIn) return;
  it->name = trimmed;
  profiles_.set(std::move(list));
  persistProfiles();
}

void ImageConvertProfilesStore::updateSelectedProfileFromSettings() {
  auto list = *profiles_;
  auto it =
      std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.id == *selectedProfileID_; });
  if (it == list.end() || it->isBuiltIn) return;
  // Works on a copy of the list, so the change takes effect only when the whole list is set below.
  it->settings = *settings_;
  profiles_.set(std::move(list));
  persistProfiles();
}

void ImageConvertProfilesStore::deleteProfile(const UUID& id) {
  auto list = *profiles_;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.id == id; });
  if (it == list.end() || it->isBuiltIn) return;
  // Must be read before the erase, which invalidates the iterator.
  const bool wasSelected = it->id == *selectedProfileID_;
  list.erase(it);
  profiles_.set(std::move(list));
  // Deleting the selected profile falls back to the first built-in one and replaces the current
  // settings with its own; deleting another leaves both alone.
  if (wasSelected) {
    const auto& first = ImageConvertProfile::builtIn()[0];
    setSelectedProfileID(first.id);
    setSettings(first.settings);
  }
  persistProfiles();
}

void ImageConvertProfilesStore::saveCurrentAsProfile(const std::string& name) {
  const std::string trimmed = trimmedName(name);
  if (trimmed.empty()) return;
  // The fresh ID keeps profiles apart even when their names are equal. The new profile becomes the
  // selected one, and the settings need no change because it was made from them.
  ImageConvertProfile profile{UUID::random(), trimmed, *settings_, false};
  auto list = *profiles_;
  list.push_back(profile);
  profiles_.set(std::move(list));
  setSelectedProfileID(profile.id);
  persistProfiles();
}

}  // namespace kelmora
