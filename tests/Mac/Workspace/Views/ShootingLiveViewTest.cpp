// Guards against a workspace view whose split handles resize past their limits or write the settings on
// every move, whose filmstrip does not follow the placement setting, whose trash confirmation names the
// wrong photo or loses a failure, whose permanent deletion hides its error, and whose status line does
// not fall back to two lines in a narrow window (the white-balance menu moving below the text), whose
// capture-group sheet cannot be reached, and whose other-application chooser never opens.
#include "Mac/Workspace/Views/ShootingLiveView.hpp"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cerrno>

#include "Mac/Foundation/L.hpp"
#include "Mac/LivePanel/Views/ShootingWhiteBalanceProgressBar.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Mac/Workspace/Views/ShootingGroupMenu.hpp"
#include "Mac/Workspace/Views/ShootingSplitHandle.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHeader.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHost.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHostSettings.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/Workspace/FakeApplications.hpp"
#include "tests/Support/Workspace/NoteTransferProgress.hpp"

namespace kelmora {
namespace {

namespace Settings = ShootingWorkspaceSettings;

// A shown workspace window over the fixture's shooting, with short ways to its view, model and
// alerts. The host works on pointers into the adapter that the base holds, so it is made after the
// base is set up and destroyed before it.
struct ViewOverShooting : test::WorkspaceShootingFixture {
  std::unique_ptr<ShootingWorkspaceHost> host;

  // With open set to false no shooting is opened, and the test shows a session of its own through
  // model().
  explicit ViewOverShooting(bool open = true) {
    if (open) {
      // EXPECT and not ASSERT, because a fatal assertion returns from its function in a way that
      // does not compile in a constructor.
      EXPECT_TRUE(this->open());
    }
    host = std::make_unique<ShootingWorkspaceHost>(ShootingWorkspaceHost::makeInputs(sources()), defaults,
                                                   nullptr, test::plainLiveViewParts());
    host->resize(1100, 700);
    host->show();
    // Brings the header up to date at once, so that a test can read it right after construction.
    view().refreshNow();
  }
  ~ViewOverShooting() { host.reset(); }

