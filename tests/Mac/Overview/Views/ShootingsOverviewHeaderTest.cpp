// Guards against a library menu that lists the wrong libraries, loses the forget submenu's rule or calls
// the wrong library, a path line that shows the home folder in full, and a warning banner shown for a
// local library or missing for an external or network one.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingLibraryWarningBanner.hpp"
#include "Mac/Overview/Views/ShootingsOverview.hpp"
#include "Mac/Overview/Views/ShootingsOverviewControls.hpp"
#include "Mac/Overview/Views/ShootingsOverviewHeader.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Paths/Paths.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"

namespace kelmora {
namespace {

// Each call draws a new random ID, so two entries with the same name still differ, and a test that
// later compares IDs has to keep the entry it made. The kind is local for every entry; the banner
// test gets its external and network cases from activeLibraryKind in the inputs, not from here.
ShootingLibraryCatalog::Entry entry(const std::string& name, bool active, bool localDefault,
                                    bool available = true) {
  ShootingLibraryCatalog::Entry e;
  e.libraryID = UUID::random();
  e.name = name;
  e.isActive = active;
  e.isLocalDefault = localDefault;
  e.available = available;
  e.kind = KelmoraLibraryVolumeKind::local;
  return e;
}

// Flattens the top level of a menu into comparable strings. A submenu adds only its own title, so
// what it holds has to be checked separately, and text is taken raw, with doubled ampersands left
// as they are.
std::vector<std::string> texts(const QMenu& menu) {
  std::vector<std::string> out;
  for (QAction* action : menu.actions()) {
    out.push_back(action->isSeparator() ? "--"
                  : action->isChecked() ? "[x] " + action->text().toStdString()
                                        : action->text().toStdString());
  }
  return out;
}

// A screen over inputs of the test's own (no store): what the header shows of the catalog.
struct HeaderOverInputs {
  // Members are built in declaration order and destroyed in reverse. The sandbox comes first
  // because the initializer of defaults asks it for its config folder.
  test::XdgSandbox sandbox;
  std::shared_ptr<Defaults> defaults =
      std::make_shared<Defaults>("app.kelmora", sandbox.configHome() / "overview-header.json",
                                 Defaults::Options{.autoFlushDelay = std::nullopt});
  ShootingsOverview::Inputs inputs;
  // Declared before the recorder, which keeps a reference to this vector rather than a copy.
  std::vector<std::string> calls;
  // Records the library and creation actions the header offers; the header offers no other.
  struct Recorder final : ShootingsOverview::NoActions {
    std::vector<std::string>& calls;
    explicit Recorder(std::vector<std::string>& calls) : calls(calls) {}
    void activateLibrary(const UUID& id) override { calls.push_back("activate " + id.string()); }
    void forgetLibrary(const UUID& id) override { calls.push_back("forget " + id.string()); }
    void createLibrary() override { calls.push_back("create"); }
    void openLibrary() override { calls.push_back("open"); }
    void revealLibrary() override { calls.push_back("reveal"); }
    void useLocalLibrary() override { calls.push_back("useLocal"); }
    void newShooting() override { calls.push_back("new"); }
    void showPresets() override { calls.push_back("presets"); }
  } actions{calls};
  // Declared last, so the screen is destroyed first, while the inputs, defaults and actions it was
  // given still exist.
  std::unique_ptr<ShootingsOverview> screen;

