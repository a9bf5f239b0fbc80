// Guards against a filmstrip that cannot carry a large shooting or loses the user's order: decodes past
// the scheduler's width, requests or cells far from the viewport, a bitmap cache past its limits, cells
// left without their bitmap, thumbnails that republish the item array, a drop that lands elsewhere than
// its bar or is not written to shooting.json and undone, drops taken from other programs or across
// groups, clicks that select the wrong photos, a context menu that offers commands on missing files, and
// keyboard steps that leave the selected photo cut at an edge, reveals that leave the model's request
// pending or never come, a compare-mode click that changes the selection, a follow-latest jump instead
// of a glide, a chrome that shows the wrong controls for its placement, sort and grouping menus that
// misreport or misset the model's choice, group headers a screen reader cannot tell apart, and a model
// that reads another window than the one shown from the strip's scroll offset.

#include "Mac/Filmstrip/Views/ShootingFilmstripView.hpp"

#include <QAccessible>
#include <QApplication>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/Filmstrip/FilmstripThumbScheduler.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Filmstrip/Views/ShootingFilmstripPane.hpp"
#include "Mac/Filmstrip/Views/ShootingReviewFilterList.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/FilmstripThumbPainter.hpp"
#include "Mac/Foundation/Views/ShootingKeyCap.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssemblyKeyPaths.hpp"
#include "Mac/Workspace/ShootingWorkspaceFilmstripModel.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHostSettings.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/Keyboard/ShootingReviewKeyCaps.hpp"
#include "Platform/Undo/UndoManager.hpp"
#include "Shared/Filmstrip/FilmstripDragAndDrop.hpp"
#include "Shared/Filmstrip/FilmstripRenderPolicy.hpp"
#include "Shared/Filmstrip/FilmstripThumbWindow.hpp"
#include "Shared/Filmstrip/ShootingFilmstripSort.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Mac/Workspace/Views/StandInLiveViewContext.hpp"
#include "tests/Support/Dispatch/ControlledMemoryPressure.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Views/ToolTipAsShown.hpp"
#include "tests/Support/Workspace/ShootingWorkspaceFixture.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using IDs = std::vector<std::string>;

constexpr int kPhotos = 2000;

std::string photoID(int i) {
  char id[16];
  std::snprintf(id, sizeof id, "p%04d", i);
  return id;
}

