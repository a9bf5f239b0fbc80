#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <QObject>

class QMenu;
class QWidget;

namespace kelmora {

class ShootingLiveViewContext;

// "Open With" for photo files: a menu of the applications that can open every file (the first file's
// default application first, the rest by name), a divider, and "Other…". The entries are made again
// each time the menu is about to show, so the list is the database's of that moment. Main thread only.
class ShootingOpenWithMenu : public QObject {
 public:
  struct Options {
    std::vector<std::filesystem::path> files;  // in the caller's order
    // False disables the menu and leaves out the applications.
    bool enabled = true;
    std::function<void(const std::filesystem::path& application)> onOpen;
    std::function<void()> onChooseOther;
  };

  // Makes `menu` the Open With menu of the files, replacing an earlier one of the same menu; its
  // entries are made now and on every show. The menu owns the returned object.
  static ShootingOpenWithMenu* attach(QMenu* menu, Options options);

  // Asks the user for another application (desktop entries), window-modal over `parent`; the completion
  // runs once with the chosen entry, or none when cancelled or when the file is no application.
  static void chooseApplication(QWidget* parent,
                                std::function<void(std::optional<std::filesystem::path>)> completion);

  void rebuild();

 private:
  ShootingOpenWithMenu(QMenu* menu, Options options);
  QMenu* menu_;
  Options options_;
};

// The registry's Open With entries: fills `menu` for these files. An application opens the files
// through the workspace (which resolves them to its photos, holds their folder access and watches for
// outside edits); files that are not the workspace's photos are opened directly. A failure is shown
// in an alert over the menu's window.
void populateShootingOpenWithMenu(QMenu* menu, ShootingLiveViewContext& context,
                                  const std::vector<std::filesystem::path>& files);

}  // namespace kelmora
