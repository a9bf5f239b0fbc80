#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kelmora {

// The pages of the workspace inspector, in the order the tab bar shows them; `test` has no tab and
// shows the adjustments page.
enum class ShootingInspectorPane { adjustments, crop, attributes, files, test };

namespace ShootingInspectorPanes {

// The user-defaults key of the chosen page, and its default.
inline constexpr std::string_view defaultsKey = "shooting.workspace.inspectorPane";
inline constexpr std::string_view defaultRawValue = "adjustments";

inline constexpr std::array<ShootingInspectorPane, 5> allCases{
    ShootingInspectorPane::adjustments, ShootingInspectorPane::crop, ShootingInspectorPane::attributes,
    ShootingInspectorPane::files, ShootingInspectorPane::test};
// The panes with a tab, in tab order.
inline constexpr std::array<ShootingInspectorPane, 4> tabCases{
    ShootingInspectorPane::adjustments, ShootingInspectorPane::crop, ShootingInspectorPane::attributes,
    ShootingInspectorPane::files};

// The case name ("adjustments", ...).
std::string_view rawValue(ShootingInspectorPane pane);
// Exact, case-sensitive match of a raw value; none for any other text.
std::optional<ShootingInspectorPane> fromRaw(std::string_view raw);
// The page a stored text shows: unknown text and "test" read as adjustments.
ShootingInspectorPane shown(std::string_view raw);
// The pane's symbol name and its title, help and accessibility key.
std::string_view symbol(ShootingInspectorPane pane);
std::string_view titleKey(ShootingInspectorPane pane);

}  // namespace ShootingInspectorPanes

}  // namespace kelmora
