#pragma once

#include <functional>
#include <vector>

#include <QWidget>

#include "Shared/Attributes/LiveShootingAttributeBrowseFilter.hpp"

class QPushButton;

namespace kelmora {

class ShootingCompactFieldChrome;

// The attribute filter of a shooting: one compact field per attribute of the catalog, whose menu
// chooses any value, no value ("unassigned") or every photo; emphasized while it constrains. Each choice
// hands the whole new filter to `onChange`; the owner passes it back with setFilter. Names come from
// the shooting's catalog and are shown as plain text. Main thread.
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
  // The field of each attribute, in catalog order.
  const std::vector<ShootingCompactFieldChrome*>& fields() const { return fields_; }

 private:
  void rebuild();
  void choose(const UUID& attributeID, std::optional<LiveShootingAttributeFilterChoice> choice);

  std::vector<LiveShootingAttribute> catalog_;
  LiveShootingAttributeBrowseFilter filter_;
  Options options_;
  std::function<void(const LiveShootingAttributeBrowseFilter&)> onChange_;
  std::vector<ShootingCompactFieldChrome*> fields_;
  std::vector<QWidget*> extras_;
};

}  // namespace kelmora