  ShootingWorkspaceHost::Sources sources() {
    // The null in fourth place is the session index: these tests run without session records.
    return {adapter->workspaceAssembly(), &adapter->service(), &adapter->live(), nullptr, {}};
  }
  ShootingLiveView& view() { return *host->view(); }
  ImageCaptureBackgroundShootingService& model() { return *adapter->workspaceModel(); }
  const ShootingWorkspaceTopics& topics() { return adapter->workspaceAssembly()->topics(); }
  // The name the file has on disk, which is the one the file faults must be given; it differs from
  // the name the phone sent. An unknown ID gives an empty string.
  std::string fileName(const std::string& id) {
    for (const auto& item : model().selection().filmstripItems.value()) {
      if (item.id == id) return std::filesystem::path(item.path).filename().string();
    }
    return {};
  }
  // Null when nothing is presented under the name and also when it is not a message box, so a null
  // result serves as the check that no alert is up.
  QMessageBox* alert(const std::string& name) { return qobject_cast<QMessageBox*>(view().presented(name)); }
  // Finds the button by its object name, not by its translated label. A failed ASSERT leaves only
  // this function and the calling test goes on. Events are processed after the click so that an
  // alert that follows from it is up when the caller looks.
  void press(QMessageBox* box, const std::string& button) {
    ASSERT_NE(box, nullptr);
    auto* target = box->findChild<QAbstractButton*>(QString::fromStdString(button));
    ASSERT_NE(target, nullptr) << button;
    target->click();
    QCoreApplication::processEvents();
  }
};

// One drag of one handle from the default sizes. An empty stored value means that the setting must
// not exist afterwards, which is stricter than holding the default.
struct SplitCase {
  const char* name;
  std::string placement;
  int handle;  // 0 leading strip, 1 bottom strip, 2 inspector
  // In pixels, with y growing downwards. The inspector grows to the left and the bottom strip
  // upwards, so negative travel makes them larger.
  QPointF travel;
  std::optional<double> stored;
  int writes;
};

TEST(ShootingLiveView, SplitDragsFollowThePointerWithinLimitsAndWriteTheSettingOncePerDrag) {
  ViewOverShooting f;
  // In the same order as the handles array below, since SplitCase::handle indexes both.
  const DefaultsKey<double>* keys[] = {&Settings::filmstripWidthLeading, &Settings::filmstripHeightBottom,
                                       &Settings::inspectorWidth};
  // The defaults are 280 for the inspector, 148 for the bottom strip and 260 for the leading one.
  // So 280 + 50 = 330; 280 - 200 = 80 is raised to 220; 148 + 100 = 248; 148 - 100 = 48 is raised
  // to 96; and 260 + 200 = 460 is lowered to 360.
  const SplitCase cases[] = {
      {"inspector 50 left", "leading", 2, {-50, 0}, 330, 1},
      {"inspector 200 right", "leading", 2, {200, 0}, 220, 1},
      {"bottom strip 100 up", "bottom", 1, {0, -100}, 248, 1},
      {"bottom strip 100 down", "bottom", 1, {0, 100}, 96, 1},
      {"leading strip 200 right", "leading", 0, {200, 0}, 360, 1},
      {"a press moving half a pixel", "leading", 0, {0.5, 0}, std::nullopt, 0},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    f.defaults->setString(Settings::filmstripPlacement.name, c.placement);
    // Each case starts from the default sizes; a width left by the case before would shift every
    // expected number.
    for (const auto* key : keys) f.defaults->remove(key->name);
    // The handles for the strip are shown and hidden by placement, so the view has to have taken
    // the new one before a handle is pressed.
    ASSERT_TRUE(test::settle([&] { return f.view().placement() == filmstripPlacementFromRaw(c.placement); }));
    ShootingSplitHandle* handles[] = {f.view().leadingHandle(), f.view().bottomHandle(),
                                      f.view().inspectorHandle()};
    ShootingSplitHandle& handle = *handles[c.handle];
    ASSERT_TRUE(handle.isVisible());
    int writes = 0;
    // Registered after the settings were reset, so that only writes made by the drag are counted.
    auto observed = f.defaults->observe(std::string(keys[c.handle]->name), [&](auto) { ++writes; });
    // Halfway the live size follows the pointer and nothing is stored yet.
    const QPointF half = c.travel / 2;
    const QPointF local(handle.width() / 2.0, handle.height() / 2.0);
    // Worked out once, before the press: the handle itself moves as the pane changes size, so the
    // global positions of all events are counted from where it stood at the start.
    const QPointF origin = QPointF(handle.mapToGlobal(QPoint(0, 0))) + local;
    QMouseEvent press(QEvent::MouseButtonPress, local, local, origin, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers before it returns, so each step can be checked on the next line without
    // running the event loop.
    QApplication::sendEvent(&handle, &press);
    QMouseEvent move(QEvent::MouseMove, local + half, local + half, origin + half, Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&handle, &move);
    EXPECT_EQ(writes, 0);
    QMouseEvent moveAll(QEvent::MouseMove, local + c.travel, local + c.travel, origin + c.travel,
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&handle, &moveAll);
    // The last argument is the state after the event, in which the left button is no longer down.
    QMouseEvent release(QEvent::MouseButtonRelease, local + c.travel, local + c.travel, origin + c.travel,
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&handle, &release);
    // Two moves and a release make one write, and the half-pixel press makes none.
    EXPECT_EQ(writes, c.writes);
    EXPECT_FALSE(f.view().liveLeadingWidth() || f.view().liveBottomHeight() || f.view().liveInspectorWidth())
        << "the live size is gone once the drag ends";
    if (c.stored) {
      EXPECT_EQ(f.defaults->doubleValue(keys[c.handle]->name), c.stored);
    } else {
      // Asks for the key itself, because a stored copy of the default width would be a write as
      // well.
      EXPECT_FALSE(f.defaults->contains(keys[c.handle]->name));
    }
  }
}

TEST(ShootingLiveView, TheStripFollowsThePlacementAndStoredSizesAreShownClamped) {
  ViewOverShooting f;
  // Fresh settings: leading strip 260 wide, inspector 280.
  EXPECT_EQ(f.view().placement(), FilmstripPlacement::leading);
  EXPECT_EQ(f.view().filmstrip()->width(), 260);
  EXPECT_EQ(f.view().inspector()->width(), 280);
  EXPECT_TRUE(f.view().leadingHandle()->isVisible());
  EXPECT_FALSE(f.view().bottomHandle()->isVisible());
  auto& viewer = *f.adapter->workspaceAssembly()->viewer();
  // Waits for the large preview, so that the screenshot shows the photo and not an empty viewer.
  EXPECT_TRUE(test::settle([&] { return viewer.largePreview.value().has_value(); }));
  test::saveScreenshot(*f.host, "workspace-leading-strip");

  // Kept to show that the change of placement asks the strip to scroll again; only a rise is
  // expected, not a certain number of steps.
  const int token = f.view().filmstripScrollToken();
  f.defaults->setString(Settings::filmstripPlacement.name, "bottom");
  // Above the largest width the inspector is shown at. The limit applies to what is shown and must
  // not be written back over the user's value.
  f.defaults->set(Settings::inspectorWidth, 500);
  ASSERT_TRUE(test::settle([&] { return f.view().placement() == FilmstripPlacement::bottom; }));
  QCoreApplication::processEvents();
  EXPECT_GT(f.view().filmstripScrollToken(), token);
  EXPECT_FALSE(f.view().leadingHandle()->isVisible());
  EXPECT_TRUE(f.view().bottomHandle()->isVisible());
  // No height was stored, so the bottom strip has its default.
  EXPECT_EQ(f.view().filmstrip()->height(), 148);
  EXPECT_EQ(f.view().filmstrip()->width(), f.view().viewer()->width()) << "the row spans the centre column";
  EXPECT_EQ(f.view().inspector()->width(), 420) << "a stored 500 is shown as 420";
  EXPECT_EQ(f.defaults->doubleValue(Settings::inspectorWidth.name), 500) << "and stays stored";
  test::saveScreenshot(*f.host, "workspace-bottom-strip");

  // Differs from the valid word only in its capital letter. An unknown word falls back to the
  // leading strip and does not keep the placement shown before.
  f.defaults->setString(Settings::filmstripPlacement.name, "Bottom");
  ASSERT_TRUE(test::settle([&] { return f.view().placement() == FilmstripPlacement::leading; }))
      << "only the exact word puts the strip at the bottom";
}

TEST(ShootingLiveView, TrashConfirmationNamesThePhotoAndReportsWhatFailed) {
  ViewOverShooting f;
  const std::string jpeg = f.photoIDs[0];
  // Without photos there must be no alert, not one with an empty name in it.
  f.view().requestTrash({});
  EXPECT_FALSE(f.view().confirmTrash()) << "an empty request asks nothing";

  // The same photo twice counts once. Otherwise the title would speak of two photos and the file
  // name would be missing from the message.
  f.view().requestTrash({jpeg, jpeg});
  EXPECT_EQ(f.view().pendingTrashIDs(), std::vector<std::string>{jpeg});
  QMessageBox* box = f.alert("trashAlert");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->text().toStdString(), L::text("shooting.mac.trash.title"));
  // The name the phone sent, never the store's internal one the file has on disk.
  ASSERT_NE(f.fileName(jpeg), "IMG_0001.jpg");
  EXPECT_EQ(box->informativeText().toStdString(), "IMG_0001.jpg");
  // Qt makes this label itself and QMessageBox has no accessor for it, so it is looked up by the
  // object name Qt gives it.
  auto* message = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->textFormat(), Qt::PlainText) << "the phone's name for the photo is shown as markup";
  test::saveScreenshot(*box, "workspace-trash-confirmation");
  f.press(box, "confirmTrash");
  EXPECT_FALSE(f.view().confirmTrash());
  EXPECT_EQ(f.view().operationSummary(), std::nullopt) << "one photo trashed says nothing more";
  EXPECT_EQ(f.alert("operationSummaryAlert"), nullptr);

