// Guards the attribute editor sheet over a real store: a save that did not reach shooting.json (the
// shooting gone, the write failed) keeps the sheet open with its edits; values added and photos assigned
// while it is open survive the save and are counted by delete confirmations; discarding asks first.
#include "Mac/CatalogEditor/Views/ShootingAttributeEditorSheet.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include <gtest/gtest.h>

#include "Mac/CatalogEditor/AttributeCatalogEditorModel.hpp"
#include "Mac/CatalogEditor/LiveShootingStoreAttributeCatalog.hpp"
#include "Mac/CatalogEditor/Views/AttributeEditorSheetButtons.hpp"
#include "Mac/CatalogEditor/Views/ShootingAttributeCatalogEditor.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Mac/Store/ShootingLibraryContents.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

using Focus = AttributeCatalogEditorModel::FocusTarget;

// Alternates queue work and Qt events over four rounds, since a block run on the main queue can
// post a Qt event and an event handler can queue another block. A single round would leave the
// second half of such a chain undone.
void settle() {
  for (int i = 0; i < 4; ++i) {
    MainQueue::runUntilIdle();
    QCoreApplication::processEvents();
  }
}

// ASSERT_TRUE returns from this helper alone: a picture that cannot be saved marks the test
// failed, yet the test goes on.
void screenshot(QWidget& widget, const std::string& name) {
  const auto folder = test::buildDirectory() / "artifacts" / "screenshots";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(widget.grab().save(QString::fromStdString((folder / (name + ".png")).string()), "PNG"));
}

// Presses the first button that has `role`, then settles so the answer has taken effect when the
// helper returns. It leaves the loop at once because answering may destroy the box whose buttons
// are being walked.
void click(QMessageBox* box, QMessageBox::ButtonRole role) {
  ASSERT_TRUE(box);
  for (auto* button : box->buttons()) {
    if (box->buttonRole(button) == role) {
      button->click();
      settle();
      return;
    }
  }
  FAIL() << "no button of that role";
}

// Fixture with one shooting of four photos and one attribute, Look. Member order matters: the
// store needs `dir`, `catalogs` refers to the store, and `parent` comes after both, so the window
// goes before what its sheets work on.
struct SheetTest : ::testing::Test {
  test::XdgSandbox sandbox;  // a removed shooting goes to the user's Trash
  test::TempDir dir;
  LiveShootingStore store{{dir.path(), std::nullopt}};
  LiveShootingStoreAttributeCatalog catalogs{store};
  LiveShootingSession shooting = store.lifecycle().createDormant("Studio Day", Date::now());
  UUID look;
  UUID red;
  QWidget parent;
  int changes = 0;

  void SetUp() override {
    // Starts from the store's current copy, because the photos are added to a local value that is
    // then saved whole.
    shooting = *store.session(shooting.sessionID);
    for (const char* id : {"p1", "p2", "p3", "p4"}) {
      LiveShootingPhoto photo;
      photo.photoID = id;
      photo.sessionID = shooting.sessionID;
      shooting.photos.push_back(photo);
    }
    // The photos must be stored before the assignments below can name them.
    ASSERT_TRUE(store.save(shooting));
    store.attributes().mutateAttributes(shooting.sessionID, [&](LiveShootingSession& s) {
      look = LiveShootingAttributeEngine::addAttribute(s, "Look")->attributeID;
      return true;
    });
    // Red is added before Green, which fixes the catalog order the tests index: 0 is Red, 1 is
    // Green.
    red = store.attributes().addAttributeValue(shooting.sessionID, look, "Red", std::nullopt)->valueID;
    store.attributes().addAttributeValue(shooting.sessionID, look, "Green", std::nullopt);
    // p1 and p2 carry Red, while p3 and p4 stay free so that a test can assign them while the
    // sheet is open.
    ASSERT_TRUE(store.attributes().assignAttribute(shooting.sessionID, {"p1", "p2"}, look, red));
    parent.resize(900, 700);
    parent.show();
  }
  // Activates the sheet because the tests type into QApplication::focusWidget(), which is null
  // while no window of the application is active. The callback counts reported changes: one for a
  // save that succeeded, none for a failed save or a discard.
  ShootingAttributeEditorSheet* open() {
    auto* sheet = openShootingAttributeEditor(&parent, catalogs, shooting.sessionID, [this] { ++changes; });
    QApplication::setActiveWindow(sheet);
    EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
    settle();
    return sheet;
  }
  // Parses the file itself, so a change that exists just in the store's memory cannot pass for a
  // saved one.
  LiveShootingSession onDisk() {
    return *test::readShootingFile(dir / "Shootings" / shooting.sessionID.string() / "shooting.json");
  }
  // Names in catalog order, which can differ from the order of the stored vector.
  static std::vector<std::string> names(const LiveShootingAttribute& attribute) {
    std::vector<std::string> out;
    for (const auto& value : inCatalogOrder(attribute.values)) out.push_back(value.displayName);
    return out;
  }
};

