#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

#include "Shared/Attributes/LiveShootingAttributeBrowseFilter.hpp"

class QHBoxLayout;
class QPushButton;
class QScrollArea;

namespace kelmora {

class ShootingCompactFieldChrome;
struct ShootingAttributeDropdownOption;

// The attribute filter of a shooting: one dropdown field per attribute of the catalog, in a row that
// scrolls sideways without indicators, whose list chooses every photo ("all"), the photos without a
// value ("unassigned") or one value; choosing the chosen value again goes back to all. A field is
// emphasized while it constrains. Each choice hands the whole new filter to `onChange` (every other
// attribute's entry as it was); the owner passes it back with setFilter. Reset (when shown and a
// constraint is set) hands on the empty filter; the edit button (when shown and given) runs `onEdit`;
// both stand outside the scrolling row. Names come from the shooting's catalog and are shown as plain
// text. Main thread.
class ShootingAttributeFilterBar : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    bool showsReset = false;
    bool showsEditButton = false;
    std::function<void()> onEdit;
  };

  ShootingAttributeFilterBar(std::vector<LiveShootingAttribute> catalog,
                             LiveShootingAttributeBrowseFilter filter, Options options,
                             std::function<void(const LiveShootingAttributeBrowseFilter&)> onChange,
                             QWidget* parent = nullptr);

  void setCatalog(std::vector<LiveShootingAttribute> catalog);
  void setFilter(LiveShootingAttributeBrowseFilter filter);
  const LiveShootingAttributeBrowseFilter& filter() const { return filter_; }
  // The field of each attribute, in catalog order (each a ShootingAttributeDropdownField).
  const std::vector<ShootingCompactFieldChrome*>& fields() const { return fields_; }
  QPushButton* resetButton() const { return extras_[0]; }
  QPushButton* editButton() const { return extras_[1]; }
  // The choice of option `id` in the field of `attributeID`, as the field's list makes it.
  void choose(const UUID& attributeID, std::string_view id);

  // A field's value: "all" for no constraint, else the one name (unassigned first, then values by UUID
  // text; a value the attribute no longer has gives none), or the number of names when not one.
  static std::string filterValueTitle(const LiveShootingAttribute& attribute,
                                      const LiveShootingAttributeBrowseFilter::Choices& choices);
  // "all", "unassigned", then the values by sortOrder (stable), each marked when it is in force.
  static std::vector<ShootingAttributeDropdownOption> filterOptions(
      const LiveShootingAttribute& attribute, const LiveShootingAttributeBrowseFilter::Choices& choices);
  // The filter after choosing `id` for the attribute; none for an id that is neither "all",
  // "unassigned" nor a UUID.
  static std::optional<LiveShootingAttributeBrowseFilter> chosen(
      const LiveShootingAttributeBrowseFilter& filter, const UUID& attributeID, std::string_view id);

 private:
  void rebuild();

  std::vector<LiveShootingAttribute> catalog_;
  LiveShootingAttributeBrowseFilter filter_;
  Options options_;
  std::function<void(const LiveShootingAttributeBrowseFilter&)> onChange_;
  std::vector<ShootingCompactFieldChrome*> fields_;
  std::vector<UUID> fieldAttributes_;
  std::vector<QPushButton*> extras_;  // reset, edit
  QScrollArea* scroll_ = nullptr;
  QHBoxLayout* fieldsRow_ = nullptr;
};

}  // namespace kelmora