  // Call this once the first inputs are set. The screen receives pointers into this struct, so the
  // struct must stay where it is from then on.
  void make() {
    ShootingsOverview::Environment environment;
    // Returns a copy of the inputs as they are at the time of the call. A test can therefore
    // change them in place and call reload() to have the header show the new state.
    environment.inputs = [this] { return inputs; };
    environment.defaults = defaults;
    environment.actions = &actions;
    screen = std::make_unique<ShootingsOverview>(std::move(environment));
    screen->resize(1000, 640);
    // A child of a window that was never shown reports isVisible() as false, so without this the
    // checks for hidden parts would pass for the wrong reason.
    screen->show();
  }
  // Emits aboutToShow by hand, so that whatever the header prepares on that signal is done without
  // a popup opening on screen.
  QMenu& menu() {
    QMenu& menu = *screen->header()->libraryMenu();
    Q_EMIT menu.aboutToShow();
    return menu;
  }
};

TEST(ShootingsOverviewHeader, LibraryMenuListsEveryLibraryAndForgetsOnlyOthersThanTheLocalDefault) {
  HeaderOverInputs f;
  f.inputs.libraries = {entry("Local", true, true)};
  f.inputs.activeLibraryName = "Local";
  f.make();
  // With the local default as the only library the menu ends after the reveal item: neither a
  // forget submenu nor a separator for it is there.
  EXPECT_EQ(texts(f.menu()), (std::vector<std::string>{"[x] Local", "--", "Create", "Open", "--",
                                                       "Rename Library…", "Show Library in File Manager"}));
  EXPECT_EQ(f.screen->header()->libraryButton()->text().toStdString(), "Library: Local \u25BE");

  // Another, offline library: listed with its offline suffix, choosable, and forgettable.
  const auto other = entry("Studio & Co", false, false, false);
  f.inputs.libraries.push_back(other);
  f.screen->reload();
  const auto items = texts(f.menu());
  // The seven items from before, plus one for the new library, one separator and the forget
  // submenu, make ten. It is an ASSERT because the lines below index into the list.
  ASSERT_EQ(items.size(), 10u);
  // Qt reads a single ampersand in an action's text as a shortcut marker, so the name needs it
  // doubled to show one.
  EXPECT_EQ(items[1], "Studio && Co \u00B7 Offline");
  EXPECT_EQ(items[8], "--");
  // Local stands first in the library list, so finding the other library at position 0 shows that
  // the local default was left out.
  QAction* forget = f.menu().findChild<QMenu*>("forgetLibrary")->actions().at(0);
  EXPECT_EQ(forget->text().toStdString(), "Studio && Co");
  forget->trigger();
  f.menu().actions().at(0)->trigger();  // the active library is chosen again all the same
  f.menu().actions().at(1)->trigger();
  f.menu().findChild<QAction*>("revealLibrary")->trigger();
  // Compares IDs in the order of the triggers, so an action wired to the wrong library fails even
  // when its text is right.
  EXPECT_EQ(f.calls, (std::vector<std::string>{"forget " + other.libraryID.string(),
                                               "activate " + f.inputs.libraries[0].libraryID.string(),
                                               "activate " + other.libraryID.string(), "reveal"}));
}

TEST(ShootingsOverviewHeader, PathLineAbbreviatesTheHomeFolderAndTheBannerFollowsTheVolumeKind) {
  HeaderOverInputs f;
  f.inputs.libraries = {entry("Away", true, false)};
  f.inputs.activeLibraryName = "Away";
  f.make();
  EXPECT_FALSE(f.screen->header()->pathLine()->isVisible()) << "no place: no path line";

  // Built from the actual home folder, so the expected "~" form holds whichever account runs the
  // test.
  f.inputs.activeLibraryURL = Paths::home() / "Pictures" / "Kelmora Library";
  f.inputs.activeLibraryKind = KelmoraLibraryVolumeKind::local;
  f.screen->reload();
  EXPECT_EQ(f.screen->header()->pathLine()->text().toStdString(), "~/Pictures/Kelmora Library");
  EXPECT_EQ(f.screen->header()->banner(), nullptr);

  // Goes from external straight to network with no local step between, so the title also has to
  // change while a banner is already due.
  for (auto [kind, title] :
       {std::pair{KelmoraLibraryVolumeKind::external, "This library is on an external drive"},
        std::pair{KelmoraLibraryVolumeKind::network, "This library is on a network volume"}}) {
    f.inputs.activeLibraryKind = kind;
    f.screen->reload();
    ShootingLibraryWarningBanner* banner = f.screen->header()->banner();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->findChild<QLabel*>("bannerTitle")->text().toStdString(), title);
  }
  QApplication::processEvents();
  test::saveScreenshot(*f.screen, "overview-banner");
  // The network banner from the last round is still up. Comparing the whole list also shows that
  // none of the reloads before it triggered an action.
  f.screen->header()->banner()->findChild<QPushButton*>("useLocalLibrary")->click();
  EXPECT_EQ(f.calls, std::vector<std::string>{"useLocal"});
  // An unknown kind gives no banner here, although titleKey has a title for it.
  f.inputs.activeLibraryKind = KelmoraLibraryVolumeKind::unknown;
  f.screen->reload();
  EXPECT_EQ(f.screen->header()->banner(), nullptr);