  // Two asked, one refused: a counted title, no message, and a two-line summary.
  const std::string heic = f.photoIDs[1], video = f.photoIDs[2];
  // Trashing renames the file, so refusing the rename of this one name fails the HEIC and lets the
  // video through. The fault lasts to the end of the test.
  test::ScopedFileFault refused({FileOperation::rename, EACCES, f.fileName(heic)});
  f.view().requestTrash({heic, video});
  box = f.alert("trashAlert");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text().toStdString(), L::shootingTrashTitle(2));
  // With two photos there is no single name to show; the count in the title takes its place.
  EXPECT_EQ(box->informativeText().toStdString(), "");
  f.press(box, "confirmTrash");
  EXPECT_EQ(f.view().operationSummary(),
            L::shootingPhotosTrashed(1) + "\n" + L::shootingPhotosTrashFailed(1));
  QMessageBox* summary = f.alert("operationSummaryAlert");
  ASSERT_NE(summary, nullptr);
  f.press(summary, "ok");
  // Closing the alert also clears the summary in the view, so the same failure is not reported
  // twice.
  EXPECT_EQ(f.view().operationSummary(), std::nullopt);
}

TEST(ShootingLiveView, ARefusedTrashOfTheSelectedPhotoOffersPermanentDeletionWhoseFailureIsShown) {
  ViewOverShooting f;
  const std::string heic = f.photoIDs[1];
  // A single selected photo that cannot be trashed leads to the offer of permanent deletion, where
  // the request for two photos in the test above ended in a summary.
  f.topics().selection()->selectOnlyPhoto(heic, FilmstripSelectionOrigin::thumbnailClick);
  const std::string name = f.fileName(heic);
  test::ScopedFileFault noTrash({FileOperation::rename, EACCES, name});
  f.view().requestTrash({heic});
  f.press(f.alert("trashAlert"), "confirmTrash");
  EXPECT_TRUE(f.view().confirmPermanent());
  EXPECT_EQ(f.view().operationSummary(), std::nullopt)
      << "no summary: the permanent deletion is offered instead";

  {
    // Refuses the deletion too, only around the click: the rename fault above made the trash fail,
    // and this one makes the last resort fail.
    test::ScopedFileFault noDelete({FileOperation::unlink, EACCES, name});
    f.press(f.alert("permanentAlert"), "confirmPermanent");
  }
  EXPECT_EQ(f.view().operationSummary(), L::text("shooting.mac.delete.permanent.failed"));
  EXPECT_NE(f.alert("operationSummaryAlert"), nullptr);
  // Compares the whole list, so the photo must still be there and in its old place.
  EXPECT_EQ(f.model().filters().visiblePhotoIDs(), f.photoIDs) << "the photo stays";
}

