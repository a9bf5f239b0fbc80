// Guards against a receive dashboard that counts a Live Photo twice, shows another device's files or
// progress, opens the wrong folder of today, hides a cable link behind Wi-Fi, renders a phone's name
// as markup, has received files that neither a double-click nor their context menu opens, or forgets
// a phone on Return. The receiver is the real service (not listening), its published state set as a
// phone would leave it.
#include "Mac/Receive/Views/ReceiveFromIPhoneWorkspace.hpp"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

#include "Mac/Folders/MacDisplayBreadcrumb.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Receive/Views/GlobalReceivedHistorySection.hpp"
#include "Mac/Receive/Views/ReceiveDeviceTile.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"
#include "Mac/Receive/Views/ReceivedFileButton.hpp"
#include "Mac/Receive/Views/ReceivedFileRows.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/ReceivedTransferHistoryStore.hpp"
#include "Mac/Security/MacIdentity.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/Volumes/MountTable.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Time/FixtureToday.hpp"
#include "tests/Support/Views/ScriptedReceiveSection.hpp"
#include "tests/Support/Views/ToolTipAsShown.hpp"
#include "tests/Support/Workspace/FakeApplications.hpp"

namespace kelmora {
namespace {

const UUID kAnnaWifi = *UUID::parse("A0000000-0000-4000-8000-000000000001");
const UUID kAnnaCable = *UUID::parse("A0000000-0000-4000-8000-000000000002");
const UUID kBen = *UUID::parse("B0000000-0000-4000-8000-000000000001");

ReceivedTransferRecord received(std::string device, std::string name, std::string folder, Date at,
                                std::optional<std::string> pair = std::nullopt,
                                std::uint64_t size = 2'400'000) {
  ReceivedTransferRecord r;
  r.deviceID = std::move(device);
  r.filename = name;
  r.finalPath = folder + "/" + name;
  r.receivedAt = at;
  r.fileSize = size;
  r.livePhotoPairID = std::move(pair);
  return r;
}

// A small photo at `path`: a gradient, so a thumbnail shows on screen.
void writePhoto(const std::string& path, int hue) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const int width = 120;
  const int height = 90;
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>((hue + x) % 256), static_cast<std::uint8_t>(60 + y),
                               static_cast<std::uint8_t>(255 - x), 255});
    }
  }
  auto bitmap = ImageBitmap::fromStraightRGBA(width, height, rgba);
  ASSERT_TRUE(bitmap);
  auto bytes = ImageEncoder::encode(**bitmap, {});
  ASSERT_TRUE(bytes);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

std::vector<QString> texts(QWidget* root, const QString& name) {
  std::vector<QString> out;
  for (QLabel* label : root->findChildren<QLabel*>(name)) {
    if (label->isVisibleTo(root)) out.push_back(label->text());
  }
  return out;
}

// Waits for `done`, running the main queue and the window's events both (a row's click waits for the
// double-click interval on a timer of the window's).
bool settleUntil(const std::function<bool()>& done) {
  return QTest::qWaitFor(
      [&] {
        MainQueue::drain();
        return done();
      },
      10'000);
}

ReceivedFileButton* fileButton(QWidget* root, const char* objectName, const std::string& filename) {
  for (QPushButton* widget : root->findChildren<QPushButton*>(objectName)) {
    auto* button = dynamic_cast<ReceivedFileButton*>(widget);
    if (button && button->isVisibleTo(root) && button->record().filename == filename) return button;
  }
  return nullptr;
}

// Today's lists shown, top to bottom; the names of their rows in that order.
std::vector<ReceivedFileRowsView*> todayLists(QWidget* root) {
  std::vector<ReceivedFileRowsView*> out;
  for (auto* view : root->findChildren<ReceivedFileRowsView*>()) {
    if (view->isVisibleTo(root)) out.push_back(view);
  }
  std::stable_sort(out.begin(), out.end(), [root](QWidget* a, QWidget* b) {
    return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y();
  });
  return out;
}

std::vector<std::string> namesOf(const ReceivedFileRowsView* view) {
  std::vector<std::string> names;
  for (int row = 0; row < view->rows().rowCount(); ++row) names.push_back(view->rows().record(row).filename);
  return names;
}

std::vector<std::string> todayNames(QWidget* root) {
  std::vector<std::string> names;
  for (auto* view : todayLists(root)) {
    for (auto& name : namesOf(view)) names.push_back(std::move(name));
  }
  return names;
}

// The list and row of today's `filename`.
std::pair<ReceivedFileRowsView*, QModelIndex> todayRow(QWidget* root, const std::string& filename) {
  for (auto* view : todayLists(root)) {
    for (int row = 0; row < view->rows().rowCount(); ++row) {
      if (view->rows().record(row).filename == filename) return {view, view->model()->index(row, 0)};
    }
  }
  return {nullptr, {}};
}

// What a list's model told its views, in order: "+first-last", "-first-last", "~row", "reset".
struct ModelChanges {
  explicit ModelChanges(QAbstractItemModel* model) {
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &context,
                     [this](const QModelIndex&, int a, int b) { told.push_back(span("+", a, b)); });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &context,
                     [this](const QModelIndex&, int a, int b) { told.push_back(span("-", a, b)); });
    QObject::connect(
        model, &QAbstractItemModel::dataChanged, &context,
        [this](const QModelIndex& a, const QModelIndex& b) { told.push_back(span("~", a.row(), b.row())); });
    QObject::connect(model, &QAbstractItemModel::modelReset, &context, [this] { told.push_back("reset"); });
  }
  static std::string span(const char* what, int a, int b) {
    return what + std::to_string(a) + "-" + std::to_string(b);
  }
  QObject context;
  std::vector<std::string> told;
};

