/*
 * Maps each settings section to its stored string and its title's catalogue key, and turns a
 * stored string back into a section.
 */
#include "Mac/Settings/MacSettingsSection.hpp"

namespace kelmora::MacSettingsSections {

std::string_view rawValue(MacSettingsSection section) {
  switch (section) {
    case MacSettingsSection::general:
      return "general";
    case MacSettingsSection::folders:
      return "folders";
    case MacSettingsSection::iphones:
      return "iphones";
    case MacSettingsSection::editing:
      return "editing";
    case MacSettingsSection::advanced:
      return "advanced";
  }
  // Reached only by a value outside the enum, such as one cast from a bad integer; it falls back
  // to General.
  return "general";
}

// Searches through rawValue, so both directions share one spelling: "folders" fails against
// "general", then matches the second entry.
std::optional<MacSettingsSection> parse(std::string_view raw) {
  for (MacSettingsSection section : all) {
    if (rawValue(section) == raw) return section;
  }
  return std::nullopt;
}

std::string_view titleKey(MacSettingsSection section) {
  switch (section) {
    case MacSettingsSection::general:
      return "mac.settings.general";
    case MacSettingsSection::folders:
      return "mac.settings.section.folders";
    case MacSettingsSection::iphones:
      return "mac.settings.section.iphones";
    case MacSettingsSection::editing:
      return "mac.settings.externalEdit";
    case MacSettingsSection::advanced:
      return "mac.settings.section.advanced";
  }
  return "mac.settings.general";
}

}  // namespace kelmora::MacSettingsSections
