/*
 * Exposes the painted filmstrip to assistive tools as a tree: the strip is a list, its children
 * are the shown cells and the group headers or markers, and each cell has two mark buttons.
 * Elements hold no copy of the strip's state; they keep an id or fold key and ask the view again
 * on every call, so answers follow the model. The view is held through a QPointer, and once it is
 * gone elements report empty text, no rectangle and no children. Qt reaches the tree through the
 * factory that attachFilmstripAccessibility hands over.
 */
#include "Mac/Filmstrip/Views/FilmstripAccessibility.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <string>

#include "Mac/Filmstrip/Views/ShootingFilmstripView.hpp"
#include "Mac/Foundation/Views/PaintedItemAccessibility.hpp"

namespace kelmora {

namespace {

using Mark = ShootingFilmstripView::Mark;

// The pick or reject button of a cell's mark pair, a child of the cell's element: named by its title,
// its help carrying the key, checked while the photo carries the mark.
class MarkInterface final : public PaintedItemAccessible {
 public:
  // The viewport is passed as host because the button is painted there and has no widget of its
  // own. The cell is handed over as an accessible id, not as a pointer.
  MarkInterface(ShootingFilmstripView* view, std::string photoID, Mark mark, QAccessible::Id cell)
      : PaintedItemAccessible(view->viewport()),
        view_(view),
        photoID_(std::move(photoID)),
        mark_(mark),
        cell_(cell) {}
  QString text(QAccessible::Text kind) const override {
    // An assistive tool can still hold this element after the strip is destroyed; the QPointer is
    // null by then and the text is empty.
    if (!view_) return {};
    if (kind == QAccessible::Name) return QString::fromStdString(view_->markTitle(photoID_, mark_));
    if (kind == QAccessible::Help) return QString::fromStdString(view_->markHelp(photoID_, mark_));
    return {};
  }
  QAccessible::Role role() const override { return QAccessible::CheckBox; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.checkable = true;
    // Read from the view at each query, so the box follows a mark set by any other route. Without
    // a view it reads as unchecked.
    s.checked = view_ && view_->carriesMark(photoID_, mark_);
    return s;
  }

 protected:
  std::optional<QRect> hostRect() const override {
    if (!view_) return std::nullopt;
    const auto local = view_->markRect(photoID_, mark_);
    // Rounds outwards to whole pixels, so the button lies wholly inside: a span from 10.4 to 20.2
    // becomes 10 to 21. No rectangle means the view currently gives none for this mark.
    return local ? std::optional(local->toAlignedRect()) : std::nullopt;
  }
  // Known by its id: Qt may drop the cell's element before this one.
  QAccessibleInterface* parentElement() const override { return QAccessible::accessibleInterface(cell_); }

 private:
  QPointer<ShootingFilmstripView> view_;
  std::string photoID_;
  Mark mark_;
  QAccessible::Id cell_;
};

// A cell is painted on the viewport; its element is a child of the strip's own, with the two buttons of
// its mark pair as its children.
class CellInterface final : public PaintedItemAccessible {
 public:
  CellInterface(ShootingFilmstripView* view, std::string photoID)
      : PaintedItemAccessible(view->viewport()), view_(view), photoID_(std::move(photoID)) {}
  // Exactly the pick and reject buttons; child() and indexOfChild() rely on this count.
  int childCount() const override { return view_ ? 2 : 0; }
  // Index 0 is pick and 1 is reject. The button is requested under a fixed key, and the lambda
  // builds it if element() needs a new one.
  QAccessibleInterface* child(int index) const override {
    if (!view_ || index < 0 || index > 1) return nullptr;
    const Mark mark = index == 0 ? Mark::pick : Mark::reject;
    ShootingFilmstripView* view = view_;
    // uniqueId() takes a non-const interface while child() is const, hence the cast. The id lets
    // the button find its cell later without holding a pointer to it.
    const QAccessible::Id cell = QAccessible::uniqueId(const_cast<CellInterface*>(this));
    const std::string id = photoID_;
    return marks_.element(index == 0 ? "pick" : "reject",
                          [view, id, mark, cell] { return new MarkInterface(view, id, mark, cell); });
  }
  // Compares pointers, so it depends on element() giving the same interface for the same key.
  // Anything that is not one of this cell's two buttons gives -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < childCount(); ++i) {
      if (this->child(i) == child) return i;
    }
    return -1;
  }
  QString text(QAccessible::Text kind) const override {
    if (!view_) return {};
    // The name is a stable identifier built from the photo's number in the strip, such as
    // kelmora.filmstrip.thumb.3; the readable label goes into the description.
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
  // The parent is the strip itself, not the viewport the cell is painted on, because
  // StripInterface is what lists the cells. It must agree with StripInterface::child().
  QAccessibleInterface* parentElement() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_) : nullptr;
  }

 private:
  QPointer<ShootingFilmstripView> view_;
  std::string photoID_;
  PaintedItemChildren marks_;
};