std::vector<ReceiveDeviceTile*> tilesOf(QWidget* root) {
  std::vector<ReceiveDeviceTile*> out;
  for (QWidget* widget : root->findChildren<QWidget*>("receiveDeviceTile")) {
    if (auto* tile = dynamic_cast<ReceiveDeviceTile*>(widget); tile && tile->isVisibleTo(root))
      out.push_back(tile);
  }
  return out;
}

struct Fixture {
  test::XdgSandbox sandbox;
  std::shared_ptr<MacReceiverService> receiver;
  Date now = test::fixtureToday();
  test::ScriptedReceiveSection section;
  QScrollArea frame;
  ReceiveFromIPhoneWorkspace* workspace = nullptr;

  Fixture() {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    // The rows these tests set by hand stay as set: a mount or unmount anywhere on the machine (another
    // test's network namespace, say) would otherwise have the receiver rebuild them from its empty store.
    options.watchVolumes = false;
    receiver = MacReceiverService::make(std::move(options));
    MainQueue::runUntilIdle();
    const std::string pictures = sandbox.home().string() + "/Pictures/Kelmora";
    receiver->isListening = true;
    receiver->pairedDeviceFolders = {
        {"phone-anna", "Anna's iPhone", pictures, pictures, pictures + "/Wedding", false, std::nullopt},
        {"phone-ben", "<b>Ben</b>'s iPhone", pictures, pictures, pictures, false, std::nullopt}};
    receiver->connectedPeers = {
        {kAnnaWifi, "Anna's iPhone", "phone-anna", true, ConnectionLinkKind::wifi},
        {kAnnaCable, "Anna's iPhone", "phone-anna", true, ConnectionLinkKind::usbThunderbolt},
        {kBen, "<b>Ben</b>'s iPhone", "phone-ben", true, ConnectionLinkKind::wifi}};
    InboundTransferProgress progress;
    progress.filename = "IMG_0420.HEIC";
    progress.bytesReceived = 1'800'000;
    progress.byteCount = 3'000'000;
    progress.kind = MediaKind::livePhoto;
    progress.bytesPerSecond = 4'200'000;
    receiver->inboundProgressByDevice = {{"phone-anna", progress}};
    receiver->transferHistoryByDevice = {
        {"phone-anna",
         {received("phone-anna", "IMG_0419.JPG", pictures + "/Wedding", now.addingSeconds(-30)),
          received("phone-anna", "IMG_0418.MOV", pictures + "/Wedding", now.addingSeconds(-60), "LIVE-18",
                   3'900'000),
          received("phone-anna", "IMG_0418.HEIC", pictures + "/Wedding", now.addingSeconds(-61), "LIVE-18"),
          received("phone-anna", "IMG_0400.JPG", pictures + "/Portraits", now.addingSeconds(-300)),
          received("phone-anna", "IMG_0300.JPG", pictures + "/Portraits", now.addingSeconds(-86400 * 2))}},
        {"phone-ben",
         {received("phone-ben", "clip.mov", pictures, now.addingSeconds(-100), std::nullopt, 48'000'000)}}};
    writePhoto(pictures + "/Wedding/IMG_0419.JPG", 0);
    writePhoto(pictures + "/Wedding/IMG_0418.HEIC", 90);
    writePhoto(pictures + "/Portraits/IMG_0400.JPG", 180);
    section.rows = {{"phone-anna", true, "phone-anna", "Anna's iPhone", {kAnnaWifi, kAnnaCable}},
                    {"phone-ben", true, "phone-ben", "<b>Ben</b>'s iPhone", {kBen}}};
    section.clock = now;
    workspace = new ReceiveFromIPhoneWorkspace(*receiver, section);
    workspace->setContentsMargins(24, 24, 24, 24);
    frame.setWidgetResizable(true);
    frame.setWidget(workspace);
    frame.resize(880, 760);
    frame.show();
    QApplication::processEvents();
  }
  ~Fixture() {
    frame.takeWidget()->deleteLater();
    QApplication::processEvents();
    receiver.reset();
    MainQueue::runUntilIdle();
  }

  void rebuild() {
    workspace->rebuild();
    settle();
  }
  static void settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

TEST(ReceiveFromIPhoneWorkspace, DashboardShowsTilesLinkProgressAndTodayCountingALivePhotoOnce) {
  Fixture f;
  auto tiles = tilesOf(f.workspace);
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[1]->accessibleName(), "<b>Ben</b>'s iPhone") << "the name is kept as typed";
  EXPECT_EQ(tiles[0]->statusText(), QString::fromStdString(L::text("mac.device.connected")));
  EXPECT_FALSE(tiles[0]->selected()) << "no tile is selected until the window stores a selection";

