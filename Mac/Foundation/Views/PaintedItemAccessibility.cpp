/*
 * Ties items that a widget paints itself into Qt's accessibility tree. An element takes its
 * window, parent and screen position from the host widget and answers null or an empty rectangle
 * once the host is gone. PaintedItemChildren stores ids instead of pointers, since the elements
 * belong to Qt's cache and can leave it on their own.
 */
#include "Mac/Foundation/Views/PaintedItemAccessibility.hpp"

#include <QWindow>

#include <algorithm>
#include <vector>

namespace kelmora {

QWindow* PaintedItemAccessible::window() const {
  return host_ ? host_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* PaintedItemAccessible::parentElement() const {
  return host_ ? QAccessible::queryAccessibleInterface(host_) : nullptr;
}

QAccessibleInterface* PaintedItemAccessible::parent() const {
  return parentElement();
}

QRect PaintedItemAccessible::rect() const {
  if (!host_) return {};
  const auto local = hostRect();
  if (!local || local->isEmpty()) return {};
  return QRect(host_->mapToGlobal(local->topLeft()), local->size());
}

QAccessibleInterface* PaintedItemChildren::element(const std::string& key,
                                                   const std::function<QAccessibleInterface*()>& make) const {
  // A new key starts with id 0, so a first use and an element that Qt has dropped both lead to
  // registering a fresh one.
  auto& id = ids_[key];
  if (id == 0 || QAccessible::accessibleInterface(id) == nullptr) {
    id = QAccessible::registerAccessibleInterface(make());
  }
  return QAccessible::accessibleInterface(id);
}

void PaintedItemChildren::keepOnly(const std::set<std::string>& keys,
                                   const std::function<void(QAccessibleInterface*)>& leaving) const {
  for (auto it = ids_.begin(); it != ids_.end();) {
    if (keys.contains(it->first)) {
      ++it;
      continue;
    }
    // Qt may have dropped the element already; then only its id is erased. `leaving` must run
    // before the deletion, while the element can still be used.
    if (QAccessibleInterface* element = QAccessible::accessibleInterface(it->second)) {
      if (leaving) leaving(element);
      QAccessible::deleteAccessibleInterface(it->second);
    }
    it = ids_.erase(it);
  }
}

void usePaintedItemFactory(QAccessible::InterfaceFactory factory, QObject* object,
                           const std::function<bool(QAccessibleInterface*)>& isOurs) {
  static std::vector<QAccessible::InterfaceFactory> installed;
  if (std::find(installed.begin(), installed.end(), factory) == installed.end()) {
    QAccessible::installFactory(factory);
    installed.push_back(factory);
  }
  // The query returns a cached element if there is one, which may predate the factory; once it is
  // deleted, the next query builds a new one.
  if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(object);
      existing && !isOurs(existing)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
  }
}

}  // namespace kelmora