// One shooting of 2,000 photos, newest first by capture; their files are copied in by the test.
LiveShootingSession bigShooting() {
  LiveShootingSession placed = test::makeShooting("Big", 1'000);
  for (int i = 0; i < kPhotos; ++i) {
    LiveShootingPhoto fields;
    fields.photoID = photoID(i);
    fields.sessionID = placed.sessionID;
    fields.sourceDeviceID = "phone-1";
    fields.filename = "IMG_" + photoID(i) + ".jpg";
    fields.committedName = fields.filename;
    fields.receivedAt = Date::fromSecondsSince1970(2'000 + i);
    fields.captureDate = Date::fromSecondsSince1970(10'000 - i);  // newest first by capture
    placed.photos.push_back(LiveShootingPhoto::make(fields));
  }
  return placed;
}

// A library in a temporary XDG tree holding one shooting of 2,000 JPEGs (a few made with vips and
// ImageMagick, copied), the real store and the assembled workspace over it, and the filmstrip part in a
// plain window.
class ShootingFilmstripViewTest : public ::testing::Test,
                                  protected test::MainQueueTestClockFirst,
                                  protected test::ShootingWorkspaceFixture {
 protected:
  ShootingFilmstripViewTest() : ShootingWorkspaceFixture(bigShooting()) {}

  ShootingLiveViewInputs inputs;
  kelmora::test::StandInLiveViewContext context;
  std::unique_ptr<QWidget> window;
  ShootingFilmstripPane* pane = nullptr;
  std::set<std::string> trashRequested;
  std::set<std::string> warmup;  // the cold warm-up of the opening

  void SetUp() override {
    std::vector<fs::path> sources;
    for (const auto& [name, size] : {std::pair{"wide.jpg", "120 80"}, std::pair{"small.jpg", "90 60"},
                                     std::pair{"tall.jpg", "80 120"}}) {
      const fs::path file = fixtures.path(name);
      std::vector<std::string> argv{"vips", "gaussnoise", file.string()};
      const std::string dims = size;
      argv.push_back(dims.substr(0, dims.find(' ')));
      argv.push_back(dims.substr(dims.find(' ') + 1));
      ASSERT_EQ(testing::runTool(argv).exitCode, 0) << name;
      sources.push_back(file);
    }
    sources.push_back(fixtures.twoTone("tone.jpg"));
    const fs::path container = library / "Shootings" / placed.sessionID.string();
    fs::create_directories(container / "Originals");
    for (int i = 0; i < kPhotos; ++i) {
      fs::copy_file(sources[i % 7 == 3 ? 2 : i % sources.size()],
                    container / "Originals" / placed.photos[i].committedName);
    }

    inputs.workspace = assembly.get();
    context.shownWorkspace = assembly.get();
    context.shownInputs = [this]() -> const ShootingLiveViewInputs& { return inputs; };
    context.requestTrash = [this](const std::set<std::string>& ids) { trashRequested = ids; };

    const auto shooting = store->session(placed.sessionID);
    ASSERT_TRUE(shooting);
    ASSERT_TRUE(topics().history()->presentLiveHistory(*shooting, [&](const LiveShootingPhoto& photo) {
      return store->places().originalURL(placed.sessionID, photo.committedName);
    }));
    ASSERT_EQ(model().selection().filmstripItems.value().size(), static_cast<std::size_t>(kPhotos));
    warmup = thumbnails().coldThumbWarmIDs();

    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    pane = static_cast<ShootingFilmstripPane*>(
        makeShootingFilmstripPart(context, makeShootingWorkspaceFilmstripModel(*assembly), window.get()));
    context.shownFilmstrip = pane;
    layout->addWidget(pane);
    place(FilmstripPlacement::leading, 2);
    window->show();
    // Every photo's size is read in one batch off the main thread; cells change length when it lands,
    // and the strip then keeps what is shown in place by moving its offset. Clicks and scroll steps are
    // planned against the settled layout.
    ASSERT_TRUE(pump([&] {
      const auto& items = model().selection().filmstripItems.value();
      return std::ranges::all_of(items, [](const auto& item) { return item.pixelWidth > 0; });
    }));
  }

  void TearDown() override {
    window.reset();
    closeWorkspace();
  }

  ShootingWorkspaceThumbnails& thumbnails() { return *assembly->thumbnails(); }
  ShootingFilmstripView& strip() { return pane->strip(); }
  QWidget* viewport() { return strip().viewport(); }
  QScrollBar* bar() {
    return strip().placement() == FilmstripPlacement::leading ? strip().verticalScrollBar()
                                                              : strip().horizontalScrollBar();
  }

  void place(FilmstripPlacement placement, int columns) {
    window->resize(placement == FilmstripPlacement::leading ? QSize(276, 700) : QSize(1200, 200));
    pane->setStrip(placement, placement == FilmstripPlacement::leading ? 276 : 200, columns, false);
    pump();
  }
  // Runs Qt's events and the main queue until `predicate` holds. The main queue's clock moves on only
  // once the decodes and writes in flight have landed: a thumbnail's result and the window's reconcile
  // in one step land in one order in some runs and in the other in the rest.
  bool pump(const std::function<bool()>& predicate) {
    const bool held = test::runMainUntil(clock, [&] {
      QApplication::processEvents();
      return predicate();
    });
    MainQueue::runUntilIdle();
    QApplication::processEvents();
    return held;
  }
  // Moves the clock on by `by` the same way, and lets the work that started meanwhile land.
  bool pump(std::chrono::milliseconds by = 20ms) {
    const bool landed = test::advanceMainClock(clock, by, [] { QApplication::processEvents(); });
    EXPECT_TRUE(landed) << "background work did not land";
    QApplication::processEvents();
    return landed;
  }
  // The photos whose cells meet the viewport.
  std::optional<std::pair<int, int>> visibleRange() {
    const double offset = bar()->value();
    const double length =
        strip().placement() == FilmstripPlacement::leading ? viewport()->height() : viewport()->width();
    return strip().layoutEngine().photoRange(offset, offset + length);
  }
  bool visibleCellsHaveBitmaps() {
    const auto range = visibleRange();
    if (!range) return false;
    const auto& items = strip().items();
    for (int i = range->first; i <= range->second; ++i) {
      if (!strip().layoutEngine().cellFrame(i)) continue;
      if (!strip().cellHasBitmap(items[i].id)) return false;
    }
    return true;
  }
  IDs storedOrder() {
    IDs order;
    const auto stored =
        test::readShootingFile(library / "Shootings" / placed.sessionID.string() / "shooting.json");
    if (stored) {
      for (const auto& photo : stored->photos) order.push_back(photo.photoID);
    }
    return order;
  }
  QPointF cellPoint(const std::string& id, double alongFraction = 0.5) {
    const auto rect = strip().cellRect(id);
    EXPECT_TRUE(rect) << id;
    if (!rect) return {};
    if (strip().placement() == FilmstripPlacement::leading) {
      return {rect->center().x(), rect->top() + rect->height() * alongFraction};
    }
    return {rect->left() + rect->width() * alongFraction, rect->center().y()};
  }
  // Plays one drag over the strip: enter and move at `at`, then (with `drop`) the drop there. Answers
  // whether the strip accepted the drag.
  bool drag(const QByteArray& payload, QPointF at, bool drop, bool withType = true) {
    QMimeData mime;
    if (withType) mime.setData(QString::fromStdString(FilmstripReorderPayload::typeIdentifier()), payload);
    mime.setText(QString::fromUtf8(payload.split('\n').front()));
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &enter);
    QDragMoveEvent move(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &move);
    const bool accepted = enter.isAccepted() && move.isAccepted();
    if (drop) {
      QDropEvent dropped(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(viewport(), &dropped);
    }
    pump();
    return accepted;
  }
  IDs firstIDs(std::size_t count) {
    IDs ids;
    for (const auto& item : model().selection().filmstripItems.value()) {
      if (ids.size() == count) break;
      ids.push_back(item.id);
    }
    return ids;
  }
  void mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPoint point = at.toPoint();
    if (type == QEvent::MouseButtonPress) QTest::mousePress(viewport(), Qt::LeftButton, modifiers, point);
    if (type == QEvent::MouseMove) QTest::mouseMove(viewport(), point);
    if (type == QEvent::MouseButtonRelease) QTest::mouseRelease(viewport(), Qt::LeftButton, modifiers, point);
  }
  void click(const std::string& id, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(viewport(), Qt::LeftButton, modifiers, cellPoint(id).toPoint());
    pump();
  }
  // Groups the shown photos by one attribute with two values: a for p0000-p0009, b for p0010-p0019, the
  // rest unassigned.
  void groupByAttribute() {
    LiveShootingAttribute attribute;
    attribute.attributeID = UUID::random();
    attribute.displayName = "Scene";
    for (const char* name : {"Ceremony", "Dinner"}) {
      LiveShootingAttributeValue value;
      value.valueID = UUID::random();
      value.displayName = name;
      value.sortOrder = static_cast<std::int64_t>(attribute.values.size());
      attribute.values.push_back(value);
    }
    const std::string key = attribute.attributeID.string();
    topics().selection()->reviseItems([&](std::vector<ShootingFilmstripItem>& items) {
      for (std::size_t i = 0; i < 20; ++i)
        items[i].attributeAssignments[key] = attribute.values[i / 10].valueID;
    });
    ShootingWorkspaceKeyPaths::liveAttributeCatalog.write(*assembly, {attribute});
    ShootingWorkspaceKeyPaths::liveGroupBrowseEnabled.write(*assembly, true);
    pump();
  }
  // A menu's entries as the user sees them: text, or "-" for a divider, with "*" after a checked one and
  // submenus as "<title>[entries]".
  static std::vector<std::string> entries(QMenu& menu) {
    std::vector<std::string> shown;
    for (QAction* action : menu.actions()) {
      if (action->isSeparator()) {
        shown.push_back("-");
      } else if (action->menu()) {
        std::string inner;
        for (const auto& entry : entries(*action->menu())) inner += (inner.empty() ? "" : ",") + entry;
        shown.push_back(action->text().toStdString() + "[" + inner + "]");
      } else {
        shown.push_back(action->text().toStdString() + (action->isChecked() ? "*" : ""));
      }
    }
    return shown;
  }
  static QMenu& opened(QToolButton* button) {
    Q_EMIT button->menu()->aboutToShow();
    return *button->menu();
  }
  static QAction* entry(QMenu& menu, const std::string& text) {
    for (QAction* action : menu.actions()) {
      if (action->text().toStdString() == text) return action;
      if (action->menu()) {
        if (QAction* inner = entry(*action->menu(), text)) return inner;
      }
    }
    return nullptr;
  }
  void screenshot(const std::string& name) {
    const fs::path folder = test::buildDirectory() / "artifacts" / "screenshots";
    fs::create_directories(folder);
    ASSERT_TRUE(window->grab().save(QString::fromStdString((folder / (name + ".png")).string()), "PNG"));
  }
};

// Scrolling end to end by page steps in both placements, with the invariants of the thumbnail road
// checked at every step.
TEST_F(ShootingFilmstripViewTest, ScrollsTwoThousandPhotosEndToEndWithinTheThumbnailLimits) {
  std::size_t republishedWithoutChange = 0;
  // Everything a cell shows, the thumbnail's bitmap by identity: a thumbnail replaced by a better one is
  // a change even though the item's other facts stay the same.
  using Facts = std::tuple<int, int, int, std::int64_t, bool, bool, bool, bool, int, int, int,
                           std::optional<double>, std::optional<std::string>, std::size_t, bool,
                           const ImageBitmap*, bool, std::optional<std::string>, std::optional<std::string>,
                           Date, std::optional<ShootingColorTag>>;
  auto signature = [](const std::vector<ShootingFilmstripItem>& items) {
    std::vector<Facts> facts;
    facts.reserve(items.size());
    for (const auto& item : items) {
      facts.emplace_back(item.pixelWidth, item.pixelHeight, item.orientation, item.byteCount,
                         item.thumbFailed, item.thumbReady, item.pick, item.reject, item.rating,
                         item.versionCount, static_cast<int>(item.mediaType), item.durationSeconds,
                         item.cameraModelDisplay, item.attributeAssignments.size(),
                         item.liveGroupID.has_value(), item.thumb.bitmap.get(),
                         item.thumb.filmstripPlaceholder, item.thumb.editRevision,
                         item.thumb.cropBakedRevision, item.contentModifiedAt, item.colorTag);
    }
    return facts;
  };
  auto last = signature(model().selection().filmstripItems.value());
  auto subscription = model().selection().filmstripItems.subscribe(
      [&](const std::vector<ShootingFilmstripItem>& items) {
        auto now = signature(items);
        if (now == last && items.size() == last.size()) {
          ++republishedWithoutChange;
          ADD_FAILURE() << "republished without a change";
        }
        last = std::move(now);
      },
      {.skipFirst = true});
  FilmstripThumbScheduler::resetDecodePeak();

  for (const auto& [placement, name] :
       {std::pair{FilmstripPlacement::leading, "filmstrip-leading-two-columns"},
        std::pair{FilmstripPlacement::bottom, "filmstrip-bottom"}}) {
    place(placement, 2);
    bar()->setValue(0);
    int steps = 0;
    while (true) {
      ASSERT_TRUE(pump([&] { return visibleCellsHaveBitmaps(); })) << "step " << steps;
      ASSERT_TRUE(pump(100ms));  // the reconcile after the viewport note has run
      const auto range = visibleRange();
      ASSERT_TRUE(range);
      const int margin = FilmstripThumbWindow::margin;
      for (const auto& id : strip().boundPhotoIDs()) {
        const int at = std::stoi(id.substr(1));  // the manual order is the ID order
        EXPECT_GE(at, range->first - margin) << id;
        EXPECT_LE(at, range->second + margin) << id;
      }
      for (const auto& id : thumbnails().desiredThumbIDs()) {
        const int at = std::stoi(id.substr(1));
        const bool inWindow = at >= range->first - margin && at <= range->second + margin;
        EXPECT_TRUE(inWindow || warmup.contains(id)) << id << " step " << steps;
      }
      EXPECT_LE(thumbnails().bitmapCache().count(), 400u);
      EXPECT_LE(thumbnails().bitmapCache().totalCost(), FilmstripRenderPolicy::bitmapCacheByteLimit);
      if (steps == 3) screenshot(name);
      if (bar()->value() >= bar()->maximum()) break;
      bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
      ++steps;
    }
    const auto range = visibleRange();
    EXPECT_EQ(range->second, kPhotos - 1);  // the end was reached
  }
  EXPECT_LE(FilmstripThumbScheduler::decodePeak(), 2);
  EXPECT_GE(FilmstripThumbScheduler::decodePeak(), 1);
  EXPECT_EQ(republishedWithoutChange, 0u);
  // Every thumbnail reached its cell through its handler: the items still hold the placeholder.
  for (const auto& item : model().selection().filmstripItems.value())
    ASSERT_TRUE(item.thumb.filmstripPlaceholder) << item.id;
}

TEST_F(ShootingFilmstripViewTest, ReordersByDropWritesShootingJsonAndUndoes) {
  strip().fromThisProcess = [](const QDropEvent&) { return true; };
  ASSERT_TRUE(strip().canReorder());
  const IDs before = storedOrder();
  ASSERT_EQ(before.size(), static_cast<std::size_t>(kPhotos));

  // Insertion bars: the upper half of a cell inserts before it, the lower half before the next photo.
  struct Hover {
    std::string over;
    double along;
    std::optional<std::string> before;
    FilmstripDropPlacement::Line::Edge edge;
  };
  const Hover hovers[] = {
      {"p0002", 0.25, "p0002", FilmstripDropPlacement::Line::Edge::top},
      {"p0002", 0.75, "p0003", FilmstripDropPlacement::Line::Edge::bottom},
      {"p0000", 0.1, "p0000", FilmstripDropPlacement::Line::Edge::top},
  };
  for (const auto& hover : hovers) {
    ASSERT_TRUE(drag("p0005", cellPoint(hover.over, hover.along), false)) << hover.over;
    ASSERT_TRUE(strip().dropPlacement());
    EXPECT_EQ(strip().dropPlacement()->target.beforeID, hover.before);
    EXPECT_EQ(strip().dropPlacement()->line(), (FilmstripDropPlacement::Line{hover.edge, hover.over}));
    if (hover.edge == FilmstripDropPlacement::Line::Edge::bottom) screenshot("filmstrip-insertion-bar");
  }
  QDragLeaveEvent leave;
  QApplication::sendEvent(viewport(), &leave);
  EXPECT_FALSE(strip().dropPlacement());

  // Two photos dropped on the upper half of p0001 land in front of it, in strip order.
  ASSERT_TRUE(drag("p0007\np0005", cellPoint("p0001", 0.25), true));
  EXPECT_FALSE(strip().dropPlacement());
  const IDs expected{"p0000", "p0005", "p0007", "p0001", "p0002", "p0003", "p0004", "p0006", "p0008"};
  EXPECT_EQ(firstIDs(9), expected);
  ASSERT_TRUE(pump([&] {
    const IDs stored = storedOrder();
    return stored.size() > 9 && IDs(stored.begin(), stored.begin() + 9) == expected;
  }));

  // Ctrl+Z restores the file's order.
  ASSERT_TRUE(undo->canUndo());
  undo->undo();
  ASSERT_TRUE(pump([&] { return storedOrder() == before; }));
  EXPECT_EQ(firstIDs(3), (IDs{"p0000", "p0001", "p0002"}));
}

TEST_F(ShootingFilmstripViewTest, RefusesForeignDateSortedCrossGroupAndBadDrops) {
  const IDs before = storedOrder();
  const QPointF target = cellPoint("p0001", 0.25);
  // Another program's drag of the reorder type (Qt names no source): refused however good its IDs are.
  EXPECT_FALSE(drag("p0005", target, true));
  EXPECT_EQ(firstIDs(2), (IDs{"p0000", "p0001"}));

  strip().fromThisProcess = [](const QDropEvent&) { return true; };
  struct Bad {
    const char* name;
    QByteArray payload;
    bool withType;
  };
  const Bad bad[] = {
      {"empty", QByteArray(), true},
      {"blank lines", QByteArray("\n\n"), true},
      {"not UTF-8", QByteArray("p0005\xff"), true},
      {"unknown ID", QByteArray("p9999"), true},
      {"plain text only", QByteArray("p0005"), false},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(drag(c.payload, target, true, c.withType)) << c.name;
    EXPECT_FALSE(strip().dropPlacement()) << c.name;
  }

  topics().filters()->setFilmstripSort(ShootingFilmstripSort::captureAscending);
  pump();
  EXPECT_FALSE(strip().canReorder());
  EXPECT_FALSE(drag("p0005", cellPoint("p0001", 0.25), true));
  topics().filters()->setFilmstripSort(ShootingFilmstripSort::manual);
  pump();

  groupByAttribute();
  ASSERT_TRUE(strip().grouping());
  // A photo of the second group dropped into the first is refused by the model; one inside its group moves.
  drag("p0012", cellPoint("p0003", 0.25), true);
  EXPECT_EQ(storedOrder(), before);
  drag("p0012", cellPoint("p0010", 0.25), true);
  ASSERT_TRUE(pump([&] { return storedOrder() != before; }));
  const IDs stored = storedOrder();
  ASSERT_EQ(stored.size(), before.size());
  EXPECT_EQ(IDs(stored.begin() + 10, stored.begin() + 13), (IDs{"p0012", "p0010", "p0011"}));
}

TEST_F(ShootingFilmstripViewTest, ClicksSelectByModifierAndAPressPastFourPointsDrags) {
  struct Step {
    std::string id;
    Qt::KeyboardModifiers modifiers;
    std::set<std::string> selected;
    std::string primary;
  };
  const Step steps[] = {
      {"p0002", Qt::NoModifier, {"p0002"}, "p0002"},
      {"p0004", Qt::ControlModifier, {"p0002", "p0004"}, "p0004"},
      {"p0002", Qt::ControlModifier, {"p0004"}, "p0004"},
      {"p0007", Qt::ShiftModifier, {"p0004", "p0005", "p0006", "p0007"}, "p0007"},
      {"p0000", Qt::ControlModifier, {"p0000", "p0004", "p0005", "p0006", "p0007"}, "p0000"},
      {"p0002",
       Qt::ControlModifier | Qt::ShiftModifier,
       {"p0000", "p0001", "p0002", "p0004", "p0005", "p0006", "p0007"},
       "p0002"},
      {"p0003", Qt::NoModifier, {"p0003"}, "p0003"},
  };
  for (const auto& step : steps) {
    click(step.id, step.modifiers);
    EXPECT_EQ(model().selection().selectedPhotoIDs.value(), step.selected) << step.id;
    EXPECT_EQ(model().selection().selectedPhotoID.value(), step.primary) << step.id;
  }
  // A click is on screen already: it does not scroll the strip.
  EXPECT_EQ(bar()->value(), 0);

  std::vector<std::vector<std::string>> drags;
  strip().startDrag = [&](const std::vector<std::string>& ids, const std::string&) { drags.push_back(ids); };
  const QPointF at = cellPoint("p0006");
  mouse(QEvent::MouseButtonPress, at);
  mouse(QEvent::MouseMove, at + QPointF(3, 2));  // 3.6 points
  mouse(QEvent::MouseButtonRelease, at + QPointF(3, 2));
  pump();
  EXPECT_TRUE(drags.empty());
  EXPECT_EQ(model().selection().selectedPhotoID.value(), "p0006");  // less than 4 points is a click
  click("p0007", Qt::ControlModifier);
  mouse(QEvent::MouseButtonPress, at);
  mouse(QEvent::MouseMove, at + QPointF(0, 4));
  mouse(QEvent::MouseButtonRelease, at + QPointF(0, 4));
  pump();
  ASSERT_EQ(drags.size(), 1u);
  EXPECT_EQ(drags[0], (IDs{"p0006", "p0007"}));  // the selected photos, in strip order, and no click
  EXPECT_EQ(model().selection().selectedPhotoIDs.value(), (std::set<std::string>{"p0006", "p0007"}));
}

TEST_F(ShootingFilmstripViewTest, ContextMenuTargetsAndEnablementWithMissingFiles) {
  click("p0001");
  click("p0003", Qt::ControlModifier);
  auto enabled = [](QMenu& menu) {
    std::map<std::string, bool> entries;
    for (QAction* action : menu.actions()) {
      if (!action->isSeparator()) entries[action->text().toStdString()] = action->isEnabled();
    }
    return entries;
  };
  auto menu = strip().buildContextMenu("p0003");
  ASSERT_TRUE(menu);
  auto entries = enabled(*menu);
  EXPECT_TRUE(entries.at(L::text("shooting.open")));
  EXPECT_TRUE(entries.at(L::text("shooting.mac.reveal")));
  EXPECT_TRUE(entries.at(L::text("shooting.review.pick")));
  // Editing in Lightroom starts from the inspector's file section, not from this menu.
  EXPECT_FALSE(entries.contains(L::text("shooting.versions.external.editInLightroom")));
  menu->adjustSize();
  test::saveReceiveScreenshot(*menu, "filmstrip-context-menu");
  // The trash entry acts on the selected photos the strip shows, in strip order.
  for (QAction* action : menu->actions()) {
    if (action->text().toStdString() == L::text("shooting.mac.trash.action")) action->trigger();
  }
  EXPECT_EQ(trashRequested, (std::set<std::string>{"p0001", "p0003"}));
  // Export takes every target; a compare pane takes the right-clicked photo alone.
  std::set<std::string> exported;
  std::vector<std::pair<std::string, int>> compared;
  context.beginOriginalExport = [&](const std::set<std::string>& ids) { exported = ids; };
  context.assignCompareSide = [&](const std::string& id, int side) { compared.emplace_back(id, side); };
  auto offered = strip().buildContextMenu("p0003");
  for (QAction* action : offered->actions()) {
    const std::string label = action->text().toStdString();
    if (label == L::text("shooting.export.originals.action") ||
        label == L::text("shooting.compare.assign.right")) {
      action->trigger();
    }
  }
  EXPECT_EQ(exported, (std::set<std::string>{"p0001", "p0003"}));
  EXPECT_EQ(compared, (std::vector<std::pair<std::string, int>>{{"p0003", 1}}));

  // Missing files: every entry that needs one is disabled; marks stay.
  for (const char* id : {"p0008", "p0009"}) {
    fs::remove(library / "Shootings" / placed.sessionID.string() / "Originals" /
               ("IMG_" + std::string(id) + ".jpg"));
  }
  click("p0008");
  click("p0009", Qt::ControlModifier);
  auto missing = strip().buildContextMenu("p0009");
  entries = enabled(*missing);
  EXPECT_FALSE(entries.at(L::text("shooting.open")));
  EXPECT_FALSE(entries.at(L::text("shooting.mac.reveal")));
  EXPECT_FALSE(entries.at(L::text("shooting.mac.trash.action")));
  EXPECT_TRUE(entries.at(L::text("shooting.review.pick")));
  EXPECT_TRUE(entries.at(L::text("shooting.review.reject")));
  EXPECT_TRUE(entries.at(L::text("shooting.export.originals.action")));
  EXPECT_TRUE(entries.at(L::text("shooting.compare.assign.left")));
  context.beginOriginalExport = nullptr;
  context.assignCompareSide = nullptr;
  // An unselected photo alone; all picked reads as unpick.
  topics().marks()->applyPick({"p0004"});
  pump();
  entries = enabled(*strip().buildContextMenu("p0004"));
  EXPECT_TRUE(entries.contains(L::text("shooting.review.unpick")));
}

TEST_F(ShootingFilmstripViewTest, GroupsFoldAndUnfoldOnSelection) {
  groupByAttribute();
  ASSERT_TRUE(strip().grouping());
  ASSERT_EQ(strip().grouping()->groups.size(), 3u);
  const std::string second = strip().grouping()->groups[1].id();
  EXPECT_EQ(strip().grouping()->groups[2].id(), "unassigned");
  strip().toggleGroup(second);
  pump();
  EXPECT_FALSE(strip().cellRect("p0012"));  // folded: its header stays, its cells go
  EXPECT_TRUE(strip().cellRect("p0020"));
  screenshot("filmstrip-grouped-folded");
  place(FilmstripPlacement::bottom, 2);
  EXPECT_FALSE(strip().cellRect("p0012"));  // the fold is shared by both placements
  screenshot("filmstrip-bottom-grouped-folded");
  place(FilmstripPlacement::leading, 2);
  // Selecting a photo of the folded group unfolds it.
  topics().selection()->selectOnlyPhoto("p0012", FilmstripSelectionOrigin::keyboardNavigation);
  pump();
  EXPECT_FALSE(strip().collapsedGroups().contains(second));
  EXPECT_TRUE(strip().cellRect("p0012"));
  // Headers fold on a click, twice is as before, and say what they are to a screen reader and on hover.
  const int dinner = 1;
  const std::string title = strip().groupTitle(dinner);
  EXPECT_EQ(title, "Dinner");
  EXPECT_EQ(strip().groupTitle(2), L::text("shooting.attributes.filter.unassigned"));
  EXPECT_EQ(strip().groupHelp(dinner), L::format("shooting.filmstrip.group.help", {"Scene", title}));
  const std::string label = L::format("shooting.filmstrip.group.a11y", {"Scene", title, std::int64_t(10)});
  QAccessibleInterface* scroll = QAccessible::queryAccessibleInterface(&strip());
  ASSERT_TRUE(scroll);
  auto element = [&](const std::string& name) -> QAccessibleInterface* {
    for (int i = 0; i < scroll->childCount(); ++i) {
      if (scroll->child(i)->text(QAccessible::Name).toStdString() == name) return scroll->child(i);
    }
    return nullptr;
  };
  QAccessibleInterface* header = element(label);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->text(QAccessible::Help).toStdString(), L::text("shooting.filmstrip.group.collapse"));
  EXPECT_EQ(scroll->indexOfChild(header) + 1, scroll->indexOfChild(element("kelmora.filmstrip.thumb.11")));
  for (int clicks = 1; clicks <= 2; ++clicks) {
    ASSERT_TRUE(header->isValid());
    const QPoint onHeader = header->rect().center() - viewport()->mapToGlobal(QPoint(0, 0));
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, onHeader);
    pump();
    EXPECT_EQ(strip().collapsedGroups().contains(second), clicks == 1);
    EXPECT_EQ(header->text(QAccessible::Help).toStdString(),
              L::text(clicks == 1 ? "shooting.filmstrip.group.expand" : "shooting.filmstrip.group.collapse"));
  }
  // A marker names its title twice and has neither help nor hint.
  place(FilmstripPlacement::bottom, 1);
  QAccessibleInterface* marker =
      element(L::format("shooting.filmstrip.group.a11y", {title, title, std::int64_t(10)}));
  ASSERT_TRUE(marker);
  EXPECT_TRUE(marker->text(QAccessible::Help).isEmpty());
  EXPECT_TRUE(strip().groupHelp(dinner).empty());
  place(FilmstripPlacement::leading, 2);

  // A sort change keeps the item array and the bitmap cache.
  const auto cached = thumbnails().bitmapCache().count();
  std::size_t published = 0;
  auto counting =
      model().selection().filmstripItems.subscribe([&](const auto&) { ++published; }, {.skipFirst = true});
  topics().filters()->setFilmstripSort(ShootingFilmstripSort::captureDescending);
  pump();
  EXPECT_EQ(published, 0u);
  EXPECT_GE(thumbnails().bitmapCache().count(), cached);
}