TEST(ShootingLiveView, TheStatusLineTakesTwoLinesWhenTheWindowIsNarrow) {
  // No shooting is opened: the header is fed a session and progress numbers made by hand, so its
  // text is known word for word.
  ViewOverShooting f(false);
  ShootingSessionWire session;
  session.sessionID = UUID::random();
  session.startedAt = Date::now();
  // Long enough to need a second line at 500 pixels but not at 1100. The blanks at both ends must
  // be missing from the shown text.
  session.sourceDisplayName = "  Anna Lindqvist's iPhone 15 Pro Max, second camera of studio B  ";
  session.destinationID = "/home/anna/Pictures/Wedding Kim and Alex";
  session.state = ShootingSessionState::active;
  f.model().showSession(session);
  test::noteTransferProgress(f.model(), [](auto& p) {
    p.received = 42;
    p.failed = 2;
  });
  f.view().refreshNow();
  ShootingWorkspaceHeader* header = f.view().header();
  ASSERT_TRUE(header->isVisible());
  EXPECT_FALSE(header->statusOnTwoLines());
  auto* status = header->findChild<QLabel*>("workspaceStatus");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text().toStdString(),
            "Anna Lindqvist's iPhone 15 Pro Max, second camera of studio B \u00B7 " +
                L::text("shooting.workspace.live") + " \u00B7 " +
                L::format("shooting.mac.received", {std::int64_t{42}}) + " \u00B7 " +
                L::count("shooting.mac.errors", 2));
  // Lets the layout run first; the positions compared below would otherwise be those from before
  // the new text.
  QCoreApplication::processEvents();
  // One line: mark, text and, at its end, the shooting's white-balance menu.
  QWidget* menu = header->whiteBalanceMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  // Starting above the lower edge of the text means the menu shares its line; once wrapped, it
  // must start at that edge or below.
  EXPECT_LT(menu->y(), status->geometry().bottom());
  EXPECT_GT(menu->x(), status->x());
  test::saveScreenshot(*header, "workspace-one-line-status");
  // At these widths the two side panes take 340 of the 500 pixels. With wider panes the window's
  // minimum width could keep it from getting that narrow.
  f.defaults->set(Settings::filmstripWidthLeading, 120);
  f.defaults->set(Settings::inspectorWidth, 220);
  // The window takes the narrower size once the panes' new widths are laid out.
  ASSERT_TRUE(test::settle([&] {
    // Repeated on each try, because a resize made before the smaller panes are laid out is held at
    // the old minimum size and is not made up for later.
    f.host->resize(500, 420);
    return f.host->width() == 500 && header->width() == 500;
  }));
  EXPECT_TRUE(header->statusOnTwoLines());
  EXPECT_GE(menu->y(), status->geometry().bottom()) << "the white-balance menu moves below the text";
  EXPECT_EQ(menu->width(), menu->sizeHint().width()) << "and is never narrowed";
  test::saveScreenshot(*f.host, "workspace-two-line-status");
  EXPECT_FALSE(f.view().whiteBalanceProgress()->isVisible()) << "no white-balance run: no progress row";

  // The same session, now finished, in the same narrow window: only the state differs, so the
  // state alone must hide the menu.
  session.state = ShootingSessionState::completed;
  f.model().showSession(session);
  f.view().refreshNow();
  EXPECT_FALSE(menu->isVisible()) << "a finished session's summary has no white-balance menu";
  f.model().showSession(std::nullopt);
}