  // Five records of today and before: the Live Photo counts once, the old file only in the status line.
  EXPECT_EQ(f.workspace->statusLine(), L::text("mac.receive.active") + " \u00b7 " + L::filesReceived(5));
  EXPECT_EQ(texts(f.workspace, "todayCount"),
            (std::vector<QString>{QString::fromStdString(L::iPhonePeerFileCount(3))}));
  EXPECT_EQ(texts(f.workspace, "workspaceTransferStatus"),
            (std::vector<QString>{QString::fromStdString(L::text("mac.device.receiving") + " \u00b7 " +
                                                         L::text("connection.usb"))}))
      << "a cable beats Wi-Fi";
  EXPECT_EQ(texts(f.workspace, "progressPercent"), (std::vector<QString>{"60%"}));
  EXPECT_EQ(texts(f.workspace, "progressDestination"), (std::vector<QString>{"Wedding"}));
  EXPECT_EQ(texts(f.workspace, "groupTitle"), (std::vector<QString>{"Wedding", "Portraits"}));
  std::vector<QString> crumbs;
  for (QLabel* label : f.workspace->findChildren<QLabel*>("groupBreadcrumb"))
    crumbs.push_back(label->toolTip());
  ASSERT_EQ(crumbs.size(), 2u);
  EXPECT_EQ(crumbs[0].toStdString(),
            MacDisplayBreadcrumb::make(f.sandbox.home() / "Pictures/Kelmora/Wedding"));
  EXPECT_TRUE(crumbs[0].endsWith(" \u203a Pictures \u203a Kelmora \u203a Wedding"))
      << crumbs[0].toStdString();
  EXPECT_FALSE(crumbs[0].contains('/')) << "a folder is shown by its names, never its path";
  EXPECT_EQ(todayNames(f.workspace), (std::vector<std::string>{"IMG_0419.JPG", "IMG_0418.HEIC"}))
      << "only the newest folder is open, and the Live Photo is one row";
  // A row is told by its name, size and time, and by what a click does.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(todayLists(f.workspace).front());
  ASSERT_NE(list, nullptr);
  std::vector<std::pair<QString, QString>> told;
  for (int i = 0; i < list->childCount(); ++i)
    told.emplace_back(list->child(i)->text(QAccessible::Name),
                      list->child(i)->text(QAccessible::Description));
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front().first.toStdString(),
            "IMG_0419.JPG, " + L::byteCount(2'400'000) + ", " + L::formatTime(f.now.addingSeconds(-30)));
  EXPECT_EQ(told.front().second.toStdString(), L::text("mac.history.reveal"));
  auto thumbnailsShown = [&] {
    int shown = 0;
    for (auto* view : todayLists(f.workspace)) {
      for (int row = 0; row < view->rows().rowCount(); ++row) shown += view->hasThumbnail(row) ? 1 : 0;
    }
    return shown;
  };
  ASSERT_TRUE(settleUntil([&] { return thumbnailsShown() == 2; }))
      << "the two rows' files get their thumbnails";
  Fixture::settle();
  test::saveReceiveScreenshot(f.frame, "receive-dashboard");

  // Opening the second folder keeps the first open; a file arriving in it makes it newest and it stays.
  for (QPushButton* toggle : f.workspace->findChildren<QPushButton*>("groupDisclosure")) {
    if (toggle->isVisibleTo(f.workspace) && toggle->accessibleName().startsWith("Portraits")) toggle->click();
  }
  Fixture::settle();
  EXPECT_EQ(f.workspace->expandedTodayIDs().size(), 2u);
  EXPECT_EQ(todayNames(f.workspace).size(), 3u);
  ASSERT_TRUE(settleUntil([&] { return thumbnailsShown() == 3; }));
  Fixture::settle();
  // The page grows with the rows it shows: no card is squeezed below its rows.
  for (QWidget* card : f.workspace->findChildren<QWidget*>("todayDestinationGroup")) {
    EXPECT_GE(card->height(), card->sizeHint().height())
        << card->findChild<QLabel*>("groupTitle")->text().toStdString();
  }
  test::saveReceiveScreenshot(f.frame, "receive-today-files");

  // Another device: only its newest folder is open, its own progress (none) and count.
  f.section.selected = "phone-ben";
  f.rebuild();
  EXPECT_EQ(texts(f.workspace, "workspaceDeviceName"), (std::vector<QString>{"<b>Ben</b>'s iPhone"}));
  EXPECT_TRUE(texts(f.workspace, "progressPercent").empty());
  EXPECT_EQ(todayNames(f.workspace), (std::vector<std::string>{"clip.mov"}));
  EXPECT_EQ(f.workspace->expandedTodayIDs().size(), 1u);
}

// The visible widgets of `root` named `name`, top to bottom as the page lays them out.
template <class W>
std::vector<W*> shownInOrder(QWidget* root, const QString& name) {
  std::vector<W*> out;
  for (W* widget : root->findChildren<W*>(name)) {
    if (widget->isVisibleTo(root)) out.push_back(widget);
  }
  std::stable_sort(out.begin(), out.end(), [root](W* a, W* b) {
    return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y();
  });
  return out;
}

// The rows of `view` with a line between them: the line is drawn in the three points below every row but
// the last, and the list ends with its last row.
int dividersDrawn(ReceivedFileRowsView* view) {
  const QImage image = view->grab().toImage();
  // A column the texts of these rows never reach: the names are short, the size and time sit at the right.
  const int x = image.width() / 2;
  const QRgb background = image.pixel(x, 1);
  int lines = 0;
  for (int y = 0; y < image.height(); ++y) {
    if (image.pixel(x, y) != background) ++lines;
  }
  const int rows = view->rows().rowCount();
  EXPECT_EQ(image.height(),
            rows * ReceivedFileRowsView::rowHeight + (rows - 1) * ReceivedFileRowsView::dividerHeight)
      << "the list ends with its last row";
  return lines;
}