TEST_F(ShootingFilmstripViewTest, SortAndGroupingMenusShowAndSetTheModelsChoice) {
  auto t = [](const char* key) { return L::text(key); };
  const std::string oldest = t("shooting.sort.oldest"), newest = t("shooting.sort.newest");
  auto both = [&](const char* key, const char* checked) {
    return t(key) + "[" + oldest + (checked == std::string("oldest") ? "*" : "") + "," + newest +
           (checked == std::string("newest") ? "*" : "") + "]";
  };
  EXPECT_EQ(entries(opened(pane->sortButton())),
            (std::vector<std::string>{t("shooting.sort.manual") + "*", "-", both("shooting.sort.capture", ""),
                                      both("shooting.sort.added", ""), both("shooting.sort.modified", "")}));
  EXPECT_EQ(pane->sortButton()->toolTip().toStdString(), t("shooting.sort.manual"));
  EXPECT_EQ(pane->sortButton()->accessibleName().toStdString(), t("shooting.sort.label"));

  // The current mode changes nothing: the wanted thumbnails stay as they are (read before anything else
  // runs, since a later reconcile may change them for reasons of its own).
  std::size_t published = 0;
  auto counting =
      model().selection().filmstripItems.subscribe([&](const auto&) { ++published; }, {.skipFirst = true});
  // A quarter down the strip, away from the opening's warm-up at either end.
  bar()->setValue(bar()->maximum() / 4);
  ASSERT_TRUE(pump([&] { return visibleCellsHaveBitmaps(); }));
  const std::string shown = photoID(visibleRange()->first + 1);
  ASSERT_TRUE(pump([&] { return thumbnails().desiredThumbIDs().contains(shown); }));
  const auto desired = thumbnails().desiredThumbIDs();
  entry(opened(pane->sortButton()), t("shooting.sort.manual"))->trigger();
  EXPECT_EQ(thumbnails().desiredThumbIDs(), desired);
  pump();
  EXPECT_EQ(model().filters().filmstripSort.value(), ShootingFilmstripSort::manual);

  // Another mode re-sorts without republishing the items or emptying the cache, and works out the wanted
  // window of the new order at once.
  const auto cached = thumbnails().bitmapCache().count();
  QMenu& sort = opened(pane->sortButton());
  QAction* addedNewest = sort.actions()[3]->menu()->actions()[1];
  addedNewest->trigger();
  EXPECT_FALSE(thumbnails().desiredThumbIDs().contains(shown));  // now three quarters down
  pump();
  EXPECT_EQ(model().filters().filmstripSort.value(), ShootingFilmstripSort::addedDescending);
  EXPECT_EQ(published, 0u);
  EXPECT_GE(thumbnails().bitmapCache().count(), cached);
  EXPECT_TRUE(pane->sortButton()->text().contains(
      QString::fromStdString(t("shooting.sort.added") + " \u00B7 " + newest)));
  EXPECT_EQ(pane->sortButton()->toolTip().toStdString(), t("shooting.sort.drag.manualOnly"));
  EXPECT_EQ(entries(opened(pane->sortButton()))[3], both("shooting.sort.added", "newest"));

  // Grouping: automatic and none, then the attributes by sort order, equal ones in catalogue order.
  auto attribute = [](const char* name, std::int64_t order) {
    LiveShootingAttribute a;
    a.attributeID = UUID::random();
    a.displayName = name;
    a.sortOrder = order;
    return a;
  };
  const std::vector<LiveShootingAttribute> catalog{attribute("Zone", 2), attribute("Look & Feel", 1),
                                                   attribute("Area", 1)};
  ShootingWorkspaceKeyPaths::liveGroupBrowseEnabled.write(*assembly, false);
  ShootingWorkspaceKeyPaths::liveAttributeCatalog.write(*assembly, catalog);
  pump();
  EXPECT_FALSE(pane->groupingButton()->isVisible());  // only while browsing by group
  ShootingWorkspaceKeyPaths::liveGroupBrowseEnabled.write(*assembly, true);
  pump();
  ASSERT_TRUE(pane->groupingButton()->isVisible());
  // Automatic finds no attribute that splits the strip (nothing is assigned): the label says none.
  EXPECT_EQ(
      entries(opened(pane->groupingButton())),
      (std::vector<std::string>{t("shooting.filmstrip.group.automatic") + "*",
                                t("shooting.filmstrip.group.none"), "-", "Look && Feel", "Area", "Zone"}));
  // The "&" of a name is shown, not turned into a shortcut.
  EXPECT_EQ(opened(pane->groupingButton()).actions()[3]->iconText().toStdString(), "Look & Feel");
  EXPECT_TRUE(
      pane->groupingButton()->text().contains(QString::fromStdString(t("shooting.filmstrip.group.none"))));
  EXPECT_EQ(pane->groupingButton()->accessibleDescription().toStdString(),
            t("shooting.filmstrip.group.none"));
  entry(opened(pane->groupingButton()), "Area")->trigger();
  pump();
  EXPECT_EQ(model().filters().filmstripGroupingMode(),
            FilmstripGroupingMode::attribute(catalog[2].attributeID));
  EXPECT_EQ(entries(opened(pane->groupingButton()))[4], "Area*");

  // Without a catalogue of its own the model's strip offers the opened live shooting's attributes.
  ShootingWorkspaceKeyPaths::liveAttributeCatalog.write(*assembly, {});
  inputs.openedLiveStatus.emplace();
  inputs.openedLiveStatus->attributes = {attribute("Table", 0)};
  pump();
  pane->refreshChrome();
  EXPECT_TRUE(pane->groupingButton()->isVisible());
  EXPECT_EQ(entries(opened(pane->groupingButton())).back(), "Table");
}

