#pragma once

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "Mac/Overview/Views/ShootingSessionGrid.hpp"
#include "Mac/Overview/Views/ShootingSessionList.hpp"
#include "Mac/Overview/Views/ShootingsOverview.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"

namespace kelmora::test {

// The real main window over the real receiver adapter and store (in a temporary XDG tree), in its
// shooting section, with the fixture's "Wedding" and whatever shootings a test adds: real JPEG
// originals (made by Qt), committed through the store.
struct OverviewWindowFixture : WorkspaceShootingFixture {
  std::unique_ptr<MacMainWindow> window;

  void showWindow() {
    MacMainWindowModel::Environment environment;
    environment.defaults = defaults;
    window = std::make_unique<MacMainWindow>(*adapter, std::make_shared<PlaceholderIPhoneDiscovery>(),
                                             std::make_shared<PlaceholderIPhoneSend>(),
                                             std::move(environment), nullptr, plainLiveViewParts());
    window->resize(1180, 760);
    window->show();
    QApplication::setActiveWindow(window.get());
    window->model().showMainSection(MacMainMode::shooting);
    window->refreshNow();
  }

  ~OverviewWindowFixture() { window.reset(); }

  ShootingsOverview* overview() const {
    QWidget* section = window ? window->sectionContent() : nullptr;
    return section == nullptr ? nullptr : section->findChild<ShootingsOverview*>();
  }

  // A JPEG of `width` x `height` with a diagonal gradient of `hue` (0-359) and a white bar across it.
  std::filesystem::path jpeg(const std::string& name, int hue, int width = 480, int height = 320) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor::fromHsv(hue, 200, 240));
    gradient.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 255, 120));
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(QRect(0, height / 2 - 8, width, 16), Qt::white);
    painter.end();
    const auto path = fixtures.path(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "JPEG", 85));
    return path;
  }

  // A dormant shooting started at `started`, with `photos` JPEG originals.
  UUID addShooting(const std::string& name, Date started, int photos, int hue) {
    auto shooting = adapter->live().coordinator().createDormantSession(name, started);
    EXPECT_TRUE(shooting);
    if (!shooting) return {};
    for (int i = 0; i < photos; ++i) {
      const std::string file = name + "-" + std::to_string(i) + ".jpg";
      commitInto(shooting->sessionID, "p" + std::to_string(i), "IMG_" + std::to_string(1000 + i) + ".jpg",
                 jpeg(file, (hue + 25 * i) % 360));
    }
    return shooting->sessionID;
  }

  std::string commitInto(const UUID& sessionID, const std::string& identity, const std::string& name,
                         const std::filesystem::path& file) {
    const auto staged = sandbox.tmpDir() / ("staged-" + UUID::random().string());
    std::filesystem::copy_file(file, staged);
    ShootingIntake::CommitRequest r;
    r.sessionID = sessionID;
    r.sourceURL = staged;
    r.sourceDeviceID = "phone-1";
    r.filename = name;
    r.photoID = LiveShootingPhotoIdentity::photoID(r.sessionID, r.sourceDeviceID, identity);
    r.receiptIdentity = identity;
    r.groupIntent = LivePhotoGroupIntent::explicitGroup(std::nullopt);
    r.allowDormant = true;
    r.resourceCount = 1;
    auto outcome = adapter->live().store().intake().commitOriginal(r);
    EXPECT_TRUE(outcome) << name;
    return outcome ? outcome->photoID : std::string{};
  }

  std::optional<std::filesystem::path> container(const UUID& id) {
    return adapter->live().store().places().shootingContainerURL(id);
  }

  // Opens the row's menu from its actions button, scrolling the row into view first.
  QMenu* menuOf(ShootingSessionScrollArea& area, const UUID& id) {
    area.scrollToRow(id);
    EXPECT_TRUE(settle([&] { return !area.actionsRect(id).isEmpty(); }));
    QTest::mouseClick(area.viewport(), Qt::LeftButton, {}, area.actionsRect(id).center());
    return overview()->rowMenu();
  }
  static QAction* item(QMenu* menu, const char* name) {
    return menu == nullptr ? nullptr : menu->findChild<QAction*>(name);
  }
  static void choose(QMenu* menu, const char* name) {
    QAction* action = item(menu, name);
    ASSERT_NE(action, nullptr) << name;
    menu->hide();
    action->trigger();
  }

  // Republishes the library's shootings, as the receiver does after a change.
  void publish() {
    adapter->live().publishLiveShootingStatus();
    MainQueue::runUntilIdle();
  }
};

// Drives the queues until every row of `area` shows the images of all its tiles.
inline bool allThumbnails(const ShootingSessionScrollArea& area,
                          std::chrono::seconds limit = kQueueTestTimeout) {
  return settle(
      [&] {
        const auto& items = area.items();
        return !items.empty() &&
               std::all_of(items.begin(), items.end(), [](const ShootingSessionRowItem& item) {
                 return item.hasSlots && !item.tiles.empty() &&
                        std::all_of(item.tiles.begin(), item.tiles.end(),
                                    [](const auto& tile) { return !tile.image.isNull(); });
               });
      },
      limit);
}

// The rows an overview's list or grid holds now, by title.
inline std::vector<std::string> titles(const ShootingSessionScrollArea& area) {
  std::vector<std::string> out;
  for (const auto& item : area.items()) out.push_back(item.title.toStdString());
  return out;
}

}  // namespace kelmora::test
