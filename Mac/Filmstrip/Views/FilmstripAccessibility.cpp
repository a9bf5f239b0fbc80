#include "Mac/Filmstrip/Views/FilmstripAccessibility.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <string>

#include "Mac/Filmstrip/Views/ShootingFilmstripView.hpp"
#include "Mac/Foundation/Views/PaintedItemAccessibility.hpp"

namespace kelmora {

namespace {

// A cell is painted on the viewport; its element is a child of the strip's own.
class CellInterface final : public PaintedItemAccessible {
 public:
  CellInterface(ShootingFilmstripView* view, std::string photoID)
      : PaintedItemAccessible(view->viewport()), view_(view), photoID_(std::move(photoID)) {}
  QString text(QAccessible::Text kind) const override {
    if (!view_) return {};
    if (kind == QAccessible::Name)
      return QString("kelmora.filmstrip.thumb.%1").arg(view_->numberOf(photoID_));
    if (kind == QAccessible::Description) return QString::fromStdString(view_->accessibilityLabel(photoID_));
    return {};
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.selectable = true;
    s.selected = view_ && view_->isSelectedPhoto(photoID_);
    return s;
  }
  const std::string& photoID() const { return photoID_; }

 protected:
  std::optional<QRect> hostRect() const override {
    if (!view_) return std::nullopt;
    const auto local = view_->cellRect(photoID_);
    return local ? std::optional(local->toAlignedRect()) : std::nullopt;
  }
  QAccessibleInterface* parentElement() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_) : nullptr;
  }

 private:
  QPointer<ShootingFilmstripView> view_;
  std::string photoID_;
};

class StripInterface final : public QAccessibleWidget {
 public:
  explicit StripInterface(ShootingFilmstripView* view)
      : QAccessibleWidget(view, QAccessible::List), view_(view) {}
  int childCount() const override { return static_cast<int>(cells().size()); }
  QAccessibleInterface* child(int index) const override {
    const auto ids = cells();
    if (index < 0 || index >= static_cast<int>(ids.size())) return nullptr;
    ShootingFilmstripView* view = view_;
    const std::string& id = ids[index];
    return cells_.element(id, [view, id] { return new CellInterface(view, id); });
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* cell = dynamic_cast<const CellInterface*>(child);
    if (!cell) return -1;
    const auto ids = cells();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == cell->photoID()) return static_cast<int>(i);
    }
    return -1;
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return "kelmora.filmstrip.scroll";
    return QAccessibleWidget::text(kind);
  }

 private:
  std::vector<std::string> cells() const {
    return view_ ? view_->accessibleCellIDs() : std::vector<std::string>{};
  }
  QPointer<ShootingFilmstripView> view_;
  PaintedItemChildren cells_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
  if (auto* view = dynamic_cast<ShootingFilmstripView*>(object)) return new StripInterface(view);
  return nullptr;
}

}  // namespace

void attachFilmstripAccessibility(ShootingFilmstripView* view) {
  usePaintedItemFactory(factory, view, [](QAccessibleInterface* element) {
    return dynamic_cast<StripInterface*>(element) != nullptr;
  });
}

}  // namespace kelmora