TEST_F(ShootingFilmstripViewTest, CellsShowTheirBadgesAndStoredCrop) {
  place(FilmstripPlacement::leading, 1);
  const fs::path originals = library / "Shootings" / placed.sessionID.string() / "Originals";
  topics().selection()->reviseItems([&](std::vector<ShootingFilmstripItem>& items) {
    items[0].path = (originals / "IMG_0000.CR3").string();  // RAW, and no such file
    items[1].versionCount = 3;
    items[2].mediaType = ShootingMediaType::livePhoto;
    items[3].mediaType = ShootingMediaType::video;
    items[3].durationSeconds = 75.4;
    items[4].thumbFailed = true;
    items[5].pick = true;
    items[6].reject = true;
  });
  thumbnails().noteMissingOriginal((originals / "IMG_0000.CR3").string());
  ShootingWorkspaceKeyPaths::photoCrops.write(
      *assembly, {{"p0005", PhotoCropGeometry::edges(0.1, 0.1, 0.6, 0.9, 5, 1)}});
  click("p0001");
  ASSERT_TRUE(pump([&] { return visibleCellsHaveBitmaps(); }));
  EXPECT_EQ(FilmstripThumbPainter::mediaBadge(strip().items()[3]), "\u25B6 1:15");
  EXPECT_EQ(FilmstripThumbPainter::mediaBadge(strip().items()[2]), "LIVE");
  EXPECT_EQ(FilmstripThumbPainter::mediaBadge(strip().items()[1]), std::nullopt);
  EXPECT_EQ(FilmstripThumbPainter::clock(59.6), "1:00");

  // The cells are accessible children of the strip, numbered through the whole strip.
  QAccessibleInterface* scroll = QAccessible::queryAccessibleInterface(&strip());
  ASSERT_TRUE(scroll);
  EXPECT_EQ(scroll->text(QAccessible::Name), "kelmora.filmstrip.scroll");
  ASSERT_GT(scroll->childCount(), 0);
  QAccessibleInterface* first = scroll->child(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text(QAccessible::Name), "kelmora.filmstrip.thumb.1");
  EXPECT_TRUE(first->text(QAccessible::Description)
                  .contains(QString::fromStdString(L::text("shooting.history.missing"))));
  EXPECT_TRUE(scroll->child(1)->state().selected);
  place(FilmstripPlacement::bottom, 1);
  bar()->setValue(0);  // the first cell whole, its RAW badge at the bottom left
  ASSERT_TRUE(pump([&] { return visibleCellsHaveBitmaps(); }));
  screenshot("filmstrip-cell-badges");
}

