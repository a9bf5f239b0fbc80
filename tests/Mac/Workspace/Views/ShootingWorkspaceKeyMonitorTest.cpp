// Guards against workspace keys that act where they must not (typing in a text field, an open menu or
// dialog, another window, a workspace that is not interactive, chords meant for menus), that act twice
// as a passed key travels up the widgets, that read the layout's letter where the key's position is
// meant (the pick key of a German keyboard), that trash without asking, and marks that never reach the
// review-flag store.

#include "Mac/Workspace/Views/ShootingWorkspaceKeyMonitor.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "tests/Mac/Workspace/Views/StandInLiveViewContext.hpp"
#include "tests/Support/Workspace/ShootingWorkspaceFixture.hpp"

namespace kelmora {
namespace {

using Indices = std::set<int>;

// XKB keycodes (evdev + 8) of the keys the cases press.
constexpr quint32 kA = 38, kZ = 52, kX = 53, kP = 33, kF = 41, kReturn = 36, kEscape = 9, kSpace = 65,
                  kBackSpace = 22, kDelete = 119, kLeft = 113, kRight = 114, kDown = 116, kUp = 111;

// A widget that records the keys that reach it.
class KeyTarget : public QWidget {
 public:
  using QWidget::QWidget;
  // press() compares this count before and after sending, which is how a test learns whether the
  // monitor let the key through.
  int received = 0;

 protected:
  // Accepting ends the key's way here. An ignored key would go on to the parent, and `view` is a
  // KeyTarget too, so it would be counted there as well.
  void keyPressEvent(QKeyEvent* event) override {
    ++received;
    event->accept();
  }
};

// A shooting of four photos in a real library, opened in the assembled workspace, with a workspace
// view stand-in in a shown window, a context whose commands log what they are asked, and the monitor.
class ShootingWorkspaceKeyMonitorTest : public ::testing::Test {
 protected:
  // Must stay above the three references below, which are bound to its members.
  test::OpenedShootingFixture shooting;
  std::shared_ptr<ShootingPhotoFlags>& flags = shooting.flags;
  std::shared_ptr<UndoManager>& undo = shooting.undo;
  std::vector<std::string>& visible = shooting.visible;

  // The context hands out this very object by reference, so a change a test makes to it holds for
  // the next key without building the monitor again.
  ShootingLiveViewInputs inputs;
  kelmora::test::StandInLiveViewContext context;
  // The commands write here instead of acting, so a test can check both which ones ran and in what
  // order.
  std::vector<std::string> log;
  bool cropOpen = false;
  bool cropDirty = false;
  std::optional<int> rowDelta;  // what the filmstrip answers; none: no laid-out strip

  // Owns `view` and, through it, `target` as Qt children; the two raw pointers below are valid
  // until the window is reset.
  std::unique_ptr<QWidget> window;
  KeyTarget* view = nullptr;
  KeyTarget* target = nullptr;
  std::unique_ptr<QObject> monitor;

  void SetUp() override {
    ASSERT_EQ(visible.size(), 4u);
    select({1});

    inputs.workspace = shooting.assembly.get();
    context.shownWorkspace = shooting.assembly.get();
    // The return type is spelled out because a lambda without it would return a copy, and the
    // reference handed on would then point to a dead temporary.
    context.shownInputs = [this]() -> const ShootingLiveViewInputs& { return inputs; };
    context.requestTrash = [this](const std::set<std::string>& ids) {
      log.push_back("trash " + std::to_string(ids.size()));
    };
    context.toggleZoom = [this] { log.push_back("zoom"); };
    // The step for Up and Down when the strip gives no row delta: from photo 1, Down goes to 1 + 2
    // = 3.
    context.filmstripEffectiveColumns = [] { return 2; };
    context.revealSelection = [this] { log.push_back("reveal"); };
    // Ignores the number of rows asked for and answers what the case has set, so a case decides
    // alone where Up and Down lead.
    context.filmstripRowDelta = [this](int) { return rowDelta; };
    context.cropEditing = [this] { return cropOpen; };
    context.cropDraftIsDirty = [this] { return cropDirty; };
    context.applyCrop = [this] { log.push_back("apply crop"); };
    context.cancelCrop = [this] { log.push_back("cancel crop"); };

    window = std::make_unique<QWidget>();
    view = new KeyTarget(window.get());
    target = new KeyTarget(view);
    window->resize(400, 300);
    // The monitor is installed only while the view is shown, so without this the keys of the tests
    // would pass unseen.
    window->show();
    monitor = makeShootingWorkspaceKeyMonitor(context, view);
  }