// The group menu holds what acts on the photos and nothing else, also while the opened shooting is the
// one capturing; the capture-group sheet (reached from the inspector) sends the trimmed name once, and
// nothing when cancelled or blank.
TEST(ShootingLiveView, TheGroupMenuActsOnPhotosAndTheCaptureGroupSheetSendsTheTrimmedName) {
  ViewOverShooting f;
  std::vector<std::string> created;
  // A copy of what the host gave the view. The test changes a few members and sets the whole back,
  // so the other inputs stay as they were.
  ShootingLiveViewInputs inputs = f.view().inputs();
  const UUID portraits = UUID::random();
  inputs.liveGroups = {{portraits, "Portraits"}};
  inputs.onCreateLiveGroup = [](const std::string&, const std::set<std::string>&) { return true; };
  // Both rounds expect the same entries, so the callback for capture groups must add none to this
  // menu. Capturing comes last on purpose: its callback stays set and is the one the sheet below
  // sends the name to.
  for (const bool capturing : {false, true}) {
    inputs.captureGroupActive = capturing;
    inputs.onCreateCaptureGroup = nullptr;
    if (capturing) inputs.onCreateCaptureGroup = [&](const std::string& name) { created.push_back(name); };
    f.view().setInputs(inputs);
    auto* menu = new QMenu(&f.view());
    fillShootingGroupMenu(menu, f.view().context(), {f.photoIDs[0]});
    std::vector<std::string> titles;
    for (QAction* action : menu->actions())
      titles.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{L::text("shooting.live.unassigned"), "Portraits", "-",
                                                L::text("shooting.live.group.new.menu")}))
        << "capturing " << capturing;
  }

  // The first text is empty once trimmed, so the sheet is cancelled; the second is sent without
  // its blanks.
  for (const char* typed : {"   ", "  Portraits at the lake "}) {
    f.view().presentCaptureGroup();
    auto* sheet = qobject_cast<QDialog*>(f.view().presented("captureGroupSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    auto* field = sheet->findChild<QLineEdit*>("captureGroupName");
    auto* create = sheet->findChild<QPushButton*>("createCaptureGroup");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(field->text().isEmpty()) << "each opening starts with an empty name";
    field->setText(typed);
    // Follows the button and not the typed text: if creating were possible with a blank name, the
    // click would send it and the check at the end would find an entry too many.
    if (!create->isEnabled()) {
      sheet->findChild<QPushButton*>("cancelCaptureGroup")->click();
    } else {
      create->click();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(f.view().presented("captureGroupSheet"), nullptr);
  }
  // Exactly one entry shows that the cancelled sheet sent nothing and that the other sent its name
  // once.
  EXPECT_EQ(created, std::vector<std::string>{"Portraits at the lake"});
}

// "Open With" → other application: the workspace asks the chooser of the view's window, a cancel opens
// nothing, and the chosen application opens the photo's file.
TEST(ShootingLiveView, AnotherApplicationIsChosenInADialogOverTheWorkspaceWindow) {
  test::FakeApplications& apps = test::FakeApplications::shared();  // before anything asks GLib
  ViewOverShooting f;
  const std::string jpeg = f.photoIDs[0];
  // An entry without a value reports success, one with a text reports a failure, and an empty list
  // means that the callback has not run.
  std::vector<std::optional<std::string>> answers;
  // Asks for the chooser and waits until it is visible. The outcome of the wait is not checked
  // here, so the caller has to test the pointer for null.
  const auto ask = [&]() -> QFileDialog* {
    f.adapter->workspaceAssembly()->removal()->chooseOtherApplication(
        {jpeg}, [&](std::optional<std::string> failure) { answers.push_back(failure); });
    QFileDialog* dialog = nullptr;
    test::settle([&] {
      // Searched for only among the children of the workspace's window, so a chooser opened
      // without that parent is not found.
      dialog = f.host->window()->findChild<QFileDialog*>("kelmora.openWith.chooser");
      return dialog != nullptr && dialog->isVisible();
    });
    return dialog;
  };
  QFileDialog* dialog = ask();
  ASSERT_NE(dialog, nullptr) << "the chooser opens over the workspace's window";
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  dialog->reject();
  // processEvents alone may leave deferred deletions waiting. The cancelled dialog has the same
  // object name as the next one, and the second ask() could find it instead.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  EXPECT_TRUE(answers.empty()) << "cancelled: nothing opens, nothing to report";

  // Skipped only from here on, since the cancelled chooser above needs no fake application.
  if (!apps.active()) GTEST_SKIP() << "GLib read the XDG folders before this test set them; run it alone";
  apps.beginRecording();
  dialog = ask();
  ASSERT_NE(dialog, nullptr);
  // Stands in for a click in the file list: the signal carries the chosen desktop file, and the
  // dialog is then closed as accepted.
  Q_EMIT dialog->fileSelected(QString::fromStdString(apps.desktopFile("viewer").string()));
  // Called through QDialog because done() is protected in QFileDialog; it is virtual, so the file
  // dialog's own version still runs.
  static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
  // Waits for both, as the answer and the recorded launch need not arrive together.
  ASSERT_TRUE(test::settle([&] { return !answers.empty() && !apps.launches().empty(); }));
  EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{std::nullopt}));
  const auto launches = apps.launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].tag, "viewer");
  // The application must get the file on disk as its only argument, so the path is taken from the
  // photo's own item.
  std::string path;
  for (const auto& item : f.model().selection().filmstripItems.value()) {
    if (item.id == jpeg) path = item.path;
  }
  EXPECT_EQ(launches[0].arguments, std::vector<std::string>{path});
}

}  // namespace
}  // namespace kelmora