// A cell's mark pair is the review pair in its filmstrip measures: each button is named for what it
// does now, helps with the key that does the same, and is found by assistive tools.
TEST_F(ShootingFilmstripViewTest, TheMarkPairNamesItsButtonsAndHelpsWithTheKey) {
  place(FilmstripPlacement::leading, 1);
  topics().selection()->reviseItems([&](std::vector<ShootingFilmstripItem>& items) { items[1].pick = true; });
  ASSERT_TRUE(pump([&] { return visibleCellsHaveBitmaps(); }));
  const auto keys = ShootingReviewKeyLabels::current(
      [](std::uint16_t code) { return ShootingReviewKeyCaps::typedCharacter(code); });
  using Mark = ShootingFilmstripView::Mark;
  const struct {
    int cell;
    Mark mark;
    const char* title;
    bool checked;
  } cases[] = {
      {0, Mark::pick, "shooting.mac.favourite.add", false},
      {0, Mark::reject, "shooting.review.reject", false},
      {1, Mark::pick, "shooting.mac.favourite.remove", true},
      {1, Mark::reject, "shooting.review.reject", false},
  };
  QAccessibleInterface* scroll = QAccessible::queryAccessibleInterface(&strip());
  ASSERT_TRUE(scroll);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " on cell " + std::to_string(c.cell));
    const std::string id = strip().items()[c.cell].id;
    const std::string title = L::text(c.title);
    const std::string help = title + " (" + (c.mark == Mark::pick ? keys.pick : keys.reject) + ")";
    EXPECT_EQ(strip().markHelp(id, c.mark), help);
    // The tooltip over the button.
    const auto rect = strip().markRect(id, c.mark);
    ASSERT_TRUE(rect);
    const QPoint at = rect->center().toPoint();
    QHelpEvent event(QEvent::ToolTip, at, viewport()->mapToGlobal(at));
    QApplication::sendEvent(viewport(), &event);
    EXPECT_EQ(QToolTip::text().toStdString(), help);
    // The button's element, a child of the cell's.
    QAccessibleInterface* cell = scroll->child(c.cell);
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->childCount(), 2);
    QAccessibleInterface* button = cell->child(c.mark == Mark::pick ? 0 : 1);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(QAccessible::Name).toStdString(), title);
    EXPECT_EQ(button->text(QAccessible::Help).toStdString(), help);
    EXPECT_EQ(button->state().checked, c.checked);
    EXPECT_EQ(button->parent(), cell);
    EXPECT_EQ(cell->indexOfChild(button), c.mark == Mark::pick ? 0 : 1);
    EXPECT_TRUE(cell->rect().contains(button->rect()));
  }
  QToolTip::hideText();
  screenshot("filmstrip-mark-pairs");
}