// The page follows the receiver by change: a progress step moves the bar and its texts and makes no
// widget and changes no row, a received file inserts its row above the others and leaves theirs as they
// were (one row inserted, none changed, the list not reset), and a file into
// another folder brings that folder's card to the top, cards and rows in the order the day's groups
// have (the group with the newest item first, newest items first).
TEST(ReceiveFromIPhoneWorkspace, AChangeTouchesOnlyWhatItChangesAndRowsKeepTheirOrder) {
  Fixture f;
  const std::string pictures = f.sandbox.home().string() + "/Pictures/Kelmora";
  auto everyWidget = [&] {
    std::vector<QPointer<QWidget>> out;
    for (QWidget* widget : f.workspace->findChildren<QWidget*>()) {
      if (widget->isVisibleTo(f.workspace)) out.emplace_back(widget);
    }
    return out;
  };
  const auto lists = todayLists(f.workspace);
  ASSERT_EQ(lists.size(), 1u);
  ReceivedFileRowsView* wedding = lists[0];
  QAbstractItemModelTester tester(wedding->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  ModelChanges told(wedding->model());
  const auto before = everyWidget();
  auto* bar = f.workspace->findChild<QProgressBar*>("progressBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->value(), 600);

  InboundTransferProgress step = f.receiver->inboundProgressByDevice->at("phone-anna");
  step.bytesReceived = 2'400'000;
  f.receiver->inboundProgressByDevice = {{"phone-anna", step}};
  f.rebuild();
  EXPECT_EQ(f.workspace->findChild<QProgressBar*>("progressBar"), bar);
  EXPECT_EQ(bar->value(), 800);
  EXPECT_EQ(texts(f.workspace, "progressPercent"), (std::vector<QString>{"80%"}));
  const auto after = everyWidget();
  EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](const auto& w) { return !w.isNull(); }))
      << "a progress step deletes no widget";
  EXPECT_EQ(after.size(), before.size()) << "and makes none";
  EXPECT_TRUE(told.told.empty()) << "and changes no row";

  ASSERT_EQ(namesOf(wedding), (std::vector<std::string>{"IMG_0419.JPG", "IMG_0418.HEIC"}));
  const QPersistentModelIndex first(wedding->model()->index(0, 0));
  const QPersistentModelIndex second(wedding->model()->index(1, 0));
  const auto cards = shownInOrder<QWidget>(f.workspace, "todayDestinationGroup");
  ASSERT_EQ(cards.size(), 2u);
  QWidget* folders = f.workspace->findChild<QWidget*>("deviceSharedFoldersCard");
  QWidget* header = f.workspace->findChild<QWidget*>("receiveStatusHeader");
  const QString lineBefore = texts(f.workspace, "receiveStatusLine").at(0);
  auto receive = [&](const std::string& name, const std::string& folder, int secondsAgo) {
    f.receiver->inboundProgressByDevice.set({});
    f.receiver->transferHistoryByDevice = ReceivedTransferHistoryStore::inserting(
        received("phone-anna", name, pictures + "/" + folder, f.now.addingSeconds(-secondsAgo)),
        *f.receiver->transferHistoryByDevice);
    f.rebuild();
  };
  receive("IMG_0420.JPG", "Wedding", 10);
  EXPECT_EQ(todayLists(f.workspace), lists);
  ASSERT_EQ(namesOf(wedding), (std::vector<std::string>{"IMG_0420.JPG", "IMG_0419.JPG", "IMG_0418.HEIC"}));
  EXPECT_EQ(told.told, std::vector<std::string>{"+0-0"})
      << "the new file's row inserted, no other row touched";
  EXPECT_EQ(first.row(), 1) << "the first row is the same row after a new file";
  EXPECT_EQ(second.row(), 2);
  EXPECT_EQ(dividersDrawn(wedding), 2) << "between rows, none after the last";
  EXPECT_EQ(shownInOrder<QWidget>(f.workspace, "todayDestinationGroup"), cards);
  EXPECT_EQ(f.workspace->findChild<QWidget*>("deviceSharedFoldersCard"), folders);
  EXPECT_EQ(f.workspace->findChild<QWidget*>("receiveStatusHeader"), header)
      << "a new count is set in the status line, the header kept";
  EXPECT_NE(texts(f.workspace, "receiveStatusLine").at(0), lineBefore);
  EXPECT_EQ(texts(f.workspace, "receiveStatusLine"),
            (std::vector<QString>{QString::fromStdString(f.workspace->statusLine())}));
  EXPECT_TRUE(texts(f.workspace, "progressPercent").empty()) << "the finished file's card is gone";
  EXPECT_EQ(texts(f.workspace, "todayCount"),
            (std::vector<QString>{QString::fromStdString(L::iPhonePeerFileCount(4))}));

  // Into the other folder: its card comes first and opens, the open folder's rows stay as they were.
  receive("IMG_0401.JPG", "Portraits", 5);
  const auto reordered = shownInOrder<QWidget>(f.workspace, "todayDestinationGroup");
  ASSERT_EQ(reordered.size(), 2u);
  EXPECT_EQ(reordered[0], cards[1]);
  EXPECT_EQ(reordered[1], cards[0]);
  ASSERT_EQ(todayNames(f.workspace), (std::vector<std::string>{"IMG_0401.JPG", "IMG_0400.JPG", "IMG_0420.JPG",
                                                               "IMG_0419.JPG", "IMG_0418.HEIC"}));
  ASSERT_EQ(todayLists(f.workspace).size(), 2u);
  EXPECT_EQ(todayLists(f.workspace)[1], wedding);
  EXPECT_EQ(told.told, std::vector<std::string>{"+0-0"}) << "the open folder's rows stay as they were";
  std::vector<QString> counts;
  for (QLabel* count : shownInOrder<QLabel>(f.workspace, "groupCount")) counts.push_back(count->text());
  EXPECT_EQ(counts, (std::vector<QString>{"2", "3"}));

  // The open history of every device keeps its rows the same way.
  f.workspace->findChild<QPushButton*>("historyDisclosure")->click();
  Fixture::settle();
  auto historyRows = [&] { return shownInOrder<QPushButton>(f.workspace, "globalHistoryRow"); };
  const auto history = historyRows();
  receive("IMG_0402.JPG", "Portraits", 1);
  const auto longer = historyRows();
  ASSERT_EQ(longer.size(), history.size() + 1);
  EXPECT_EQ(std::vector(longer.begin() + 1, longer.end()), history);
  EXPECT_EQ(dynamic_cast<GlobalHistoryRow*>(longer[0])->item().filename, "IMG_0402.JPG");
}