  // The monitor goes first, while the view it was made for still exists.
  void TearDown() override {
    monitor.reset();
    window.reset();
  }

  ImageCaptureBackgroundShootingService& model() { return shooting.model(); }
  const ShootingWorkspaceTopics& topics() { return shooting.topics(); }

  // Selects exactly the given photos. The smallest index replaces the old selection and the others
  // are toggled on, so the first is skipped in the loop; toggling it again would remove it. For
  // {0, 2}: select only 0, then toggle 2.
  void select(const Indices& indices) {
    if (indices.empty()) {
      topics().selection()->clearPhotoSelection();
      return;
    }
    topics().selection()->selectOnlyPhoto(visible[*indices.begin()],
                                          FilmstripSelectionOrigin::keyboardNavigation);
    for (int i : indices)
      if (i != *indices.begin())
        topics().selection()->togglePhotoSelection(visible[i], FilmstripSelectionOrigin::keyboardNavigation);
  }
  // Turns the selected IDs back into positions in `visible`, so that the cases can be written with
  // small numbers. An ID that is not in `visible` is left out.
  Indices selection() {
    Indices out;
    const auto ids = model().selection().selectedPhotoIDs.value();
    for (int i = 0; i < static_cast<int>(visible.size()); ++i)
      if (ids.contains(visible[i])) out.insert(i);
    return out;
  }