// A mark changes what a cell shows, not where any cell lies: the strip repaints the marked cell from the
// new items without laying its cells out again, and lays them out again once a cell moves.
TEST_F(ShootingFilmstripViewTest, APickRepaintsTheMarkedCellWithoutLayingTheCellsOutAgain) {
  place(FilmstripPlacement::leading, 1);
  ASSERT_TRUE(pump([&] { return visibleCellsHaveBitmaps(); }));
  using Mark = ShootingFilmstripView::Mark;
  const std::string id = strip().items()[1].id;
  const auto cell = strip().cellRect(id);
  const auto mark = strip().markRect(id, Mark::pick);
  ASSERT_TRUE(cell && mark);
  const QImage before = viewport()->grab().toImage();
  const int passes = strip().layoutPasses();
  // Which painted regions covered the marked cell after the pick.
  struct PaintWatch : QObject {
    QRect cell;
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint)
        painted = painted || static_cast<QPaintEvent*>(event)->region().intersects(cell);
      return false;
    }
  } watch;
  watch.cell = cell->toAlignedRect();
  viewport()->installEventFilter(&watch);
  topics().marks()->applyPick({id});
  ASSERT_TRUE(pump([&] { return watch.painted; }));
  viewport()->removeEventFilter(&watch);
  EXPECT_TRUE(strip().carriesMark(id, Mark::pick));
  EXPECT_EQ(strip().markTitle(id, Mark::pick), L::text("shooting.mac.favourite.remove"));
  EXPECT_EQ(strip().layoutPasses(), passes);
  EXPECT_EQ(strip().cellRect(id), cell);
  const QImage after = viewport()->grab().toImage();
  EXPECT_NE(before.copy(mark->toAlignedRect()), after.copy(mark->toAlignedRect()));
  screenshot("filmstrip-picked-in-place");

  // Rejecting the photo before it hides that one (the filter shows no rejects): the cell moves up, and
  // the strip lays out again.
  topics().marks()->applyReject({strip().items()[0].id});
  ASSERT_TRUE(pump([&] { return strip().layoutPasses() > passes; }));
  ASSERT_EQ(strip().items()[0].id, id);
  EXPECT_NE(strip().cellRect(id), cell);
  EXPECT_TRUE(strip().carriesMark(id, Mark::pick));
}

// A mark, a thumbnail or a selection step repaints the cells it touches and keeps the rest of the strip
// as drawn: a strip repainted whole on every change cost most of a pick's frame.
TEST_F(ShootingFilmstripViewTest, AChangeRepaintsOnlyTheCellsItTouches) {
  place(FilmstripPlacement::leading, 2);
  ASSERT_TRUE(pump([&] { return visibleCellsHaveBitmaps(); }));
  pump();
  const auto ids = strip().items();
  const auto cellOf = [&](int i) { return strip().cellRect(ids[i].id)->toAlignedRect(); };
  ASSERT_TRUE(strip().cellRect(ids[5].id) && cellOf(5).bottom() < viewport()->height());
  topics().selection()->selectOnlyPhoto(ids[0].id, FilmstripSelectionOrigin::thumbnailClick);
  pump();
  struct PaintWatch : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
      return false;
    }
  } watch;
  viewport()->installEventFilter(&watch);
  const auto painted = [&](const std::function<void()>& change) {
    watch.painted = QRegion();
    change();
    pump();
    return watch.painted;
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<int> repainted, kept;
  };
  const Case cases[] = {
      {"pick", [&] { topics().marks()->applyPick({ids[1].id}); }, {1}, {0, 2, 5}},
      {"selection",
       [&] { topics().selection()->selectOnlyPhoto(ids[3].id, FilmstripSelectionOrigin::thumbnailClick); },
       {0, 3},
       {1, 5}},
      {"selection step",
       [&] { topics().selection()->selectOnlyPhoto(ids[4].id, FilmstripSelectionOrigin::thumbnailClick); },
       {3, 4},
       {1, 5}},
      {"thumbnail failed",
       [&] {
         topics().selection()->reviseItems([&](std::vector<ShootingFilmstripItem>& items) {
           for (auto& item : items)
             if (item.id == ids[2].id) item.thumbFailed = true;
         });
       },
       {2},
       {0, 5}},
  };
  for (const auto& c : cases) {
    const QRegion region = painted(c.change);
    for (int i : c.repainted) EXPECT_TRUE(region.intersects(cellOf(i))) << c.name << ": cell " << i;
    for (int i : c.kept) EXPECT_FALSE(region.intersects(cellOf(i))) << c.name << ": cell " << i;
  }
  viewport()->removeEventFilter(&watch);
  EXPECT_TRUE(strip().carriesMark(ids[1].id, ShootingFilmstripView::Mark::pick));
  screenshot("filmstrip-cells-repainted-alone");
}