// A group's header (leading strip) or marker (bottom strip), which folds the group; known by the group's
// fold key, so it follows its group through a regrouping.
class GroupInterface final : public PaintedItemAccessible {
 public:
  GroupInterface(ShootingFilmstripView* view, std::string key)
      : PaintedItemAccessible(view->viewport()), view_(view), key_(std::move(key)) {}
  QString text(QAccessible::Text kind) const override {
    // The group is looked up by key on each call; -1 covers a missing view as well, so view_ needs
    // no check of its own after this test.
    const int group = index();
    if (group < 0) return {};
    if (kind == QAccessible::Name) return QString::fromStdString(view_->groupAccessibilityLabel(group));
    if (kind == QAccessible::Help) return QString::fromStdString(view_->groupAccessibilityHint(group));
    return {};
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override { return {}; }
  const std::string& key() const { return key_; }

 protected:
  std::optional<QRect> hostRect() const override {
    const int group = index();
    if (group < 0) return std::nullopt;
    const auto local = view_->groupRect(group);
    return local ? std::optional(local->toAlignedRect()) : std::nullopt;
  }
  QAccessibleInterface* parentElement() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_) : nullptr;
  }

 private:
  // Finds the group's present position from its key. If the group moves from position 2 to 0, the
  // same element then answers for 0. Gives -1 when the view is gone, grouping is off or no group
  // has the key, and text and rectangle are then empty.
  int index() const {
    if (!view_ || !view_->grouping()) return -1;
    const auto& groups = view_->grouping()->groups;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (groups[i].id() == key_) return static_cast<int>(i);
    }
    return -1;
  }
  QPointer<ShootingFilmstripView> view_;
  std::string key_;
};

// Root of the tree, standing for the scroll area. The child list is fetched afresh for each call,
// so an index holds only for the layout of that moment, while the elements are kept by photo id or
// fold key.
class StripInterface final : public QAccessibleWidget {
 public:
  explicit StripInterface(ShootingFilmstripView* view)
      : QAccessibleWidget(view, QAccessible::List), view_(view) {}
  int childCount() const override { return static_cast<int>(children().size()); }
  QAccessibleInterface* child(int index) const override {
    const auto all = children();
    if (index < 0 || index >= static_cast<int>(all.size()) || !view_) return nullptr;
    ShootingFilmstripView* view = view_;
    // A group value of 0 or more marks a header or marker and is an index into the grouping; a
    // negative one marks a cell. The key is taken from it at once, because the index may mean
    // another group after a regrouping.
    if (all[index].group >= 0) {
      const std::string key = view->grouping()->groups[all[index].group].id();
      return groups_.element(key, [view, key] { return new GroupInterface(view, key); });
    }
    const std::string& id = all[index].photoID;
    // The lambda copies the id, which here is only a reference into the local list.
    return cells_.element(id, [view, id] { return new CellInterface(view, id); });
  }
  // Matches by photo id or fold key, not by pointer, so no elements are created while searching.
  // An interface of another type, such as a mark button, gives -1, as it is not a direct child of
  // the strip.
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* cell = dynamic_cast<const CellInterface*>(child);
    const auto* group = dynamic_cast<const GroupInterface*>(child);
    if ((!cell && !group) || !view_) return -1;
    const auto all = children();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (cell && all[i].group < 0 && all[i].photoID == cell->photoID()) return static_cast<int>(i);
      if (group && all[i].group >= 0 && view_->grouping()->groups[all[i].group].id() == group->key())
        return static_cast<int>(i);
    }
    return -1;
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return "kelmora.filmstrip.scroll";
    return QAccessibleWidget::text(kind);
  }

 private:
  std::vector<ShootingFilmstripView::AccessibleChild> children() const {
    return view_ ? view_->accessibleChildren() : std::vector<ShootingFilmstripView::AccessibleChild>{};
  }
  QPointer<ShootingFilmstripView> view_;
  // Cells and groups are kept apart, so a photo id can never clash with a fold key.
  PaintedItemChildren cells_;
  PaintedItemChildren groups_;
};

// Qt offers every object that needs an interface to its factories; null for anything but a
// filmstrip lets it go on to the next one.
QAccessibleInterface* factory(const QString&, QObject* object) {
  if (auto* view = dynamic_cast<ShootingFilmstripView*>(object)) return new StripInterface(view);
  return nullptr;
}

}  // namespace

// The predicate tells whether an interface is already this file's own StripInterface and not one
// Qt built by default for the widget.
void attachFilmstripAccessibility(ShootingFilmstripView* view) {
  usePaintedItemFactory(factory, view, [](QAccessibleInterface* element) {
    return dynamic_cast<StripInterface*>(element) != nullptr;
  });
}

}  // namespace kelmora
