// The typed white-balance value: what the temperature and tint fields accept and how they rewrite it,
// that Return and leaving the field commit alike, and that a refused text stays as typed with its note.
#include "Mac/Develop/Views/ShootingBalanceField.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace kelmora {
namespace {

// The buffer holds 31 characters and the terminator, and snprintf cuts a longer result short; the
// longest text the tables below expect for an accepted value, "10000 K", takes 7.
std::string printed(const char* format, double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The limits count as accepted: 2000 and 10000 pass, 1999 is refused. The format rounds to whole
// kelvins for display, so 5600.4 shows as "5600 K" while onValue still receives 5600.4.
ShootingBalanceField::Configuration temperature() {
  return {"Temperature", 2000, 10000, "K", [](double v) { return printed("%.0f K", v); }};
}

// The plus flag prints a sign for zero and positive values too, so 12 is rewritten as "+12" and 0
// as "+0".
ShootingBalanceField::Configuration tint() {
  return {"Tint", -150, 150, "", [](double v) { return printed("%+.0f", v); }};
}

struct Typed {
  const char* text;
  std::optional<double> value;  // none: refused
  // For an accepted text this is the formatter's output; for a refused one it repeats the typed
  // text.
  const char* shownAfter;
};

// One field serves all rows, so each row first clears what the row before it left behind: the
// collected values and a possible refusal.
void expectTable(ShootingBalanceField::Configuration configuration, const std::vector<Typed>& rows) {
  ShootingBalanceField field(std::move(configuration));
  std::vector<double> values;
  field.onValue = [&](double v) { values.push_back(v); };
  for (const auto& row : rows) {
    values.clear();
    field.setText("0");
    // Setting the line edit directly stands in for typing, whereas the field's own setText is the
    // owner's path and clears a refusal.
    field.lineEdit()->setText(QString::fromUtf8(row.text));
    field.commit();
    EXPECT_EQ(field.text(), row.shownAfter) << row.text;
    EXPECT_EQ(field.invalid(), !row.value) << row.text;
    // The field is never shown here, so isVisible() would be false for every row; isVisibleTo asks
    // whether the note would appear if the field did.
    EXPECT_EQ(field.invalidNote()->isVisibleTo(&field), !row.value) << row.text;
    if (row.value) {
      // This has to stop the function, because front() on an empty vector is undefined.
      ASSERT_EQ(values.size(), 1u) << row.text;
      EXPECT_DOUBLE_EQ(values.front(), *row.value) << row.text;
    } else {
      EXPECT_TRUE(values.empty()) << row.text;
    }
  }
}

TEST(ShootingBalanceField, TemperatureTexts) {
  expectTable(temperature(), {{"5600k", 5600, "5600 K"},
                              {"5600 K", 5600, "5600 K"},
                              {" 5600 ", 5600, "5600 K"},
                              {" 5 600 K ", 5600, "5600 K"},
                              {"2000", 2000, "2000 K"},
                              {"10000", 10000, "10000 K"},
                              {"5600.4", 5600.4, "5600 K"},  // passed on as parsed, not snapped
                              {"12000", std::nullopt, "12000"},
                              {"1999", std::nullopt, "1999"},
                              {"12.345.678", std::nullopt, "12.345.678"},
                              {"", std::nullopt, ""}});
}

TEST(ShootingBalanceField, TintTexts) {
  // The escape takes exactly four hex digits, so the second text is the minus sign U+2212 followed
  // by "12", which must parse as -12 just like an ASCII hyphen would.
  expectTable(tint(), {{"12", 12, "+12"},
                       {"\u221212", -12, "-12"},
                       {"-20", -20, "-20"},
                       {"0", 0, "+0"},
                       {"151", std::nullopt, "151"},
                       {"abc", std::nullopt, "abc"}});
}

TEST(ShootingBalanceField, ReturnAndLeavingCommitAlikeAndFocusInDoesNot) {
  QWidget window;
  auto* field = new ShootingBalanceField(tint(), &window);
  auto* other = new QLineEdit(&window);
  other->move(0, 60);
  int commits = 0;
  field->onValue = [&](double) { ++commits; };
  window.show();
  window.activateWindow();
  // Focus changes reach the widgets reliably only in an active window, and the commit on leaving
  // depends on them.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  field->lineEdit()->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(commits, 0);  // gaining focus commits nothing

  field->lineEdit()->setText(QStringLiteral("7"));
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(field->text(), "+7");

  field->lineEdit()->setText(QStringLiteral("9"));
  // Moving the focus to the second line edit takes it from the field, which commits the "9"
  // without Return and raises the count from 1 to 2.
  other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(commits, 2);
  EXPECT_EQ(field->text(), "+9");

  // A refused text keeps its note until the owner sets a value again (its slider moved).
  field->lineEdit()->setFocus();
  field->lineEdit()->setText(QStringLiteral("151"));
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(field->invalidNote()->isVisible());
  field->setText("+3");
  EXPECT_FALSE(field->invalidNote()->isVisible());
  EXPECT_FALSE(field->invalid());
}

}  // namespace
}  // namespace kelmora