// A cell names its photo as the camera or the phone named the file (its tooltip, what assistive tools
// read), never by the store's internal name its path ends in.
TEST_F(ShootingFilmstripViewTest, ACellNamesItsPhotoByTheNameItWasSentWith) {
  place(FilmstripPlacement::leading, 1);
  topics().selection()->reviseItems(
      [&](std::vector<ShootingFilmstripItem>& items) { items[0].originalFilename = "DSC_4711.NEF"; });
  ASSERT_TRUE(pump([&] { return visibleCellsHaveBitmaps(); }));
  const std::string id = strip().items()[0].id;
  const QPoint at = cellPoint(id).toPoint();
  ASSERT_FALSE(strip().markRect(id, ShootingFilmstripView::Mark::pick)->contains(at));
  QHelpEvent event(QEvent::ToolTip, at, viewport()->mapToGlobal(at));
  QApplication::sendEvent(viewport(), &event);
  EXPECT_EQ(QToolTip::text().toStdString(), "DSC_4711.NEF");
  QToolTip::hideText();
  QAccessibleInterface* scroll = QAccessible::queryAccessibleInterface(&strip());
  ASSERT_TRUE(scroll && scroll->child(0));
  EXPECT_TRUE(scroll->child(0)->text(QAccessible::Description).startsWith("1, DSC_4711.NEF"))
      << scroll->child(0)->text(QAccessible::Description).toStdString();
  // A photo that kept its own name is called by it.
  EXPECT_TRUE(scroll->child(1)
                  ->text(QAccessible::Description)
                  .startsWith(QString::fromStdString(
                      "2, " + std::filesystem::path(strip().items()[1].path).filename().string())));
}

// The phone chooses the name: the cell's tooltip shows it as it stands, never as markup.
TEST_F(ShootingFilmstripViewTest, ACellsTooltipShowsThePhonesNameAsItStands) {
  place(FilmstripPlacement::leading, 1);
  ASSERT_TRUE(pump([&] { return visibleCellsHaveBitmaps(); }));
  for (const std::string name : {"<b>x</b>", "<img src=/usr/share/pixmaps/debian-logo.png>x.jpg"}) {
    topics().selection()->reviseItems(
        [&](std::vector<ShootingFilmstripItem>& items) { items[0].originalFilename = name; });
    const std::string id = strip().items()[0].id;
    const QPoint at = cellPoint(id).toPoint();
    QHelpEvent event(QEvent::ToolTip, at, viewport()->mapToGlobal(at));
    QApplication::sendEvent(viewport(), &event);
    EXPECT_EQ(test::toolTipAsShown(QToolTip::text()).toStdString(), name);
    QToolTip::hideText();
  }
}

TEST_F(ShootingFilmstripViewTest, KeyboardStepsKeepTheSelectedCellFullyVisible) {
  for (const auto& [placement, columns] :
       {std::pair{FilmstripPlacement::leading, 2}, std::pair{FilmstripPlacement::leading, 1},
        std::pair{FilmstripPlacement::bottom, 1}}) {
    place(placement, columns);
    topics().selection()->selectOnlyPhoto("p0000", FilmstripSelectionOrigin::keyboardNavigation);
    pump();
    EXPECT_EQ(context.filmstrip()->effectiveColumns(),
              placement == FilmstripPlacement::leading ? columns : 1);
    // Forward by rows (the strip's step), then back by single photos.
    auto stepAndCheck = [&](int step) {
      const int before = bar()->value();
      topics().selection()->selectRelative(step);
      pump();
      const auto id = model().selection().selectedPhotoID.value();
      ASSERT_TRUE(id);
      const auto rect = strip().cellRect(*id);
      ASSERT_TRUE(rect) << *id;
      const QRectF area(viewport()->rect());
      EXPECT_TRUE(area.adjusted(-1, -1, 1, 1).contains(*rect)) << *id << " " << rawValue(placement);
      // A step that scrolled keeps at least the least inset (6 + 6) before the edge it travels to, so a
      // little of the next photo shows; the end of the strip may stop it short of that.
      if (bar()->value() == before || bar()->value() == bar()->maximum() || bar()->value() == 0) return;
      const bool vertical = placement == FilmstripPlacement::leading;
      const double gap = step > 0 ? (vertical ? area.bottom() - rect->bottom() : area.right() - rect->right())
                                  : (vertical ? rect->top() - area.top() : rect->left() - area.left());
      EXPECT_GE(gap, 11) << *id << " " << rawValue(placement);
    };
    for (int i = 0; i < 30; ++i)
      stepAndCheck(*context.filmstrip()->rowDelta(+1) == 0 ? 1 : *context.filmstrip()->rowDelta(+1));
    for (int i = 0; i < 6; ++i) stepAndCheck(-1);
    topics().selection()->selectOnlyPhoto("p1999", FilmstripSelectionOrigin::keyboardNavigation);
    pump();
    EXPECT_TRUE(QRectF(viewport()->rect()).adjusted(-1, -1, 1, 1).contains(*strip().cellRect("p1999")));
    EXPECT_EQ(*context.filmstrip()->rowDelta(+1), 0);  // the last photo has no row below
    if (placement == FilmstripPlacement::leading && columns == 1) screenshot("filmstrip-leading-one-column");
  }
}

// The model derives its visible window from the strip's offset (after a reveal scrolled): the first
// photo it reads is the first one shown, in both placements and wherever cells differ in length.
TEST_F(ShootingFilmstripViewTest, TheModelReadsTheShownWindowFromTheScrollOffset) {
  for (const auto& [placement, columns] :
       {std::pair{FilmstripPlacement::leading, 2}, std::pair{FilmstripPlacement::leading, 1},
        std::pair{FilmstripPlacement::bottom, 1}}) {
    place(placement, columns);
    for (const double fraction : {0.0, 0.13, 0.5, 0.87, 1.0}) {
      bar()->setValue(static_cast<int>(bar()->maximum() * fraction));
      pump();
      const auto range = visibleRange();
      ASSERT_TRUE(range);
      topics().selection()->noteFilmstripViewport(0, 1, false);  // forget what the strip reported itself
      topics().selection()->syncFilmstripViewportFromScrollOffset();
      EXPECT_EQ(model().selection().viewportFirst(), range->first)
          << rawValue(placement) << " columns " << columns << " at " << fraction;
    }
  }
  // Without its strip the model keeps the window it has.
  window.reset();
  topics().selection()->noteFilmstripViewport(7, 3, false);
  topics().selection()->syncFilmstripViewportFromScrollOffset();
  EXPECT_EQ(model().selection().viewportFirst(), 7);
}

TEST_F(ShootingFilmstripViewTest, ACompareModeClickFillsTheFocusedPaneAndKeepsTheSelection) {
  click("p0002");
  std::vector<std::pair<std::string, int>> assigned;
  std::optional<int> focus = 1;
  context.compareFocusSide = [&] { return focus; };
  context.assignCompareSide = [&](const std::string& id, int side) { assigned.emplace_back(id, side); };
  const auto generation = model().selection().filmstripEnsureVisibleGeneration();
  click("p0005");
  EXPECT_EQ(assigned, (std::vector<std::pair<std::string, int>>{{"p0005", 1}}));
  EXPECT_EQ(model().selection().selectedPhotoIDs.value(), (std::set<std::string>{"p0002"}));
  EXPECT_EQ(model().selection().selectedPhotoID.value(), "p0002");
  EXPECT_EQ(model().selection().filmstripSelectionOrigin(), FilmstripSelectionOrigin::thumbnailClick);
  EXPECT_EQ(model().selection().filmstripEnsureVisibleGeneration(), generation + 1);
  EXPECT_FALSE(model().selection().filmstripEnsureVisiblePendingGeneration());
  // Modifier clicks still edit the selection while comparing; the single viewer selects again.
  click("p0004", Qt::ControlModifier);
  EXPECT_EQ(model().selection().selectedPhotoIDs.value(), (std::set<std::string>{"p0002", "p0004"}));
  focus.reset();
  click("p0006");
  EXPECT_EQ(model().selection().selectedPhotoID.value(), "p0006");
  EXPECT_EQ(assigned.size(), 1u);
}