TEST_F(SheetTest, ADuplicateAndADeleteThatPhotosGotMeanwhile) {
  // QPointer turns null when the sheet is destroyed, and that is how these tests tell a closed
  // sheet from one kept open.
  QPointer<ShootingAttributeEditorSheet> sheet = open();
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(sheet->findChild<QLabel*>("shootingName")->text().contains("Studio Day"));
  const QString saveKeys = QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText);
  EXPECT_TRUE(sheet->buttons()->saveButton()->text().endsWith(saveKeys));

  // Lower case and surrounding spaces do not make a new value: " green " still collides with
  // Green.
  QTest::keyClicks(QApplication::focusWidget(), " green ");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  ASSERT_TRUE(sheet->model().inlineError());
  EXPECT_FALSE(sheet->model().isAddingAttribute());  // Return in a field presses no button of the sheet
  // Focus stays in the field, so the rejected text can be corrected straight away.
  EXPECT_EQ(QApplication::focusWidget(), sheet->editor()->control(Focus::newValue));
  screenshot(*sheet, "attribute-editor-duplicate");

  // A phone's photo receives Green after the sheet opened: the confirmation counts it.
  const auto green = inCatalogOrder((*store.session(shooting.sessionID)->attributes)[0].values)[1].valueID;
  ASSERT_TRUE(store.attributes().assignAttribute(shooting.sessionID, {"p3"}, look, green));
  sheet->editor()->requestDeleteValue(look, green);
  settle();
  auto* alert = sheet->editor()->deleteAlert();
  ASSERT_TRUE(alert);
  // One photo, p3. Red has two, so a count that ignored which value is being deleted would show
  // here.
  EXPECT_EQ(alert->informativeText().toStdString(),
            L::format("shooting.attributes.delete.value.message", {std::string("Green"), std::int64_t(1)}));
  // The alert is a window of its own here; put it where a window manager shows it, over the sheet.
  QPixmap shot = sheet->grab();
  const QPixmap box = alert->grab();
  QPainter(&shot).drawPixmap((shot.width() - box.width()) / 2, 60, box);
  // The folder exists already, as the screenshot() call above created it.
  const auto folder = test::buildDirectory() / "artifacts" / "screenshots";
  ASSERT_TRUE(
      shot.save(QString::fromStdString((folder / "attribute-editor-delete-confirmation.png").string())));
  click(alert, QMessageBox::RejectRole);
  sheet->editor()->requestDeleteAttribute(look);
  settle();
  // Deleting the whole attribute touches the photos of all its values: p1 and p2 with Red plus p3
  // with Green make 3.
  EXPECT_TRUE(sheet->editor()->deleteAlert()->informativeText().contains("3"));
  click(sheet->editor()->deleteAlert(), QMessageBox::RejectRole);
  // Both confirmations were declined, so the catalog being edited equals the one the sheet opened
  // with.
  EXPECT_EQ(sheet->model().catalog(), sheet->model().original());
  sheet->done(QDialog::Rejected);
  settle();
  EXPECT_FALSE(sheet);
}