// The page grows and shrinks by the progress card as files start and end, and only what moves is painted
// again: what the window shows after each change is the page as drawn afresh, with nothing stale left
// where a part was before.
TEST(ReceiveFromIPhoneWorkspace, TheWindowAfterTheCardComesOrGoesShowsThePageAsDrawnAfresh) {
  Fixture f;
  const std::string pictures = f.sandbox.home().string() + "/Pictures/Kelmora";
  auto same = [&](const char* when) {
    Fixture::settle();
    QApplication::processEvents();
    // The offscreen platform's picture of a window is what was painted into it.
    const QImage shown =
        f.frame.screen()->grabWindow(f.frame.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = f.frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.size(), drawn.size()) << when;
    EXPECT_TRUE(shown == drawn) << when;
  };
  same("at first");
  const int tall = f.workspace->height();
  const InboundTransferProgress step = f.receiver->inboundProgressByDevice->at("phone-anna");
  f.receiver->inboundProgressByDevice.set({});
  f.receiver->transferHistoryByDevice = ReceivedTransferHistoryStore::inserting(
      received("phone-anna", "IMG_0420.JPG", pictures + "/Wedding", f.now.addingSeconds(-10)),
      *f.receiver->transferHistoryByDevice);
  f.rebuild();
  const int shrunk = f.workspace->height();
  ASSERT_LT(shrunk, tall) << "the card went and the page shrank";
  same("after the card went");
  f.receiver->inboundProgressByDevice = {{"phone-anna", step}};
  f.rebuild();
  ASSERT_GT(f.workspace->height(), shrunk) << "the card came back and the page grew";
  same("after the card came back");
  f.receiver->transferHistoryByDevice = ReceivedTransferHistoryStore::inserting(
      received("phone-anna", "IMG_0421.JPG", pictures + "/Wedding", f.now.addingSeconds(-5)),
      *f.receiver->transferHistoryByDevice);
  f.rebuild();
  same("after a file while the card stayed");
}

// A folder of today: the open button says "Open Folder" with the folder symbol and is described as
// opening it in the file manager; the disclosure's value is the count beside it; the breadcrumb is cut
// at its head to the room the row leaves, whatever that is, so the folder's own name stays in view.
TEST(ReceiveFromIPhoneWorkspace, TodaysFolderHeaderOpensWithItsSymbolCountsAndCutsItsPathAtTheHead) {
  Fixture f;
  std::vector<QPushButton*> open;
  for (QPushButton* button : f.workspace->findChildren<QPushButton*>("groupOpenFolder"))
    if (button->isVisibleTo(f.workspace)) open.push_back(button);
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[0]->text().toStdString(), L::text("mac.folder.open"));
  EXPECT_FALSE(open[0]->icon().isNull()) << "the folder symbol";
  EXPECT_EQ(open[0]->toolTip().toStdString(), L::text("mac.folder.open_finder"));
  EXPECT_EQ(open[0]->accessibleName().toStdString(), L::text("mac.folder.open_finder"));
  // The small control size: the label at 11 of the body's 13 points, the symbol as tall as its line.
  EXPECT_NEAR(open[0]->font().pointSizeF(), f.workspace->font().pointSizeF() * 11 / 13, 0.01);
  EXPECT_EQ(open[0]->iconSize().height(), QFontMetrics(open[0]->font()).height());
  std::vector<QString> values;
  for (QPushButton* toggle : f.workspace->findChildren<QPushButton*>("groupDisclosure"))
    if (toggle->isVisibleTo(f.workspace)) values.push_back(toggle->accessibleDescription());
  EXPECT_EQ(values, (std::vector<QString>{"2", "1"})) << "Wedding: a photo and a Live Photo; Portraits: one";

  auto* crumb = f.workspace->findChild<QLabel*>("groupBreadcrumb");
  ASSERT_NE(crumb, nullptr);
  const QString whole = crumb->toolTip();
  // Whether a width cuts the path depends on how wide the font sets it: the rule is held at each width,
  // and the narrowest cuts it in any font.
  bool cut = false;
  for (int width : {1400, 560, 420}) {
    f.frame.resize(width, 760);
    Fixture::settle();
    SCOPED_TRACE(width);
    const QString shown = crumb->text();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8("\u203a Kelmora \u203a Wedding"))) << shown.toStdString();
    EXPECT_LE(crumb->fontMetrics().horizontalAdvance(shown), crumb->contentsRect().width());
    if (crumb->fontMetrics().horizontalAdvance(whole) <= crumb->contentsRect().width()) {
      EXPECT_EQ(shown, whole) << "cut although it has room";
    } else {
      EXPECT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
      cut = true;
    }
  }
  EXPECT_TRUE(cut) << "no width cut the path at its head";
  test::saveReceiveScreenshot(f.frame, "receive-today-narrow");
}

// A phone chooses its name, the names of the files it sends and of the folders they land in: every
// tooltip of the dashboard shows them as they stand, never as markup (Qt renders a tooltip that might
// be rich text as rich text).
TEST(ReceiveFromIPhoneWorkspace, TooltipsShowPhoneGivenNamesAndPathsAsTheyStand) {
  Fixture f;
  const std::string folder = f.sandbox.home().string() + "/Pictures/Kelmora/<img src=x.png><b>x";
  auto record = received("phone-ben", "<i>x.jpg", folder, f.now.addingSeconds(-10));
  auto all = *f.receiver->transferHistoryByDevice;
  all["phone-ben"] = {record};
  f.receiver->transferHistoryByDevice = all;
  f.section.selected = "phone-ben";
  f.workspace->findChild<QPushButton*>("historyDisclosure")->click();
  f.rebuild();

  const auto shown = [](const QWidget* widget) { return test::toolTipAsShown(widget->toolTip()); };
  auto tiles = tilesOf(f.workspace);
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(shown(tiles[1]), "<b>Ben</b>'s iPhone");
  const QString crumb = QString::fromStdString(MacDisplayBreadcrumb::make(folder));
  auto* breadcrumb = f.workspace->findChild<QLabel*>("groupBreadcrumb");
  ASSERT_NE(breadcrumb, nullptr);
  EXPECT_EQ(shown(breadcrumb).toStdString(), crumb.toStdString());
  EXPECT_EQ(breadcrumb->textFormat(), Qt::PlainText);
  const auto [list, row] = todayRow(f.workspace, "<i>x.jpg");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(test::toolTipAsShown(row.data(Qt::ToolTipRole).toString()),
            QString::fromStdString(record.finalPath));
  auto* history = f.workspace->findChild<QPushButton*>("globalHistoryRow");
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(shown(history).toStdString(), crumb.toStdString());
}

