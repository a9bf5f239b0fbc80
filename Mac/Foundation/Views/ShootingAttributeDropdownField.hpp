#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Mac/Foundation/Views/ShootingCompactFieldChrome.hpp"

class QFrame;

namespace kelmora {

// One entry of a dropdown field's list: `id` is what the field hands back when it is chosen.
struct ShootingAttributeDropdownOption {
  std::string id;
  std::string title;
  bool isSelected = false;
  bool operator==(const ShootingAttributeDropdownOption&) const = default;
};

// A compact field (title over value, chevron) that opens a list of options below itself; the chosen
// option's id goes to `onSelect` and the list closes. Selected options carry a check mark. The list is
// a popup window, so a click elsewhere closes it too; it lists exactly the given options (none: an
// empty list). The field keeps its ideal size. Titles are shown as plain text. `onSelect` may rebuild
// the owner, but must retire this field with deleteLater, never delete it at once. Main thread.
class ShootingAttributeDropdownField : public ShootingCompactFieldChrome {
  Q_OBJECT

 public:
  using Option = ShootingAttributeDropdownOption;

  ShootingAttributeDropdownField(const QString& title, const QString& value, bool emphasized,
                                 std::vector<Option> options,
                                 std::function<void(const std::string& id)> onSelect,
                                 QWidget* parent = nullptr);
  ~ShootingAttributeDropdownField() override;

  // New content; an open list is rebuilt in place.
  void setField(const QString& title, const QString& value, bool emphasized, std::vector<Option> options);
  void setOnSelect(std::function<void(const std::string& id)> onSelect) { onSelect_ = std::move(onSelect); }
  const std::vector<Option>& options() const { return options_; }

  bool isOpen() const { return open_; }
  void openList();
  void closeList();
  // The list window while open, else null.
  QFrame* list() const { return open_ ? list_ : nullptr; }
  // As a click on the option's row: closes the list, then `onSelect` with the id. Unknown ids do nothing.
  void choose(const std::string& id);

  static constexpr int minimumListWidth = 168;

 private:
  void rebuildList();
  void updateAccessibility();

  std::vector<Option> options_;
  std::function<void(const std::string&)> onSelect_;
  QFrame* list_ = nullptr;
  bool open_ = false;
};

}  // namespace kelmora