  // Presses a key at `receiver`; true when the monitor consumed it (the receiver never saw it).
  static bool press(KeyTarget* receiver, int key, quint32 scanCode, Qt::KeyboardModifiers modifiers = {},
                    const QString& text = {}) {
    // The scan code carries the key's position and `key` the layout's letter, and the cases set
    // them apart on purpose. The two zeros are the native virtual key and the native modifiers.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
    const int before = receiver->received;
    // sendEvent delivers before it returns, event filters included, so the count can be compared
    // at once.
    QApplication::sendEvent(receiver, &event);
    return receiver->received == before;
  }
};

// One key press: the key, the state before it, and what must follow. `consumed` is judged apart
// from the effects, since a key can be used up without doing anything, such as Delete with nothing
// selected. An empty `rowDelta` means that the strip gives no answer.
struct KeyCase {
  const char* name;
  int key;
  quint32 scanCode;
  Qt::KeyboardModifiers modifiers;
  const char* text;
  Indices selectedBefore;
  bool cropOpen, cropDirty;
  std::optional<int> rowDelta;
  bool consumed;
  std::vector<std::string> log;
  Indices selectedAfter;
  // The mark of photo 1 afterwards.
  bool picked, rejected;
};

const Qt::KeyboardModifiers None{};
// The table below copies this set while it is initialised, so it has to stay above it: objects in
// one file are initialised from top to bottom.
const Indices One{1};

// Rows named Command use Qt::ControlModifier, and those named Control use Qt::MetaModifier. The
// review keys go by position: Key_Y at scan code 52 picks, while Key_Z at 29 passes. Arrows also
// work with scan code 0, by their key. For Down from photo 1, no delta gives 1 + 2 columns = 3, a
// delta of 1 gives 2, and a delta of 0 stays at 1 but is still consumed. Shift keeps the old photo
// and reveals: a delta of -1 gives {0, 1}.
const KeyCase kKeyCases[] = {
    {"CommandASelectsAll",
     Qt::Key_A,
     kA,
     Qt::ControlModifier,
     "\x01",
     One,
     false,
     false,
     {},
     true,
     {},
     {0, 1, 2, 3},
     false,
     false},
    {"CommandShiftAPasses",
     Qt::Key_A,
     kA,
     Qt::ControlModifier | Qt::ShiftModifier,
     "\x01",
     One,
     false,
     false,
     {},
     false,
     {},
     One,
     false,
     false},
    {"ControlAPasses",
     Qt::Key_A,
     kA,
     Qt::MetaModifier,
     "a",
     One,
     false,
     false,
     {},
     false,
     {},
     One,
     false,
     false},
    {"OptionAPasses",
     Qt::Key_A,
     kA,
     Qt::AltModifier,
     "a",
     One,
     false,
     false,
     {},
     false,
     {},
     One,
     false,
     false},
    {"PlainAPasses", Qt::Key_A, kA, None, "a", One, false, false, {}, false, {}, One, false, false},
    {"CommandRightPasses",
     Qt::Key_Right,
     kRight,
     Qt::ControlModifier,
     "",
     One,
     false,
     false,
     {},
     false,
     {},
     One,
     false,
     false},
    {"RightMovesByOne", Qt::Key_Right, kRight, None, "", One, false, false, {}, true, {}, {2}, false, false},
    {"LeftMovesBack", Qt::Key_Left, kLeft, None, "", One, false, false, {}, true, {}, {0}, false, false},
    {"ShiftRightExtendsAndReveals",
     Qt::Key_Right,
     kRight,
     Qt::ShiftModifier,
     "",
     One,
     false,
     false,
     {},
     true,
     {"reveal"},
     {1, 2},
     false,
     false},
    {"DownWithoutStripStepsByColumns",
     Qt::Key_Down,
     kDown,
     None,
     "",
     One,
     false,
     false,
     {},
     true,
     {},
     {3},
     false,
     false},
    {"DownFollowsTheStripsRow",
     Qt::Key_Down,
     kDown,
     None,
     "",
     One,
     false,
     false,
     1,
     true,
     {},
     {2},
     false,
     false},
    {"DownAtTheLastRowStays",
     Qt::Key_Down,
     kDown,
     None,
     "",
     One,
     false,
     false,
     0,
     true,
     {},
     One,
     false,
     false},
    {"ShiftUpExtendsByTheRow",
     Qt::Key_Up,
     kUp,
     Qt::ShiftModifier,
     "",
     One,
     false,
     false,
     -1,
     true,
     {"reveal"},
     {0, 1},
     false,
     false},
    {"ArrowWithoutScanCodeByItsKey",
     Qt::Key_Right,
     0,
     None,
     "",
     One,
     false,
     false,
     {},
     true,
     {},
     {2},
     false,
     false},
    {"SpaceTogglesZoom",
     Qt::Key_Space,
     kSpace,
     None,
     " ",
     One,
     false,
     false,
     {},
     true,
     {"zoom"},
     One,
     false,
     false},
    {"ShiftSpaceTogglesZoom",
     Qt::Key_Space,
     kSpace,
     Qt::ShiftModifier,
     " ",
     One,
     false,
     false,
     {},
     true,
     {"zoom"},
     One,
     false,
     false},
    {"DeleteOnlyAsks",
     Qt::Key_Delete,
     kDelete,
     None,
     "\x7f",
     One,
     false,
     false,
     {},
     true,
     {"trash 1"},
     One,
     false,
     false},
    {"BackspaceAsksForTheSelection",
     Qt::Key_Backspace,
     kBackSpace,
     None,
     "\b",
     {1, 2},
     false,
     false,
     {},
     true,
     {"trash 2"},
     {1, 2},
     false,
     false},
    {"DeleteWithNothingSelectedIsUsedUp",
     Qt::Key_Delete,
     kDelete,
     None,
     "\x7f",
     {},
     false,
     false,
     {},
     true,
     {},
     {},
     false,
     false},
    {"ZPositionPicksOnAGermanLayout",
     Qt::Key_Y,
     kZ,
     None,
     "y",
     One,
     false,
     false,
     {},
     true,
     {},
     One,
     true,
     false},
    // A reject without advance hides the photo from the strip but keeps it selected, so the next arrow
    // reaches the photo after it.
    {"XPositionRejects", Qt::Key_X, kX, None, "x", One, false, false, {}, true, {}, One, false, true},
    {"PPicks", Qt::Key_P, kP, None, "p", One, false, false, {}, true, {}, One, true, false},
    {"ShiftPPicks", Qt::Key_P, kP, Qt::ShiftModifier, "P", One, false, false, {}, true, {}, One, true, false},
    {"FPicks", Qt::Key_F, kF, None, "f", One, false, false, {}, true, {}, One, true, false},
    {"PWithNothingSelectedPasses",
     Qt::Key_P,
     kP,
     None,
     "p",
     {},
     false,
     false,
     {},
     false,
     {},
     {},
     false,
     false},
    // A layout's Z elsewhere is only a letter: no review key.
    {"ZLetterAwayFromItsPositionPasses",
     Qt::Key_Z,
     29,
     None,
     "z",
     One,
     false,
     false,
     {},
     false,
     {},
     One,
     false,
     false},
    {"ReturnAppliesAChangedCrop",
     Qt::Key_Return,
     kReturn,
     None,
     "\r",
     One,
     true,
     true,
     {},
     true,
     {"apply crop"},
     One,
     false,
     false},
    {"ReturnWithAnUnchangedCropPasses",
     Qt::Key_Return,
     kReturn,
     None,
     "\r",
     One,
     true,
     false,
     {},
     false,
     {},
     One,
     false,
     false},
    {"EscapeDiscardsTheCrop",
     Qt::Key_Escape,
     kEscape,
     None,
     "\x1b",
     One,
     true,
     false,
     {},
     true,
     {"cancel crop"},
     One,
     false,
     false},
    {"EscapeWithoutCropPasses",
     Qt::Key_Escape,
     kEscape,
     None,
     "\x1b",
     One,
     false,
     false,
     {},
     false,
     {},
     One,
     false,
     false},
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ShootingWorkspaceKeyTableTest : public ShootingWorkspaceKeyMonitorTest,
                                      public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ShootingWorkspaceKeyTableTest, KeyActsAsTheTableSays) {
  const KeyCase& c = GetParam();
  select(c.selectedBefore);
  // These can be set after SetUp because the context's slots read the members when they are
  // called.
  cropOpen = c.cropOpen;
  cropDirty = c.cropDirty;
  rowDelta = c.rowDelta;
  // Latin-1 maps each byte to the character of the same number, so control characters such as \x7f
  // reach the event unchanged.
  EXPECT_EQ(press(target, c.key, c.scanCode, c.modifiers, QString::fromLatin1(c.text)), c.consumed);
  // Compares the whole log, so a command that runs when it should not fails the case just as a
  // missing one does.
  EXPECT_EQ(log, c.log);
  EXPECT_EQ(selection(), c.selectedAfter);
  // Read from the flag store itself and for photo 1 whatever is selected, so rows without a mark
  // also prove that none was set.
  EXPECT_EQ(flags->record(visible[1]).pick, c.picked);
  EXPECT_EQ(flags->record(visible[1]).reject, c.rejected);
}

// The case names become test names, so they have to be unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(Keys, ShootingWorkspaceKeyTableTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses two photos that are not neighbours, so that marking only the first, or the range between
// them, would show.
TEST_F(ShootingWorkspaceKeyMonitorTest, MarksReachTheStoreForTheWholeSelectionAndUndo) {
  select({0, 2});
  EXPECT_TRUE(press(target, Qt::Key_P, kP, None, "p"));
  EXPECT_TRUE(flags->record(visible[0]).pick);
  EXPECT_TRUE(flags->record(visible[2]).pick);
  EXPECT_FALSE(flags->record(visible[1]).pick);
  // Pressed without selecting again: picking must have left the photos selected for this to reach
  // them.
  EXPECT_TRUE(press(target, Qt::Key_X, kX, None, "x"));
  EXPECT_TRUE(flags->record(visible[0]).reject);
  EXPECT_FALSE(flags->record(visible[0]).pick);  // one mark at a time
  // One undo has to bring back the pick and take away the reject, so replacing a mark counts as a
  // single step.
  undo->undo();
  EXPECT_TRUE(flags->record(visible[0]).pick);
  EXPECT_FALSE(flags->record(visible[0]).reject);
}

// Each block puts one obstacle in the way, sends a key that would otherwise act, and removes the
// obstacle again so that it cannot hide a failure in the next block. The end of the test shows
// that the same key works once nothing is in the way.
TEST_F(ShootingWorkspaceKeyMonitorTest, KeysPassWhileSomethingElseHasThem) {
  // Checks the effects and not only whether the key passed, since a key could act and still be
  // handed on.
  auto unchanged = [&](const char* what) {
    EXPECT_EQ(selection(), One) << what;
    EXPECT_TRUE(log.empty()) << what;
  };
  {
    // A child of the view, so the key does arrive inside the monitored workspace and only the text
    // field is a reason to leave it alone. It is sent by hand because press() needs a KeyTarget to
    // count with.
    auto* field = new QLineEdit(view);
    field->show();
    field->setFocus();
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Right, None, kRight, 0, 0, {});
    QApplication::sendEvent(field, &event);
    unchanged("text field");
    delete field;
  }
  {
    QMenu menu;
    menu.addAction("Item");
    // popup() returns at once, where exec() would wait for the menu to close. The assertion after
    // it makes sure that the menu really is open, as the block would prove nothing otherwise.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QApplication::activePopupWidget());
    EXPECT_FALSE(press(target, Qt::Key_Space, kSpace, None, " "));
    unchanged("open menu");
    menu.close();
  }
  {
    QDialog sheet(window.get());
    // Window-modal and opened with show(), so the test runs on while the dialog counts as the
    // active modal widget.
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    ASSERT_TRUE(QApplication::activeModalWidget());
    EXPECT_FALSE(press(target, Qt::Key_Delete, kDelete, None, "\x7f"));
    unchanged("sheet");
    sheet.close();
  }
  {
    // A top-level widget of its own, so the key's receiver does not lie under the monitored view's
    // window.
    QWidget other;
    auto* otherTarget = new KeyTarget(&other);
    other.show();
    EXPECT_FALSE(press(otherTarget, Qt::Key_Right, kRight));
    unchanged("other window");
  }
  inputs.interactive = false;
  EXPECT_FALSE(press(target, Qt::Key_Right, kRight));
  unchanged("not interactive");
  // The counterpart to all blocks above: Right now moves from photo 1 to 2, so the keys passed
  // because of the obstacles and not because the monitor was dead.
  inputs.interactive = true;
  EXPECT_TRUE(press(target, Qt::Key_Right, kRight));
  EXPECT_EQ(selection(), Indices{2});
}

// Space and Delete never reach a focused button or list, even while the view offers no zoom or trash.
TEST_F(ShootingWorkspaceKeyMonitorTest, SpaceAndDeleteAreKeptEvenWithoutTheirCommands) {
  // SetUp fills no other slot of the view's commands or of the viewer, so with these two cleared
  // the context returns null for both. The monitor has to cope with the missing parts and still
  // use up the keys.
  context.toggleZoom = nullptr;
  context.requestTrash = nullptr;
  select({1});
  EXPECT_TRUE(press(target, Qt::Key_Space, kSpace, None, " "));
  EXPECT_TRUE(press(target, Qt::Key_Delete, kDelete, None, "\x7f"));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(selection(), Indices{1});
}

// With the viewer offering its navigation, arrows move the viewer (in compare mode its focused pane),
// not the selection; Shift still extends the selection.
TEST_F(ShootingWorkspaceKeyMonitorTest, ArrowsGoThroughTheViewersNavigationWhenItOffersOne) {
  context.navigateViewer = [this](int step) { log.push_back("navigate " + std::to_string(step)); };
  select({1});
  EXPECT_TRUE(press(target, Qt::Key_Right, kRight));
  EXPECT_TRUE(press(target, Qt::Key_Left, kLeft));
  // Down passes on the strip's delta as the step: a delta of 3 becomes "navigate 3".
  rowDelta = 3;
  EXPECT_TRUE(press(target, Qt::Key_Down, kDown));
  EXPECT_EQ(log, (std::vector<std::string>{"navigate 1", "navigate -1", "navigate 3"}));
  EXPECT_EQ(selection(), Indices{1});
  // Cleared so that the next comparison shows the Shift press alone: it must reveal and must not
  // navigate.
  log.clear();
  EXPECT_TRUE(press(target, Qt::Key_Right, kRight, Qt::ShiftModifier));
  EXPECT_EQ(log, (std::vector<std::string>{"reveal"}));
  EXPECT_EQ(selection(), (Indices{1, 2}));
}

TEST_F(ShootingWorkspaceKeyMonitorTest, MonitorLivesExactlyWhileTheViewIsShown) {
  // The factory returns a plain QObject. The cast is unchecked, so it holds only while the factory
  // makes this type.
  auto* keys = static_cast<ShootingWorkspaceKeyMonitor*>(monitor.get());
  EXPECT_TRUE(keys->installed());
  window->hide();
  EXPECT_FALSE(keys->installed());
  window->show();
  EXPECT_TRUE(keys->installed());
  // With the monitor gone the key must reach the target, which shows that its destruction also
  // ends the filtering.
  monitor.reset();
  EXPECT_FALSE(press(target, Qt::Key_Right, kRight));
  EXPECT_EQ(selection(), One);
}

TEST_F(ShootingWorkspaceKeyMonitorTest, APassedKeyIsJudgedOnceAsItTravelsUp) {
  int asked = 0;
  // A second monitor on the same view, whose handler counts its calls and answers false, so that
  // the key passes and goes on travelling. Being local, it is gone before TearDown deletes the
  // view.
  ShootingWorkspaceKeyMonitor counting(
      view, [] { return true; },
      [&](const QKeyEvent&) {
        ++asked;
        return false;
      });
  // A child that ignores keys hands them on to its parents.
  auto* ignoring = new QWidget(target);
  // A plain QWidget ignores key presses, so Qt offers the same event to `target` next. That is two
  // deliveries of one key, yet the handler may be asked only once.
  ignoring->show();
  // A plain A means nothing to the fixture's own monitor either, so that one does not take the key
  // before it has travelled.
  QKeyEvent event(QEvent::KeyPress, Qt::Key_A, None, kA, 0, 0, "a");
  QApplication::sendEvent(ignoring, &event);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(target->received, 1);
}

}  // namespace
}  // namespace kelmora
