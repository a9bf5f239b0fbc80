/*
 * Presents the painted shootings, which are no widgets of their own, to assistive tools as a tree
 * of three levels: the viewport as a list, a row element for each shooting, and one actions button
 * in each row. Elements hold a guarded pointer to the scroll area and a shooting's id, and look up
 * text and geometry afresh on each query, so nothing in them goes stale when rows change.
 * Attaching installs the factory that makes the list element; after the rows are replaced, the
 * change note has to run so that elements of departed shootings are dropped.
 */
#include "Mac/Overview/Views/ShootingSessionAccessibility.hpp"

#include <QAccessibleWidget>
#include <QPointer>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/PaintedItemAccessibility.hpp"
#include "Mac/Overview/Views/ShootingSessionScrollArea.hpp"

namespace kelmora {

namespace {

// Null when the area is gone or the shooting is no longer listed. The pointer leads into the
// area's own items, so use it at once and do not keep it across a change of rows.
const ShootingSessionRowItem* itemOf(const ShootingSessionScrollArea* area, const UUID& id) {
  if (area == nullptr) return nullptr;
  for (const ShootingSessionRowItem& item : area->items()) {
    if (item.row.id == id) return &item;
  }
  return nullptr;
}

// Turns an empty rectangle into no rectangle, which RowElement::state() reports as invisible.
std::optional<QRect> placed(QRect rect) {
  return rect.isEmpty() ? std::nullopt : std::optional(rect);
}

// The row's actions button: opens the row menu.
class ActionsElement final : public PaintedItemAccessible, public QAccessibleActionInterface {
 public:
  // Keeps the row's accessible id instead of a pointer: once the row's element is deleted, the
  // lookup in parentElement() gives null, not a dangling parent.
  ActionsElement(ShootingSessionScrollArea* area, UUID id, QAccessible::Id row)
      : PaintedItemAccessible(area->viewport()), area_(area), id_(id), row_(row) {}

  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name ? QString::fromStdString(L::text("shooting.manage.menu")) : QString();
  }
  QAccessible::Role role() const override { return QAccessible::ButtonMenu; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.hasPopup = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  // Both actions open the row menu here, unlike on the row itself, where a press opens the
  // shooting.
  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& name) override {
    if (area_ && (name == showMenuAction() || name == pressAction())) area_->showRowMenu(id_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 protected:
  std::optional<QRect> hostRect() const override {
    return area_ ? placed(area_->actionsRect(id_)) : std::nullopt;
  }
  QAccessibleInterface* parentElement() const override { return QAccessible::accessibleInterface(row_); }

 private:
  QPointer<ShootingSessionScrollArea> area_;
  UUID id_;
  QAccessible::Id row_;
};

// One listed shooting: a list row or a grid card.
class RowElement final : public PaintedItemAccessible, public QAccessibleActionInterface {
 public:
  RowElement(ShootingSessionScrollArea* area, UUID id)
      : PaintedItemAccessible(area->viewport()), area_(area), id_(id) {}

  const UUID& id() const { return id_; }

  QString text(QAccessible::Text kind) const override {
    // A shooting that has left the list has no item any more, so its element answers with empty
    // text until it is dropped.
    const ShootingSessionRowItem* item = itemOf(area_, id_);
    if (item == nullptr) return {};
    if (kind == QAccessible::Name) return item->title;
    if (kind == QAccessible::Description) return area_->accessibleDescription(*item);
    return {};
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    const auto r = hostRect();
    // The test of r comes first for a reason: a rectangle exists only while the area does, so
    // area_ is not dereferenced after the area has gone.
    s.offscreen = !r || !r->intersects(area_->viewport()->rect());
    s.invisible = !r;
    return s;
  }
  int childCount() const override { return isValid() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    if (index != 0 || !isValid()) return nullptr;
    // child() is const by Qt's interface, while the button needs this row's registered id as its
    // parent, and uniqueId() takes a non-const element.
    auto* self = const_cast<RowElement*>(this);
    return actions_.element("actions", [self] {
      return new ActionsElement(self->area_, self->id_, QAccessible::uniqueId(self));
    });
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // The parent check tells this row's button from another row's, which has the same type and
    // gets -1.
    return dynamic_cast<const ActionsElement*>(child) != nullptr && child->parent() == this ? 0 : -1;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }
  void doAction(const QString& name) override {
    if (!area_) return;
    if (name == pressAction()) area_->activateRow(id_);
    if (name == showMenuAction()) area_->showRowMenu(id_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  // Drops the actions button's element, before this one goes.
  void dropChildren() const { actions_.keepOnly({}); }

 protected:
  std::optional<QRect> hostRect() const override {
    return area_ ? placed(area_->rowRect(id_)) : std::nullopt;
  }

 private:
  QPointer<ShootingSessionScrollArea> area_;
  UUID id_;
  PaintedItemChildren actions_;
};

// The viewport: the list of shootings, in the order they are laid out.
class RowsElement final : public QAccessibleWidget {
 public:
  explicit RowsElement(ShootingSessionScrollArea* area)
      : QAccessibleWidget(area->viewport(), QAccessible::List), area_(area) {}

  int childCount() const override { return area_ ? static_cast<int>(area_->items().size()) : 0; }
  QAccessibleInterface* child(int index) const override {
    if (!area_ || index < 0 || index >= childCount()) return nullptr;
    // Elements are keyed by the shooting's id, not by its index, so a row keeps its key when the
    // order changes. keepListed() builds its keys the same way; the two must stay alike.
    const UUID id = area_->items()[static_cast<std::size_t>(index)].row.id;
    ShootingSessionScrollArea* area = area_;
    return rows_.element(id.string(), [area, id] { return new RowElement(area, id); });
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* row = dynamic_cast<const RowElement*>(child);
    if (row == nullptr || !area_) return -1;
    const auto& items = area_->items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Compares ids, so a row made before a reorder is found at its present position, and a
      // delisted one gives -1.
      if (items[i].row.id == row->id()) return static_cast<int>(i);
    }
    return -1;
  }
  // Takes screen coordinates, as rect() returns them. Rows are tried in layout order through
  // child(), which may create their elements on the way; a point on a header or in a gap gives
  // null.
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i) {
      QAccessibleInterface* row = child(i);
      if (row != nullptr && row->rect().contains(x, y)) return row;
    }
    return nullptr;
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && area_) return area_->accessibleName();
    return QAccessibleWidget::text(kind);
  }

