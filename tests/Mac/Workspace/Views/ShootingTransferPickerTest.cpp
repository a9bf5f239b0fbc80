// Guards the transfer picker and the new-shooting sheet against a choice that reaches the host with
// the wrong shooting or photos (or reaches it after Escape), a picker that opens where no transfer is
// possible, a list that pushes Cancel out of reach, names read as markup, and a sheet that confirms a
// blank name, trims what the user typed, or closes on a stray Escape; and against either of them being
// a resizable window.
#include "Mac/Workspace/Views/ShootingTransferPicker.hpp"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "Mac/Foundation/L.hpp"
#include "Mac/Workspace/Views/ShootingNewShootingSheet.hpp"
#include "Shared/Text/TimeOfDayText.hpp"
#include "tests/Mac/Workspace/Views/ShootingActionViewsFixture.hpp"

namespace kelmora {
namespace {

using IDSet = std::set<std::string>;

class ShootingTransferPickerTest : public test::ShootingActionViewsTest {
 protected:
  std::vector<LibraryShootTransferChoice> choices{
      {UUID::random(), "<b>Studio</b> & Co", Date::fromSecondsSince1970(1'700'000'000), 12},
      {UUID::random(), "Beach", Date::fromSecondsSince1970(1'690'000'000), 1},
  };
  std::vector<std::pair<UUID, IDSet>> transfers;
  struct Created {
    std::string name;
    Date date;
    IDSet ids;
  };
  std::vector<Created> created;
  std::optional<UUID> askedFor;

  void SetUp() override {
    test::ShootingActionViewsTest::SetUp();
    inputs.transferDestinations = [this](const UUID& source) {
      askedFor = source;
      return choices;
    };
    inputs.onTransferToShooting = [this](const UUID& id, const IDSet& photos) {
      transfers.emplace_back(id, photos);
    };
    inputs.onCreateTransferShooting = [this](const std::string& name, const Date& date, const IDSet& photos) {
      created.push_back({name, date, photos});
    };
    window->show();
  }

  ShootingTransferPicker* open(const IDSet& photos) {
    showShootingTransferPicker(window.get(), context, photos);
    return shown<ShootingTransferPicker>();
  }
  void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(ShootingTransferPickerTest, ChoosingARowClosesThePickerAndHandsOverTheChoice) {
  auto* picker = open({ids[0], ids[1]});
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(askedFor, placed.sessionID);
  ASSERT_EQ(picker->rows().size(), 2u);
  auto labels = picker->rows()[0]->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 2);
  EXPECT_EQ(labels[0]->text().toStdString(), "<b>Studio</b> & Co");
  EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);
  EXPECT_EQ(labels[1]->text(), shootingTransferDestinationDetail(choices[0]));
  // The day with its month abbreviated, as the overview's cards show it.
  EXPECT_TRUE(labels[1]->text().startsWith(
      QString::fromStdString(abbreviatedDate(choices[0].createdAt, L::locale())) +
      QStringLiteral(" \u00B7 ")))
      << labels[1]->text().toStdString();
  EXPECT_TRUE(
      labels[1]->text().endsWith(QString::fromStdString(L::count("shooting.transfer.mediaCount", 12))));
  screenshot(*picker, "workspace-transfer-picker");

  QTest::mouseClick(picker->rows()[1], Qt::LeftButton);
  settle();
  EXPECT_EQ(shown<ShootingTransferPicker>(), nullptr);
  EXPECT_EQ(transfers, (std::vector<std::pair<UUID, IDSet>>{{choices[1].id, {ids[0], ids[1]}}}));
}

TEST_F(ShootingTransferPickerTest, EscapeAndCancelCloseWithoutATransfer) {
  auto* picker = open({ids[0]});
  ASSERT_NE(picker, nullptr);
  QTest::keyClick(picker, Qt::Key_Escape);
  settle();
  EXPECT_EQ(shown<ShootingTransferPicker>(), nullptr);
  picker = open({ids[0]});
  ASSERT_NE(picker, nullptr);
  picker->cancelButton()->click();
  settle();
  EXPECT_EQ(shown<ShootingTransferPicker>(), nullptr);
  EXPECT_TRUE(transfers.empty());
}

TEST_F(ShootingTransferPickerTest, OpensOnlyWhereATransferIsPossible) {
  EXPECT_EQ(open({}), nullptr);  // no photos: no fallback to the selection
  inputs.onTransferToShooting = nullptr;
  EXPECT_EQ(open({ids[0]}), nullptr);
  inputs.onTransferToShooting = [](const UUID&, const IDSet&) {};
  topics().history()->dismissLiveHistory();  // no library shooting under review
  EXPECT_EQ(open({ids[0]}), nullptr);
}

TEST_F(ShootingTransferPickerTest, NoOtherShootingAndManyShootings) {
  choices.clear();
  inputs.onCreateTransferShooting = nullptr;
  auto* picker = open({ids[0]});
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picker->rows().empty());
  EXPECT_EQ(picker->newShootingButton(), nullptr);
  bool noneShown = false;
  for (auto* label : picker->findChildren<QLabel*>())
    noneShown |= label->text().toStdString() == L::text("shooting.transfer.none");
  EXPECT_TRUE(noneShown);
  picker->close();
  settle();

  for (int i = 0; i < 30; ++i)
    choices.push_back({UUID::random(), "Shooting " + std::to_string(i), Date::now(), i});
  picker = open({ids[0]});
  ASSERT_NE(picker, nullptr);
  picker->adjustSize();
  EXPECT_LE(picker->list()->height(), 280);
  EXPECT_TRUE(picker->cancelButton()->isVisible());
}

TEST_F(ShootingTransferPickerTest, NewShootingSheetConfirmsWithReturnOnlyWithAName) {
  auto* picker = open({ids[2], ids[3]});
  ASSERT_NE(picker, nullptr);
  ASSERT_NE(picker->newShootingButton(), nullptr);
  const Date pressed = Date::now();
  picker->newShootingButton()->click();
  settle();
  EXPECT_EQ(shown<ShootingTransferPicker>(), nullptr);
  auto* sheet = shown<ShootingNewShootingSheet>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->nameField()->text().isEmpty());
  EXPECT_LT(std::abs(sheet->chosenDate().secondsSince(pressed)), 5.0);

  QTest::keyClicks(sheet->nameField(), "   ");
  EXPECT_FALSE(sheet->createButton()->isEnabled());
  QTest::keyClick(sheet->nameField(), Qt::Key_Return);
  QTest::keyClick(sheet, Qt::Key_Escape);  // Escape is no shortcut of this sheet
  settle();
  ASSERT_EQ(shown<ShootingNewShootingSheet>(), sheet);
  EXPECT_TRUE(created.empty());

  sheet->nameField()->setText("  Trip ");
  sheet->dateField()->setDate(QDate(2026, 3, 4));
  screenshot(*sheet, "workspace-new-shooting-sheet");
  QTest::keyClick(sheet->nameField(), Qt::Key_Return);
  settle();
  EXPECT_EQ(shown<ShootingNewShootingSheet>(), nullptr);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].name, "  Trip ");  // handed over as typed
  EXPECT_EQ(created[0].ids, (IDSet{ids[2], ids[3]}));
  const QDateTime when =
      QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(created[0].date.secondsSince1970() * 1000.0));
  EXPECT_EQ(when.date(), QDate(2026, 3, 4));
}