// A folder of this computer's own disk begins with the computer's name as the user gave it (the name
// phones see), not with the host name, in today's groups and in the history alike.
TEST(ReceiveFromIPhoneWorkspace, FolderBreadcrumbsBeginWithTheComputersName) {
  Fixture f;
  const auto mounts = MountTable::read();
  if (const auto root = mounts.mountFor("/"); root && !mounts.identify(*root).label.empty())
    GTEST_SKIP() << "this computer's disk has a label, which names it instead";
  MacIdentity::confirm("Anna's Studio");
  f.workspace->findChild<QPushButton*>("historyDisclosure")->click();
  f.rebuild();
  const QString expected = QString::fromUtf8("Anna's Studio \u203a ");
  std::vector<QString> crumbs;
  for (QLabel* label : f.workspace->findChildren<QLabel*>("groupBreadcrumb"))
    crumbs.push_back(label->toolTip());
  for (QWidget* row : f.workspace->findChildren<QWidget*>("globalHistoryRow"))
    crumbs.push_back(row->toolTip());
  ASSERT_GE(crumbs.size(), 3u);
  for (const QString& crumb : crumbs) EXPECT_TRUE(crumb.startsWith(expected)) << crumb.toStdString();
}

// The history's rows must say who sent what where, be clickable where there is a file, and lead to the
// missing-file alert when the file has gone.
TEST(ReceiveFromIPhoneWorkspace, HistoryRowsNameDeviceFileAndFolderAndRevealTheirFile) {
  Fixture f;
  auto history = [&] { return f.workspace->findChild<QWidget*>("globalReceivedHistory"); };
  ASSERT_NE(history(), nullptr);
  EXPECT_EQ(texts(history(), "historyCount"),
            (std::vector<QString>{QString::fromStdString(L::iPhonePeerFileCount(5))}))
      << "counted while closed, the Live Photo once";
  EXPECT_TRUE(history()->findChildren<QPushButton*>("globalHistoryRow").isEmpty()) << "closed at first";
  f.workspace->findChild<QPushButton*>("historyDisclosure")->click();
  Fixture::settle();

  // Top to bottom as shown: a row added later is made later but shown where its record belongs.
  auto historyRows = [&] {
    std::vector<GlobalHistoryRow*> rows;
    for (QPushButton* button : shownInOrder<QPushButton>(history(), "globalHistoryRow")) {
      if (auto* row = dynamic_cast<GlobalHistoryRow*>(button)) rows.push_back(row);
    }
    return rows;
  };
  auto rows = historyRows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(history()->findChildren<QFrame*>("historyDivider").size(), 4) << "none after the last row";
  EXPECT_EQ(
      texts(history(), "historyFile"),
      (std::vector<QString>{"IMG_0419.JPG", "IMG_0418.HEIC", "clip.mov", "IMG_0400.JPG", "IMG_0300.JPG"}));
  EXPECT_EQ(texts(history(), "historyDevice")[2], "<b>Ben</b>'s iPhone");
  GlobalHistoryRow* first = rows[0];
  const QString crumb =
      QString::fromStdString(MacDisplayBreadcrumb::make(f.sandbox.home() / "Pictures/Kelmora/Wedding"));
  EXPECT_EQ(first->toolTip(), crumb);
  EXPECT_EQ(first->accessibleName(),
            "Anna's iPhone, IMG_0419.JPG, " + crumb + ", " + QString::fromStdString(L::byteCount(2'400'000)));
  EXPECT_EQ(first->accessibleDescription().toStdString(), L::text("mac.history.reveal"));
  EXPECT_EQ(texts(first, "historyTime"),
            (std::vector<QString>{QString::fromStdString(L::formatTime(f.now.addingSeconds(-30)))}));
  // The open history makes the section scroll; the cards above keep their height.
  QApplication::processEvents();
  EXPECT_GE(f.workspace->height(), f.workspace->sizeHint().height());
  for (const char* name : {"selectedIPhoneWorkspace", "deviceSharedFoldersCard"}) {
    auto* card = f.workspace->findChild<QWidget*>(name);
    ASSERT_NE(card, nullptr) << name;
    const int natural =
        card->hasHeightForWidth() ? card->heightForWidth(card->width()) : card->sizeHint().height();
    EXPECT_GE(card->height(), natural) << name;
  }
  test::saveReceiveScreenshot(f.frame, "receive-history");

  // Without a path the row is shown but cannot be clicked; without a size it says "—".
  auto record = received("phone-ben", "lost.jpg", "", f.now.addingSeconds(-5));
  record.finalPath.clear();
  record.fileSize.reset();
  auto all = *f.receiver->transferHistoryByDevice;
  all["phone-ben"].insert(all["phone-ben"].begin(), record);
  f.receiver->transferHistoryByDevice = all;
  f.rebuild();
  rows = historyRows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_FALSE(rows[0]->isEnabled());
  EXPECT_EQ(texts(rows[0], "historySize"), (std::vector<QString>{QString::fromUtf8("\u2014")}));
  EXPECT_EQ(texts(rows[0], "historyFolder").front().toStdString(),
            L::text("mac.receive.unknown_destination"));

  // A file that is gone: the receiver asks for the missing-file alert.
  rows.back()->click();
  ASSERT_TRUE(settleUntil([&] { return f.receiver->historyAlert->has_value(); }));
  EXPECT_EQ((*f.receiver->historyAlert)->titleKey, "mac.alert.missing_title");
}

