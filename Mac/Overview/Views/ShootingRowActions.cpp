/*
 * Refills one overview row's menu from scratch, so the same QMenu can serve any row. Each fixed
 * entry gets its label from L, a constant object name and a copy of its callback; the row's active
 * and unreachable flags then decide what is enabled or present at all. The library submenu lists
 * the given entries first and ends with the choice of another one.
 */
#include "Mac/Overview/Views/ShootingRowActions.hpp"

#include <QMenu>

#include "Mac/Foundation/L.hpp"

namespace kelmora {

namespace {

QString text(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// An empty callback leaves an entry that does nothing when triggered. The action is returned so
// that fill() can disable it in the same statement.
QAction* item(QMenu& menu, std::string_view key, const char* name, const std::function<void()>& action) {
  QAction* added = menu.addAction(text(key));
  added->setObjectName(name);
  QObject::connect(added, &QAction::triggered, &menu, [action] {
    if (action) action();
  });
  return added;
}

}  // namespace

void ShootingRowActions::fill(QMenu& menu, const ShootingsOverviewRow& row,
                              const std::vector<ShootingLibraryCatalog::Entry>& libraries,
                              const Callbacks& callbacks) {
  menu.clear();
  // clear() leaves the submenus of the last filling behind.
  for (QMenu* old : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete old;
  const bool active = row.liveIsActive;
  const bool unreachable = row.liveStorageUnavailable;
  item(menu, "shooting.history.open", "open", callbacks.open);
  menu.addSeparator();
  item(menu, "shooting.manage.duplicate", "duplicate", callbacks.duplicate)->setEnabled(!active);

  QMenu* move = menu.addMenu(text("shooting.manage.moveLibrary"));
  move->setObjectName("moveLibrary");
  move->menuAction()->setObjectName("moveLibraryMenu");
  move->menuAction()->setEnabled(!active);
  for (const ShootingLibraryCatalog::Entry& entry : libraries) {
    // A library name may hold "&", which a menu would read as a mnemonic.
    QAction* target = move->addAction(QString::fromStdString(entry.title()).replace('&', "&&"));
    target->setObjectName(QStringLiteral("move.") + QString::fromStdString(entry.libraryID.string()));
    // Only the active library is checkable, so it alone carries a mark, and it is disabled as
    // well; an unavailable one is disabled without a mark.
    target->setCheckable(entry.isActive);
    target->setChecked(entry.isActive);
    target->setEnabled(!entry.isActive && entry.available);
    // The id and the callback are copied because the references may be gone by the time the user
    // picks the entry.
    const UUID library = entry.libraryID;
    auto moveTo = callbacks.moveToLibrary;
    QObject::connect(target, &QAction::triggered, &menu, [moveTo, library] {
      if (moveTo) moveTo(library);
    });
  }
  if (!libraries.empty()) move->addSeparator();
  item(*move, "shooting.library.chooseOther", "chooseOther", callbacks.move);

  if (unreachable) item(menu, "shooting.storage.locate", "locate", callbacks.locate);
  menu.addSeparator();
  item(menu, "shooting.storage.showInFinder", "showInFinder", callbacks.reveal)->setEnabled(!unreachable);
  menu.addSeparator();
  item(menu, "shooting.manage.delete", "delete", callbacks.deleteLive)->setEnabled(!active);
  if (active) {
    menu.addSeparator();
    item(menu, "shooting.manage.liveFirst", "liveFirst", {})->setEnabled(false);
  }
}

}  // namespace kelmora
