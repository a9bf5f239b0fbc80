/*
 * Turns inspector panes into raw text, symbol names and title keys, and raw text back into a pane.
 * The raw spelling lives in rawValue alone: fromRaw compares against it, and shown builds on
 * fromRaw to settle on a page that has a tab.
 */
#include "Shared/Viewer/ShootingInspectorPane.hpp"

namespace kelmora::ShootingInspectorPanes {

std::string_view rawValue(ShootingInspectorPane pane) {
  switch (pane) {
    case ShootingInspectorPane::adjustments:
      return "adjustments";
    case ShootingInspectorPane::crop:
      return "crop";
    case ShootingInspectorPane::attributes:
      return "attributes";
    case ShootingInspectorPane::files:
      return "files";
    case ShootingInspectorPane::test:
      return "test";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new pane is left out.
  return "adjustments";
}

std::optional<ShootingInspectorPane> fromRaw(std::string_view raw) {
  for (const auto pane : allCases) {
    if (rawValue(pane) == raw) return pane;
  }
  return std::nullopt;
}

// "test" parses to a pane, so it needs its own check to end on adjustments; "Crop" fails the exact
// match and ends there too.
ShootingInspectorPane shown(std::string_view raw) {
  const auto pane = fromRaw(raw);
  if (!pane || *pane == ShootingInspectorPane::test) return ShootingInspectorPane::adjustments;
  return *pane;
}

std::string_view symbol(ShootingInspectorPane pane) {
  switch (pane) {
    case ShootingInspectorPane::adjustments:
      return "slider.horizontal.3";
    case ShootingInspectorPane::crop:
      return "crop";
    case ShootingInspectorPane::attributes:
      return "tag";
    case ShootingInspectorPane::files:
      return "folder";
    case ShootingInspectorPane::test:
      return "flask";
  }
  return "";
}

std::string_view titleKey(ShootingInspectorPane pane) {
  switch (pane) {
    case ShootingInspectorPane::adjustments:
      return "shooting.inspector.pane.adjustments";
    case ShootingInspectorPane::crop:
      return "shooting.inspector.pane.crop";
    case ShootingInspectorPane::attributes:
      return "shooting.inspector.pane.attributes";
    case ShootingInspectorPane::files:
      return "shooting.inspector.pane.files";
    case ShootingInspectorPane::test:
      return "shooting.inspector.pane.test";
  }
  return "";
}

}  // namespace kelmora::ShootingInspectorPanes
