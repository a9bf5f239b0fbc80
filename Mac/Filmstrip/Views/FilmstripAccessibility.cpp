#include "Mac/Filmstrip/Views/FilmstripAccessibility.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <map>
#include <string>

#include "Mac/Filmstrip/Views/ShootingFilmstripView.hpp"

namespace kelmora {

namespace {

class CellInterface final : public QAccessibleInterface {
 public:
  CellInterface(ShootingFilmstripView* view, std::string photoID)
      : view_(view), photoID_(std::move(photoID)) {}
  bool isValid() const override { return view_ && view_->cellRect(photoID_).has_value(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text kind) const override {
    if (!view_) return {};
    if (kind == QAccessible::Name)
      return QString("kelmora.filmstrip.thumb.%1").arg(view_->numberOf(photoID_));
    if (kind == QAccessible::Description) return QString::fromStdString(view_->accessibilityLabel(photoID_));
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!view_) return {};
    const auto local = view_->cellRect(photoID_);
    if (!local) return {};
    const QRect r = local->toAlignedRect();
    return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.selectable = true;
    s.selected = view_ && view_->isSelectedPhoto(photoID_);
    return s;
  }
  const std::string& photoID() const { return photoID_; }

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
    auto& id = ids_[ids[index]];
    if (!id || !QAccessible::accessibleInterface(id)) {
      id = QAccessible::registerAccessibleInterface(new CellInterface(view_, ids[index]));
    }
    return QAccessible::accessibleInterface(id);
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
  mutable std::map<std::string, QAccessible::Id> ids_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
  if (auto* view = dynamic_cast<ShootingFilmstripView*>(object)) return new StripInterface(view);
  return nullptr;
}

}  // namespace

void attachFilmstripAccessibility(ShootingFilmstripView* view) {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
  // An interface made while the view was still being built is the plain widget's: replace it.
  if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(view);
      existing && !dynamic_cast<StripInterface*>(existing)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
  }
}

}  // namespace kelmora