// A received file opens in its application on a double-click (which does not also bring up the file
// manager), and its context menu offers to open it or show it in its folder, in today's rows and in the
// history alike.
TEST(ReceiveFromIPhoneWorkspace, AReceivedFileOpensOnDoubleClickAndItsMenuOpensOrShowsIt) {
  test::FakeApplications& apps = test::FakeApplications::shared();  // before anything asks GLib
  Fixture f;
  if (!apps.active()) GTEST_SKIP() << "GLib read the XDG folders before this test set them; run it alone";
  const std::string wedding = (f.sandbox.home() / "Pictures/Kelmora/Wedding").string();
  const std::string portraits = (f.sandbox.home() / "Pictures/Kelmora/Portraits").string();
  apps.beginRecording();

  const auto [today, newest] = todayRow(f.workspace, "IMG_0419.JPG");
  ASSERT_NE(today, nullptr);
  QTest::mouseDClick(today->viewport(), Qt::LeftButton, {}, today->visualRect(newest).center());
  ASSERT_TRUE(settleUntil([&] { return !apps.launches().empty(); })) << "a double-click opens nothing";
  auto launches = apps.launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].tag, "viewer");
  EXPECT_EQ(launches[0].arguments, std::vector<std::string>{wedding + "/IMG_0419.JPG"});

  // Today's menu offers what the history's does, and its Open opens the row it was asked on.
  for (QPushButton* toggle : f.workspace->findChildren<QPushButton*>("groupDisclosure")) {
    if (toggle->isVisibleTo(f.workspace) && toggle->accessibleName().startsWith("Portraits")) toggle->click();
  }
  Fixture::settle();
  const auto [portraitsList, portrait] = todayRow(f.workspace, "IMG_0400.JPG");
  ASSERT_NE(portraitsList, nullptr);
  const QPoint portraitAt = portraitsList->visualRect(portrait).center();
  QContextMenuEvent portraitMenuEvent(QContextMenuEvent::Mouse, portraitAt,
                                      portraitsList->viewport()->mapToGlobal(portraitAt));
  QApplication::sendEvent(portraitsList->viewport(), &portraitMenuEvent);
  ASSERT_NE(portraitsList->contextMenu(), nullptr);
  portraitsList->contextMenu()->actions()[0]->trigger();
  portraitsList->contextMenu()->hide();
  ASSERT_TRUE(settleUntil([&] { return apps.launches().size() == 2; })) << "today's Open opens nothing";
  EXPECT_EQ(apps.launches()[0].arguments, std::vector<std::string>{portraits + "/IMG_0400.JPG"});
  const QModelIndex older = todayRow(f.workspace, "IMG_0418.HEIC").second;
  const QPoint at = today->visualRect(older).center();
  QContextMenuEvent todayMenuEvent(QContextMenuEvent::Mouse, at, today->viewport()->mapToGlobal(at));
  QApplication::sendEvent(today->viewport(), &todayMenuEvent);
  ASSERT_NE(today->contextMenu(), nullptr) << "a right-click on today's row offers nothing";
  std::vector<std::string> todayTitles;
  for (QAction* action : today->contextMenu()->actions()) todayTitles.push_back(action->text().toStdString());
  EXPECT_EQ(todayTitles,
            (std::vector<std::string>{L::text("mac.history.open"), L::text("mac.history.show_in_folder")}));
  today->contextMenu()->hide();

  f.workspace->findChild<QPushButton*>("historyDisclosure")->click();
  Fixture::settle();
  ReceivedFileButton* row = fileButton(f.workspace, "globalHistoryRow", "IMG_0400.JPG");
  ASSERT_NE(row, nullptr);
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, row->rect().center(),
                              row->mapToGlobal(row->rect().center()));
  QApplication::sendEvent(row, &menuEvent);
  QMenu* menu = row->contextMenu();
  ASSERT_NE(menu, nullptr) << "a right-click offers nothing";
  std::vector<std::string> titles;
  for (QAction* action : menu->actions()) titles.push_back(action->text().toStdString());
  EXPECT_EQ(titles,
            (std::vector<std::string>{L::text("mac.history.open"), L::text("mac.history.show_in_folder")}));
  menu->actions()[0]->trigger();
  menu->hide();
  ASSERT_TRUE(settleUntil([&] { return apps.launches().size() == 3; }));
  launches = apps.launches();
  EXPECT_EQ(launches[0].arguments, std::vector<std::string>{portraits + "/IMG_0400.JPG"});

  // "Show in Folder" and the click both reveal: a file that is gone says so.
  ReceivedFileButton* gone = fileButton(f.workspace, "globalHistoryRow", "IMG_0300.JPG");
  ASSERT_NE(gone, nullptr);
  QContextMenuEvent goneEvent(QContextMenuEvent::Mouse, gone->rect().center(),
                              gone->mapToGlobal(gone->rect().center()));
  QApplication::sendEvent(gone, &goneEvent);
  ASSERT_NE(gone->contextMenu(), nullptr);
  gone->contextMenu()->actions()[1]->trigger();
  gone->contextMenu()->hide();
  ASSERT_TRUE(settleUntil([&] { return f.receiver->historyAlert->has_value(); }));
  EXPECT_EQ((*f.receiver->historyAlert)->bodyArguments.front(), "IMG_0300.JPG");
}