  // Called once the area holds its new items. A leaving row first drops its button, which names
  // that row as its parent.
  void keepListed() const {
    if (!area_) return;
    std::set<std::string> keys;
    for (const ShootingSessionRowItem& item : area_->items()) keys.insert(item.row.id.string());
    rows_.keepOnly(keys, [](QAccessibleInterface* leaving) {
      if (auto* row = dynamic_cast<RowElement*>(leaving)) row->dropChildren();
    });
  }

 private:
  QPointer<ShootingSessionScrollArea> area_;
  PaintedItemChildren rows_;
};

// The parent test alone would also accept other children of the scroll area, so the object must be
// its viewport too.
ShootingSessionScrollArea* areaOfViewport(QObject* object) {
  auto* area = qobject_cast<ShootingSessionScrollArea*>(object ? object->parent() : nullptr);
  return area != nullptr && area->viewport() == object ? area : nullptr;
}

// Null for any other object lets Qt go on to its other factories.
QAccessibleInterface* factory(const QString&, QObject* object) {
  if (ShootingSessionScrollArea* area = areaOfViewport(object)) return new RowsElement(area);
  return nullptr;
}

}  // namespace

void attachShootingSessionAccessibility(ShootingSessionScrollArea* area) {
  usePaintedItemFactory(factory, area->viewport(), [](QAccessibleInterface* element) {
    return dynamic_cast<RowsElement*>(element) != nullptr;
  });
}

// Elements are dropped before the event goes out, so a tool that reads the list in response finds
// only listed rows. The dropping happens even while no assistive tool is active; only the event is
// skipped then.
void noteShootingSessionRowsChanged(ShootingSessionScrollArea* area) {
  auto* rows = dynamic_cast<RowsElement*>(QAccessible::queryAccessibleInterface(area->viewport()));
  if (rows == nullptr) return;
  rows->keepListed();
  if (QAccessible::isActive()) {
    QAccessibleEvent event(area->viewport(), QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace kelmora