  // No shooting at all: the empty state, no controls; its button starts a new shooting.
  EXPECT_EQ(f.screen->content()->objectName(), "overviewEmptyState");
  EXPECT_FALSE(f.screen->controls()->isVisible());
  f.screen->content()->findChild<QPushButton*>("emptyNewShooting")->click();
  EXPECT_EQ(f.calls.back(), "new");
  test::saveScreenshot(*f.screen, "overview-empty");
}

// The controls' unseen labels: the status picker is named, and the search's clear button says what it
// does, only while there is something to clear.
TEST(ShootingsOverviewControls, TheStatusPickerAndTheClearButtonAreNamed) {
  // Starts as a non-empty word, so the empty string expected at the end can only come from the
  // callback.
  std::string searched = "unset";
  ShootingsOverviewControls::Callbacks callbacks;
  callbacks.search = [&](const std::string& text) { searched = text; };
  ShootingsOverviewControls controls(std::move(callbacks));
  controls.show();
  auto* picker = controls.findChild<QWidget*>("overviewStatusFilter");
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->accessibleName().toStdString(), L::text("shooting.overview.status_filter"));
  // The comparison above would also hold if the lookup handed back the key itself on both sides;
  // this rules that out.
  EXPECT_NE(L::text("shooting.overview.status_filter"), "shooting.overview.status_filter")
      << "in the catalog";
  // Ties the accessible name to the widget that directly holds the status buttons, not to some
  // other widget with that object name.
  EXPECT_EQ(controls.statusButton(OverviewStatusFilter::all)->parentWidget(), picker);

  auto* search = controls.findChild<QLineEdit*>("overviewSearch");
  ASSERT_NE(search, nullptr);
  QToolButton* clear = nullptr;
  for (QToolButton* button : search->findChildren<QToolButton*>()) {
    if (button->accessibleName().toStdString() == L::text("common.cancel")) clear = button;
  }
  ASSERT_NE(clear, nullptr);
  search->setText("Hochzeit");
  QApplication::processEvents();
  EXPECT_TRUE(clear->isVisible() || clear->defaultAction()->isVisible());
  clear->click();
  // No events are processed between the click and this check, so the search callback has to run
  // within the click.
  EXPECT_EQ(searched, "");
  EXPECT_TRUE(search->text().isEmpty());
}

TEST(ShootingLibraryWarningBanner, TitleByFormAndKind) {
  using K = KelmoraLibraryVolumeKind;
  EXPECT_EQ(ShootingLibraryWarningBanner::titleKey(K::external, false), "shooting.library.warning.external");
  // With true the opened title replaces the one for the kind, even for a network volume, which has
  // its own title in the header.
  EXPECT_EQ(ShootingLibraryWarningBanner::titleKey(K::network, true),
            "shooting.library.warning.opened.title");
  EXPECT_EQ(ShootingLibraryWarningBanner::titleKey(K::unknown, false), "shooting.library.warning.other");
  // The body text depends on the flag alone; messageKey takes no kind.
  EXPECT_EQ(ShootingLibraryWarningBanner::messageKey(true), "shooting.library.warning.opened.body");
  EXPECT_EQ(ShootingLibraryWarningBanner::messageKey(false), "shooting.library.warning.body");
}

}  // namespace
}  // namespace kelmora
