/*
 * Fills a menu with applications for a set of files and carries out the choice.
 * populateShootingOpenWithMenu() packs the files and two callbacks into Options, and attach() ties
 * them to the menu, whose aboutToShow then runs rebuild(). A choice takes one of two routes: when
 * photosOf() matches every file to a filmstrip item, the workspace's removal() object opens the
 * photos, otherwise ShootingFileOpen opens the files directly. Both routes report failure as an
 * optional message that ends in showFailure().
 */
#include "Mac/Workspace/Views/ShootingOpenWithMenu.hpp"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

#include <set>
#include <system_error>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingFileOpen.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Mac/Workspace/Views/ShootingOpenWithCatalog.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Workspace/DesktopApplications.hpp"
#include "Platform/Workspace/OpenWithApplications.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

constexpr auto kAttachedName = "kelmora.openWith";

QString qtext(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

QIcon iconOf(const std::string& name) {
  if (name.empty()) return {};
  const QString text = QString::fromStdString(name);
  // A leading slash means an icon file; anything else is looked up in the icon theme.
  return text.startsWith('/') ? QIcon(text) : QIcon::fromTheme(text);
}

// The applications folder of the system, else the user's, where the chooser starts.
QString startFolder() {
  const auto folders = DesktopApplications::applicationFolders();
  std::error_code error;
  // Walks the list from its end. Testing the unsigned index before the decrement lets it stop at
  // zero, and an empty list goes straight to the home folder.
  for (std::size_t i = folders.size(); i-- > 0;)
    if (fs::is_directory(folders[i], error)) return QString::fromStdString(folders[i].string());
  return QDir::homePath();
}

// `over` may have become null since the request was made; the alert then opens without a parent.
void showFailure(const QPointer<QWidget>& over, const std::string& message) {
  auto* box = new QMessageBox(QMessageBox::Warning, qtext("shooting.open.failed"),
                              QString::fromStdString(message), QMessageBox::Ok, over.data());
  keepRoomForTitle(*box);
  // Plain text keeps a message that contains markup characters from being read as rich text.
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  if (over) box->setWindowModality(Qt::WindowModal);
  box->open();
}

// The workspace's photos of these files, when every file is one.
std::optional<std::set<std::string>> photosOf(ShootingLiveViewContext& context,
                                              const std::vector<fs::path>& files) {
  if (!context.workspace() || !context.workspace()->model() || !context.workspace()->removal())
    return std::nullopt;
  // All or nothing: with three files and two matches the result is none, so openFiles() does not
  // split one request between the two routes. Paths are normalised on both sides before they are
  // compared, and a file listed twice adds its id once.
  std::set<std::string> ids;
  for (const auto& file : files) {
    const std::string wanted = file.lexically_normal().string();
    bool found = false;
    for (const auto& item : context.workspace()->model()->selection().filmstripItems.value()) {
      if (fs::path(item.path).lexically_normal().string() == wanted) {
        ids.insert(item.id);
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  return ids;
}

void openFiles(ShootingLiveViewContext& context, const std::vector<fs::path>& files,
               const std::optional<fs::path>& application, QPointer<QWidget> over) {
  auto report = [over](std::optional<std::string> message) {
    if (message) showFailure(over, *message);
  };
  if (const auto ids = photosOf(context, files)) {
    context.workspace()->removal()->openPhotos(*ids, application, report);
    return;
  }
  ShootingFileOpen::open(files, application, [report](std::optional<ShootingFileOpen::OpenError> error) {
    if (!error) return;
    report(L::text(*error == ShootingFileOpen::OpenError::missingFile ? "shooting.history.missing"
                                                                      : "shooting.open.failed"));
  });
}

}  // namespace

ShootingOpenWithMenu::ShootingOpenWithMenu(QMenu* menu, Options options)
    : QObject(menu), menu_(menu), options_(std::move(options)) {
  setObjectName(kAttachedName);
  connect(menu, &QMenu::aboutToShow, this, &ShootingOpenWithMenu::rebuild);
}

ShootingOpenWithMenu* ShootingOpenWithMenu::attach(QMenu* menu, Options options) {
  if (!menu) return nullptr;
  // Earlier objects are deleted at once, which also ends their aboutToShow connection; otherwise
  // the old one would rebuild the menu with its own files too. The search covers direct children
  // only, so a submenu's object is left alone.
  for (auto* earlier : menu->findChildren<ShootingOpenWithMenu*>(kAttachedName, Qt::FindDirectChildrenOnly))
    delete earlier;
  auto* attached = new ShootingOpenWithMenu(menu, std::move(options));
  attached->rebuild();
  return attached;
}

void ShootingOpenWithMenu::rebuild() {
  // Clearing also deletes the actions the menu owns, and with them their connections, so repeated
  // shows do not pile up entries.
  menu_->clear();
  // A title the caller has set is kept.
  if (menu_->title().isEmpty()) menu_->setTitle(qtext("shooting.open.with"));
  menu_->setEnabled(options_.enabled);
  if (options_.enabled) {
    const auto applications = ShootingOpenWithCatalog::applicationsOpeningAll(options_.files);
    for (const auto& app : applications) {
      // A name is shown as it is: "&" would otherwise mark a shortcut letter.
      QString label = QString::fromStdString(app.name).replace('&', "&&");
      QAction* action = menu_->addAction(iconOf(app.iconName), label);
      const fs::path url = app.url;
      // The url is captured by value because the list it came from ends with this call.
      connect(action, &QAction::triggered, this, [this, url] {
        if (options_.onOpen) options_.onOpen(url);
      });
    }
    if (!applications.empty()) menu_->addSeparator();
  }
  QAction* other = menu_->addAction(qtext("shooting.open.other"));
  connect(other, &QAction::triggered, this, [this] {
    if (options_.onChooseOther) options_.onChooseOther();
  });
}

void ShootingOpenWithMenu::chooseApplication(QWidget* parent,
                                             std::function<void(std::optional<fs::path>)> completion) {
  auto* dialog = new QFileDialog(parent, qtext("shooting.open.with"), startFolder());
  dialog->setObjectName("kelmora.openWith.chooser");
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setNameFilter(qtext("shooting.open.applications") + " (*.desktop)");
  dialog->setLabelText(QFileDialog::Accept, qtext("shooting.open"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (parent) dialog->setWindowModality(Qt::WindowModal);
  // The two signal handlers hold copies of `finish`, so the completion sits behind a shared
  // pointer where both see that it has been used.
  auto shared = std::make_shared<std::function<void(std::optional<fs::path>)>>(std::move(completion));
  auto finish = [shared](std::optional<fs::path> chosen) {
    if (!*shared) return;
    // Moved out and cleared before it runs, so a nested call finds it empty.
    auto once = std::move(*shared);
    *shared = nullptr;
    once(std::move(chosen));
  };
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [finish](const QString& file) {
    const fs::path path = file.toStdString();
    // A file that is no launchable entry opens nothing.
    finish(OpenWithApplications::application(path) ? std::optional<fs::path>(path) : std::nullopt);
  });
  // This signal also arrives after a pick; fileSelected has then used up the completion and the
  // call does nothing. On cancel it is the one that reports none.
  QObject::connect(dialog, &QDialog::finished, dialog, [finish](int) { finish(std::nullopt); });
  dialog->open();
}

void populateShootingOpenWithMenu(QMenu* menu, ShootingLiveViewContext& context,
                                  const std::vector<fs::path>& files) {
  if (!menu) return;
  // The callbacks keep this address, so the context has to live as long as the menu's entries can
  // be chosen.
  ShootingLiveViewContext* shared = &context;
  QPointer<QMenu> guard(menu);
  // The window is looked up when an entry is chosen, not when the menu is filled. A menu that is
  // gone or has no parent falls back to the active window, which may be null.
  auto over = [guard]() -> QPointer<QWidget> {
    QWidget* anchor =
        guard && guard->parentWidget() ? guard->parentWidget()->window() : QApplication::activeWindow();
    return QPointer<QWidget>(anchor);
  };
  ShootingOpenWithMenu::Options options;
  options.files = files;
  options.enabled = !files.empty();
  options.onOpen = [shared, files, over](const fs::path& application) {
    openFiles(*shared, files, application, over());
  };
  options.onChooseOther = [shared, files, over] {
    // Matching runs again at the click, so the filmstrip of that moment decides the route.
    QPointer<QWidget> parent = over();
    // The workspace's photos go through the workspace, which asks its window's chooser.
    if (const auto ids = photosOf(*shared, files)) {
      shared->workspace()->removal()->chooseOtherApplication(*ids,
                                                             [parent](std::optional<std::string> message) {
                                                               if (message) showFailure(parent, *message);
                                                             });
      return;
    }
    ShootingOpenWithMenu::chooseApplication(parent.data(),
                                            [shared, files, parent](std::optional<fs::path> chosen) {
                                              if (chosen) openFiles(*shared, files, chosen, parent);
                                            });
  };
  ShootingOpenWithMenu::attach(menu, std::move(options));
}

}  // namespace kelmora