TEST_F(ShootingFilmstripViewTest, RevealsAnswerThePendingRequestForEachReason) {
  // A keyboard step far down: revealed, and the model's request answered.
  topics().selection()->selectOnlyPhoto("p1200", FilmstripSelectionOrigin::keyboardNavigation);
  ASSERT_TRUE(model().selection().filmstripEnsureVisiblePendingGeneration());
  pump();
  EXPECT_TRUE(QRectF(viewport()->rect()).adjusted(-1, -1, 1, 1).contains(*strip().cellRect("p1200")));
  EXPECT_FALSE(model().selection().filmstripEnsureVisiblePendingGeneration());
  // A click asks for no reveal, even for a photo cut at the edge. (The bar is not compared: the clicked
  // photo's preview brings its pixel size, its cell changes length, and the strip keeps what is shown in
  // place, so the bar may move by itself.)
  topics().selection()->selectOnlyPhoto("p1210", FilmstripSelectionOrigin::thumbnailClick);
  EXPECT_FALSE(model().selection().filmstripEnsureVisiblePendingGeneration());
  pump();
  // A sort change brings the selected photo back into view.
  bar()->setValue(0);
  topics().filters()->setFilmstripSort(ShootingFilmstripSort::captureAscending);  // p1210 moves to 789
  pump();
  EXPECT_TRUE(QRectF(viewport()->rect()).adjusted(-1, -1, 1, 1).contains(*strip().cellRect("p1210")));
  // A new place reveals it on the next turn.
  place(FilmstripPlacement::bottom, 1);
  EXPECT_TRUE(QRectF(viewport()->rect()).adjusted(-1, -1, 1, 1).contains(*strip().cellRect("p1210")));

  // A strip without length cannot plan: it scrolls by index to the photo and keeps the request until a
  // viewport lets it plan.
  place(FilmstripPlacement::leading, 1);
  strip().setFixedHeight(1);
  pump();
  ASSERT_LE(strip().viewport()->height(), 1);
  topics().selection()->selectOnlyPhoto("p0300", FilmstripSelectionOrigin::keyboardNavigation);
  pump();
  const auto frame = strip().layoutEngine().cellFrame(strip().numberOf("p0300") - 1);
  ASSERT_TRUE(frame);
  EXPECT_GE(bar()->value(), frame->start(true) - 1);  // at the photo, by the edge the index rule picks
  EXPECT_LE(bar()->value(), frame->end(true) + 1);
  EXPECT_TRUE(model().selection().filmstripEnsureVisiblePendingGeneration());
  strip().setMinimumHeight(0);
  strip().setMaximumHeight(QWIDGETSIZE_MAX);
  pump();
  EXPECT_FALSE(model().selection().filmstripEnsureVisiblePendingGeneration());
  EXPECT_TRUE(QRectF(viewport()->rect()).adjusted(-1, -1, 1, 1).contains(*strip().cellRect("p0300")));
}

TEST_F(ShootingFilmstripViewTest, FollowingTheLatestGlidesToANewPhotoThatPassesTheFilters) {
  // The pixel sizes known up front, so no cell changes length while the strip glides.
  topics().selection()->reviseItems([](std::vector<ShootingFilmstripItem>& items) {
    for (auto& item : items) {
      const QSize size = QImageReader(QString::fromStdString(item.path)).size();
      item.pixelWidth = size.width();
      item.pixelHeight = size.height();
    }
  });
  pump();
  const auto glideFinished = [&] { return !strip().gliding(); };
  topics().selection()->setFollowLatest(false);
  ShootingWorkspaceKeyPaths::latestReceivedPhotoID.write(*assembly, "p0900");
  pump();
  EXPECT_EQ(bar()->value(), 0);
  EXPECT_FALSE(strip().gliding());

  topics().selection()->setFollowLatest(true);
  ShootingWorkspaceKeyPaths::latestReceivedPhotoID.write(*assembly, "p1000");
  pump();
  ASSERT_TRUE(strip().gliding());
  const int midway = bar()->value();
  ASSERT_TRUE(pump(glideFinished));
  const auto rect = strip().cellRect("p1000");
  ASSERT_TRUE(rect);
  EXPECT_GT(midway, 0);
  EXPECT_LT(midway, bar()->value());  // on its way, not there at once
  // It lands at the strip's end edge.
  EXPECT_NEAR(rect->bottom() + FilmstripLayoutEngine::spacing, viewport()->height(), 1.5);

  // A photo the filters hide is not followed.
  topics().marks()->applyPick({"p1000", "p1001"});
  topics().filters()->updateReviewFilter(ShootingReviewFilter::picks);
  pump();
  const int held = bar()->value();
  ShootingWorkspaceKeyPaths::latestReceivedPhotoID.write(*assembly, "p1500");
  pump();
  EXPECT_FALSE(strip().gliding());
  EXPECT_EQ(bar()->value(), held);
}

TEST_F(ShootingFilmstripViewTest, ChromeShowsTheControlsOfItsPlacementAndState) {
  auto& defaults = *Defaults::standard();
  // The pane writes the keys the workspace view reads its placement and columns from.
  const auto& placementKey = ShootingWorkspaceSettings::filmstripPlacement;
  // A past shooting browses by group: no review filter list; live (no group browsing) it shows.
  EXPECT_TRUE(model().liveGroupBrowseEnabled.value());
  EXPECT_FALSE(pane->filterList()->isVisible());
  ShootingWorkspaceKeyPaths::liveGroupBrowseEnabled.write(*assembly, false);
  pump();
  // Fresh defaults: leading selected, two columns, the filter list under the controls.
  EXPECT_TRUE(pane->placementButton(FilmstripPlacement::leading)->isChecked());
  EXPECT_FALSE(pane->placementButton(FilmstripPlacement::bottom)->isChecked());
  EXPECT_FALSE(pane->placementButton(FilmstripPlacement::leading)->icon().isNull());
  EXPECT_FALSE(pane->columnsButton()->icon().isNull());
  EXPECT_EQ(pane->columnsButton()->accessibleDescription(), "2");
  EXPECT_TRUE(pane->columnsButton()->isVisible());
  EXPECT_TRUE(pane->filterList()->isVisible());
  EXPECT_TRUE(pane->sortButton()->isVisible());
  screenshot("filmstrip-chrome-leading");
  pane->columnsButton()->click();
  EXPECT_EQ(defaults.get(ShootingWorkspaceSettings::filmstripColumns), 1);
  EXPECT_EQ(pane->columnsButton()->accessibleDescription(), "1");
  // The selected placement writes nothing; the other one writes its raw value.
  defaults.remove(placementKey.name);
  pane->placementButton(FilmstripPlacement::leading)->click();
  EXPECT_FALSE(defaults.contains(placementKey.name));
  pane->placementButton(FilmstripPlacement::bottom)->click();
  EXPECT_EQ(defaults.get(placementKey), "bottom");
  // At the bottom without grouping the second row goes; browsing by group hides the filter list.
  place(FilmstripPlacement::bottom, 2);
  pane->refreshChrome();
  EXPECT_FALSE(pane->columnsButton()->isVisible());
  EXPECT_FALSE(pane->groupingButton()->isVisible());
  EXPECT_FALSE(pane->columnsButton()->parentWidget()->isVisible());
  groupByAttribute();
  pane->refreshChrome();
  EXPECT_TRUE(pane->groupingButton()->isVisible());
  EXPECT_FALSE(pane->columnsButton()->isVisible());
  EXPECT_FALSE(pane->filterList()->isVisible());
  // A view that is not interactive offers no sort menu.
  inputs.interactive = false;
  pane->refreshChrome();
  EXPECT_FALSE(pane->sortButton()->isVisible());
  // One column or less reads as one.
  place(FilmstripPlacement::leading, 0);
  pane->refreshChrome();
  EXPECT_EQ(pane->columnsButton()->accessibleDescription(), "1");
}

}  // namespace
}  // namespace kelmora