TEST_F(SheetTest, SavingKeepsWhatAPhoneAddedWhileTheSheetWasOpen) {
  QPointer<ShootingAttributeEditorSheet> sheet = open();
  QTest::keyClicks(QApplication::focusWidget(), "Blue");  // a draft: the save commits it
  // A phone adds a value and sends a photo with it.
  const auto gold =
      store.attributes().addAttributeValue(shooting.sessionID, look, "Gold", std::nullopt)->valueID;
  // p4 now refers to a value the open sheet has not loaded. A save that wrote the sheet's own list
  // over the stored one would drop Gold and leave this assignment pointing at nothing.
  ASSERT_TRUE(store.attributes().assignAttribute(shooting.sessionID, {"p4"}, look, gold));

  // Ctrl+Return saves from inside the field. Return alone would add the value and leave the sheet
  // open.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
  settle();
  EXPECT_FALSE(sheet);
  EXPECT_EQ(changes, 1);
  const auto saved = onDisk();
  // The merged order puts the sheet's values first, including the committed draft Blue, and then
  // Gold, which came from outside.
  EXPECT_EQ(names((*saved.attributes)[0]), (std::vector<std::string>{"Red", "Green", "Blue", "Gold"}));
  EXPECT_EQ(saved.photoAttributes->at("p4").valueID(look), gold);
  EXPECT_EQ(saved.photoAttributes->at("p1").valueID(look), red);
}

TEST_F(SheetTest, ASaveThatDidNotReachTheFileKeepsTheSheetAndItsEdits) {
  QPointer<ShootingAttributeEditorSheet> sheet = open();
  QTest::keyClicks(QApplication::focusWidget(), "Blue");
  {
    // Fails the rename onto shooting.json with EIO. The fault ends with this block, and settle()
    // runs inside it so that work the click queued meets the fault too.
    test::ScopedFileFault fault({FileOperation::rename, EIO, "shooting.json"});
    sheet->buttons()->saveButton()->click();
    settle();
  }
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->errorText(), QString::fromStdString(L::text("shooting.attributes.error.save")));
  // The save would have turned the draft into a value. After the failure Blue is a draft again, so
  // a second save can commit it.
  EXPECT_EQ(sheet->model().valueDraft(look), "Blue");
  // The store's memory must not run ahead of the file: Blue is absent here as well.
  EXPECT_EQ(names((*store.session(shooting.sessionID)->attributes)[0]),
            (std::vector<std::string>{"Red", "Green"}));
  EXPECT_EQ(changes, 0);

  sheet->buttons()->saveButton()->click();  // the disk is back
  settle();
  EXPECT_FALSE(sheet);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(names((*onDisk().attributes)[0]), (std::vector<std::string>{"Red", "Green", "Blue"}));

  // Second way to fail: the disk works, but the shooting is removed while the sheet is open.
  sheet = open();
  QTest::keyClicks(QApplication::focusWidget(), "Pink");
  ASSERT_TRUE(
      store.contents().removeShooting(shooting.sessionID, LiveShootingStore::ShootingRemoval::deleteFiles));
  sheet->buttons()->saveButton()->click();
  settle();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->errorText());
  // Still 1 from the successful save above, as the failed one reports no change.
  EXPECT_EQ(changes, 1);
  // Closes the sheet directly, because the cancel button would first ask about the draft Pink.
  sheet->done(QDialog::Rejected);
  settle();
}

TEST_F(SheetTest, CancelAsksOnlyWithChanges) {
  QPointer<ShootingAttributeEditorSheet> sheet = open();
  // Escape has two stages. In an empty field it moves focus to the list, and pressed again there
  // it closes the sheet, without a question as nothing changed.
  QTest::keyClick(sheet->editor()->control(Focus::newValue), Qt::Key_Escape);  // empty field: to the list
  settle();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // the sheet's Escape: no changes
  settle();
  EXPECT_FALSE(sheet);

  sheet = open();
  // Text typed but not yet added already counts as a change, so cancelling has to ask.
  QTest::keyClicks(QApplication::focusWidget(), "x");
  sheet->buttons()->cancelButton()->click();
  settle();
  // The reject button answers the question and not the sheet: the sheet stays, with its draft.
  click(sheet->buttons()->discardAlert(), QMessageBox::RejectRole);  // keep editing
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->model().valueDraft(look), "x");
  sheet->buttons()->cancelButton()->click();
  settle();
  click(sheet->buttons()->discardAlert(), QMessageBox::DestructiveRole);
  EXPECT_FALSE(sheet);
  // Discarding neither reports a change nor touches the file.
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(names((*onDisk().attributes)[0]), (std::vector<std::string>{"Red", "Green"}));
}

}  // namespace
}  // namespace kelmora