// The header's dot and words follow the sidebar's rule, and a phone's wrong code shows beneath them.
TEST(ReceiveFromIPhoneWorkspace, TheHeaderDotFollowsTheSidebarAndAWrongCodeShows) {
  Fixture f;
  using Tone = ReceiveFromIPhoneWorkspace::ReceiveState::Tone;
  struct Case {
    Tone tone;
    const char* dot;
  };
  for (const Case c : {Case{Tone::receiving, "listeningDot"}, Case{Tone::undiscoverable, "undiscoverableDot"},
                       Case{Tone::stopped, "stoppedDot"}}) {
    test::ScriptedReceiveSection section;
    section.state = ReceiveFromIPhoneWorkspace::ReceiveState{"State", c.tone};
    ReceiveFromIPhoneWorkspace workspace(*f.receiver, section);
    auto* dot = dynamic_cast<ReceiveWidgets::Dot*>(workspace.findChild<QWidget*>(c.dot));
    ASSERT_NE(dot, nullptr) << c.dot;
    if (c.tone == Tone::undiscoverable) {
      EXPECT_EQ(dot->color(), ReceiveWidgets::pairingColor());
    }
    EXPECT_TRUE(workspace.statusLine().starts_with("State"));
  }
  EXPECT_EQ(f.workspace->findChild<QLabel*>("receivePairingNotice"), nullptr);
  f.receiver->statusKind = ReceiverStatusKind::wrongCode;
  f.receiver->statusMessage = std::string("Wrong pairing code from Bob");
  f.rebuild();
  EXPECT_EQ(texts(f.workspace, "receivePairingNotice"),
            (std::vector<QString>{"Wrong pairing code from Bob"}));
}

TEST(ReceiveFromIPhoneWorkspace, EmptyStatesAndAPairingPhone) {
  Fixture f;
  f.section.rows.clear();
  f.receiver->isListening = false;
  f.receiver->transferHistoryByDevice = ReceivedTransferHistory{};
  f.rebuild();
  EXPECT_EQ(texts(f.workspace, "receiveEmptyState").size(), 1u);
  EXPECT_EQ(f.workspace->statusLine(), L::text("mac.receive.stopped") + " \u00b7 " + L::filesReceived(0));
  EXPECT_NE(f.workspace->findChild<QPushButton*>("receiveStart"), nullptr);

  f.section.rows = {{"C0000000-0000-4000-8000-000000000001", false, std::nullopt, "Cleo", {}}};
  f.rebuild();
  auto tiles = tilesOf(f.workspace);
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_EQ(tiles[0]->statusText(), QString::fromStdString(L::text("mac.phones.awaiting_code")));
  auto* show = f.workspace->findChild<QPushButton*>("showPairingCode");
  ASSERT_NE(show, nullptr);
  EXPECT_NEAR(show->font().pointSizeF(), f.workspace->font().pointSizeF() * 11 / 13, 0.01)
      << "small control size";
  EXPECT_EQ(f.workspace->findChild<QWidget*>("todaySection"), nullptr);
}

// The device menu's "Forget iPhone" asks first: Return and Escape keep the pairing (Cancel is the
// default), and only the destructive button forgets the phone.
TEST(ReceiveFromIPhoneWorkspace, ForgetAsksFirstAndReturnKeepsThePhone) {
  Fixture f;
  f.section.selected = "phone-anna";
  f.rebuild();
  auto* more = f.workspace->findChild<QToolButton*>("deviceOverflow");
  ASSERT_NE(more, nullptr);
  const auto annaPaired = [&] {
    for (const auto& row : *f.receiver->pairedDeviceFolders) {
      if (row.deviceID == "phone-anna") return true;
    }
    return false;
  };
  struct Answer {
    const char* name;
    std::function<void(QMessageBox*)> answer;
    bool forgets;
  };
  const std::vector<Answer> answers = {
      {"Return", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, false},
      {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
      {"Forget",
       [](QMessageBox* box) {
         for (QAbstractButton* button : box->buttons()) {
           if (box->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
         }
       },
       true},
  };
  for (const auto& a : answers) {
    SCOPED_TRACE(a.name);
    ASSERT_TRUE(annaPaired());
    QString message, defaultText;
    bool chosen = false, answered = false;
    // The menu and then the prompt run event loops of their own: each is answered from a timer.
    const auto answerPrompt = [&] {
      QMessageBox* box = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* shown = qobject_cast<QMessageBox*>(top); shown && shown->isVisible()) box = shown;
      }
      if (!box) return false;
      message = box->text();
      if (box->defaultButton()) defaultText = box->defaultButton()->text();
      a.answer(box);
      answered = true;
      return true;
    };
    // A timer is not re-entered from the loop its own handler opens, so the prompt has a timer of its own.
    QTimer promptPoll;
    QObject::connect(&promptPoll, &QTimer::timeout, [&] {
      if (!answered && answerPrompt()) promptPoll.stop();
    });
    QTimer menuPoll;
    QObject::connect(&menuPoll, &QTimer::timeout, [&] {
      QMenu* menu = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* shown = qobject_cast<QMenu*>(top); shown && shown->isVisible()) menu = shown;
      }
      if (!menu || chosen) return;
      chosen = true;
      menuPoll.stop();
      promptPoll.start(10);
      menu->hide();
      for (QAction* action : menu->actions()) {
        if (action->text() == QString::fromStdString(L::text("mac.device.forget"))) action->trigger();
      }
    });
    menuPoll.start(10);
    more->click();
    menuPoll.stop();
    promptPoll.stop();
    ASSERT_TRUE(answered) << "no prompt was shown";
    MainQueue::runUntilIdle();
    QApplication::processEvents();
    EXPECT_EQ(message.toStdString(),
              L::format("mac.device.forget_message", {CatalogArgument("Anna's iPhone")}));
    EXPECT_EQ(defaultText.toStdString(), L::text("common.cancel"));
    EXPECT_EQ(annaPaired(), !a.forgets);
  }
}

}  // namespace
}  // namespace kelmora
