#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kelmora {

// The sections of the settings window, in sidebar order. The raw value is what "macSettingsSection"
// stores; other windows write it to open the settings window at one section.
enum class MacSettingsSection { general, folders, iphones, editing, advanced };

namespace MacSettingsSections {

inline constexpr std::array<MacSettingsSection, 5> all{
    MacSettingsSection::general, MacSettingsSection::folders, MacSettingsSection::iphones,
    MacSettingsSection::editing, MacSettingsSection::advanced};

std::string_view rawValue(MacSettingsSection section);
// Exact, case-sensitive match of a raw value; none for anything else.
std::optional<MacSettingsSection> parse(std::string_view raw);
std::string_view titleKey(MacSettingsSection section);

}  // namespace MacSettingsSections
}  // namespace kelmora