// Picker and sheet are 420 wide and exactly as tall as their content, minimum and maximum size alike,
// however many shootings the picker lists: a height left free made each a resizable window, which a
// window manager framed with a resize handle, a thin strip under it.
TEST_F(ShootingTransferPickerTest, PickerAndSheetAreAsLargeAsTheirContentSoNoResizeHandle) {
  auto expectFixedToContent = [](QDialog& dialog, const std::string& what) {
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << what;
    EXPECT_EQ(dialog.width(), 420) << what;
    EXPECT_EQ(dialog.height(), dialog.sizeHint().height()) << what;
  };
  const std::vector<LibraryShootTransferChoice> two = choices;
  std::vector<LibraryShootTransferChoice> many;
  for (int i = 0; i < 30; ++i) many.push_back({UUID::random(), std::string(80, 'W'), Date::now(), i});
  for (const auto& [what, listed] : {std::pair{"none", std::vector<LibraryShootTransferChoice>{}},
                                     std::pair{"two", two}, std::pair{"many long", many}}) {
    choices = listed;
    auto* picker = open({ids[0]});
    ASSERT_NE(picker, nullptr) << what;
    QCoreApplication::processEvents();
    expectFixedToContent(*picker, std::string("picker, ") + what);
    picker->close();
    settle();
  }
  choices = two;
  open({ids[0]})->newShootingButton()->click();
  settle();
  auto* sheet = shown<ShootingNewShootingSheet>();
  ASSERT_NE(sheet, nullptr);
  QCoreApplication::processEvents();
  expectFixedToContent(*sheet, "new-shooting sheet");
  sheet->close();
  settle();
}

TEST_F(ShootingTransferPickerTest, SheetCancelOnlyCloses) {
  auto* sheet =
      new ShootingNewShootingSheet(window.get(), {ids[0]}, Date::now(),
                                   [this](const std::string& name, const Date& date, const IDSet& photos) {
                                     created.push_back({name, date, photos});
                                   });
  sheet->open();
  sheet->nameField()->setText("Kept");
  sheet->cancelButton()->click();
  settle();
  EXPECT_EQ(shown<ShootingNewShootingSheet>(), nullptr);
  EXPECT_TRUE(created.empty());
}

}  // namespace
}  // namespace kelmora
