#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace kelmora {

// An element for something a widget paints itself (a list row, a card, a filmstrip cell), so that a
// screen reader and tests find it though it is no widget. It lives in Qt's accessibility cache; its
// parent is the element of the widget it is painted on, and it is valid while that widget places it.
// Main thread.
class PaintedItemAccessible : public QAccessibleInterface {
 public:
  explicit PaintedItemAccessible(QWidget* host) : host_(host) {}

  bool isValid() const override { return host_ && hostRect().has_value(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  void setText(QAccessible::Text, const QString&) override {}
  // The item's rectangle on the screen; empty once it is no longer placed.
  QRect rect() const override;

 protected:
  QWidget* host() const { return host_; }
  // Where the item lies in the host's coordinates; none while it is not placed.
  virtual std::optional<QRect> hostRect() const = 0;
  // The element `rect` and `parent` report against; by default the host's.
  virtual QAccessibleInterface* parentElement() const;

 private:
  QPointer<QWidget> host_;
};

// The child elements of one painted widget, one per item key, registered with Qt's cache on first use
// and kept while the item stays; items that leave are dropped from the cache by `keepOnly`.
class PaintedItemChildren {
 public:
  PaintedItemChildren() = default;
  PaintedItemChildren(const PaintedItemChildren&) = delete;
  PaintedItemChildren& operator=(const PaintedItemChildren&) = delete;

  // The element of `key`, made by `make` when there is none (or Qt dropped it).
  QAccessibleInterface* element(const std::string& key,
                                const std::function<QAccessibleInterface*()>& make) const;
  // Drops the elements of keys not in `keys`, each after `leaving` saw it (to drop its own children).
  void keepOnly(const std::set<std::string>& keys,
                const std::function<void(QAccessibleInterface*)>& leaving = {}) const;

 private:
  mutable std::map<std::string, QAccessible::Id> ids_;
};

// Installs `factory` with Qt once, and drops the element Qt made for `object` before it applied (a plain
// widget's element made while the widget was still being built), unless `isOurs` says it is the factory's.
void usePaintedItemFactory(QAccessible::InterfaceFactory factory, QObject* object,
                           const std::function<bool(QAccessibleInterface*)>& isOurs);

}  // namespace kelmora
