// Guards the capture controls against showing another phone's values than the first one's, marking an
// option (even "none") for a value the catalog lacks, showing a blank value's name in the closed field,
// reordering values that share a sort order, sending the wrong value for a choice, and letting the
// heading and the edit button slide down when the fields wrap.
#include "Mac/LivePanel/Views/LiveShootingCaptureControlSection.hpp"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingAttributeDropdownField.hpp"

namespace kelmora {
namespace {

using Choice = std::pair<UUID, std::optional<UUID>>;

// Records what the section reports back. The recorders and the white balance label are declared
// before the view because its initializer uses them, and members are built in declaration order.
// The callbacks capture this, so an instance must not be copied or moved.
struct Section {
  std::vector<Choice> choices;
  int edits = 0;
  QWidget* whiteBalance = new QLabel("WB");
  LiveShootingCaptureControlSection view{
      {[this](const UUID& a, const std::optional<UUID>& v) { choices.emplace_back(a, v); },
       [this] { ++edits; },
       {}},
      whiteBalance};
};

// Random on each run but shared by the whole file, so the catalog, the phones' assignments and the
// expected option IDs all refer to the same values.
const UUID look = UUID::random(), red = UUID::random(), blue = UUID::random(), blank = UUID::random();
const UUID early = UUID::random(), late = UUID::random();

// Without the catalog the attributes stay unset, which is a different state from an empty list.
LiveShootingSession shooting(bool withCatalog) {
  LiveShootingSession session;
  session.sessionID = UUID::random();
  if (withCatalog) {
    // Red and Blue share sort order 1 and the blank value has 0, so the expected list is blank,
    // Red, Blue: the tie keeps catalog order.
    session.attributes = std::vector<LiveShootingAttribute>{
        {look,
         "Look",
         0,
         Date(),
         {{red, "Red", 1, Date(), {}}, {blue, "Blue", 1, Date(), {}}, {blank, "  ", 0, Date(), {}}},
         {}}};
  }
  return session;
}

// Only the device ID and the assignments vary between payloads; the ID decides which phone comes
// first.
LiveShootingActiveAttributesPayload device(std::string id, LiveShootingAssignmentMap assignments) {
  return {UUID(), std::move(id), 1, std::move(assignments), 1};
}

TEST(LiveShootingCaptureControlSection, WithoutACatalogTheNotSelectedTextAndTheWhiteBalanceField) {
  Section s;
  s.view.resize(600, 60);
  // isVisible() is true only when all parents are shown too, so the section must be on screen for
  // the checks below.
  s.view.show();
  LiveShootingSession session = shooting(false);
  const UUID group = UUID::random();
  session.groups = {{group, "Ceremony", Date(), 0, {}}};
  session.activeGroupID = group;
  s.view.setStatus(LiveShootingMacStatus(session, {}));
  EXPECT_TRUE(s.view.pickers().empty());
  EXPECT_TRUE(s.view.notSelectedLabel()->isVisible());
  EXPECT_EQ(s.view.notSelectedLabel()->text().toStdString(), L::text("shooting.attributes.notSelected"));
  EXPECT_TRUE(s.whiteBalance->isVisible());
  // The section takes the label in as a child of its fields, so Qt deletes it with them and the
  // fixture does not.
  EXPECT_EQ(s.whiteBalance->parentWidget(), s.view.fields());
  EXPECT_EQ(s.view.fields()->toolTip().toStdString(), "Ceremony") << "the active group names the next photos";
  // This ID matches no group of the session, so the tooltip must fall back to the unassigned text.
  session.activeGroupID = UUID::random();
  s.view.setStatus(LiveShootingMacStatus(session, {}));
  EXPECT_EQ(s.view.fields()->toolTip().toStdString(), L::text("shooting.live.unassigned"));
  s.view.editButton()->click();
  EXPECT_EQ(s.edits, 1);
}

TEST(LiveShootingCaptureControlSection, PickersFollowTheFirstPhoneElseTheShootingsOwnValues) {
  const std::string none = L::text("shooting.attributes.notSelected");
  const struct Case {
    const char* name;
    std::map<std::string, UUID> own;
    std::vector<LiveShootingActiveAttributesPayload> devices;
    std::string value;
    // Emphasis follows whether a value is set, not what the closed field can show: a blank or
    // unknown value reads as not selected and is still emphasized.
    bool emphasized;
    std::vector<bool> marks;  // none, blank, red, blue (by sortOrder, stable)
  } cases[] = {
      {"nothing chosen", {}, {}, none, false, {true, false, false, false}},
      {"the shooting's own value", {{attributeKey(look), red}}, {}, "Red", true, {false, false, true, false}},
      {"the lower device ID wins",
       {{attributeKey(look), red}},
       {device("A", {{attributeKey(look), blue}}), device("B", {{attributeKey(look), red}})},
       "Blue",
       true,
       {false, false, false, true}},
      {"a phone's value the catalog lacks",
       {},
       {device("A", {{attributeKey(look), UUID::random()}})},
       none,
       true,
       {false, false, false, false}},
      {"a blank value shows as not selected",
       {},
       {device("A", {{attributeKey(look), blank}})},
       none,
       true,
       {false, true, false, false}},
  };
  for (const Case& c : cases) {
    Section s;
    LiveShootingSession session = shooting(true);
    session.activeCaptureAttributes = c.own;
    s.view.setStatus(LiveShootingMacStatus(session, c.devices));
    ASSERT_EQ(s.view.pickers().size(), 1u) << c.name;
    const ShootingAttributeDropdownField& picker = *s.view.pickers()[0];
    EXPECT_EQ(picker.title().toStdString(), "Look") << c.name;
    EXPECT_EQ(picker.value().toStdString(), c.value) << c.name;
    EXPECT_EQ(picker.emphasized(), c.emphasized) << c.name;
    ASSERT_EQ(picker.options().size(), 4u) << c.name;
    // Option IDs are the value UUIDs as strings, with the fixed word "none" in front for clearing
    // the choice.
    const std::vector<std::string> ids{"none", blank.string(), red.string(), blue.string()};
    const std::vector<std::string> titles{none, "  ", "Red", "Blue"};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(picker.options()[i].id, ids[i]) << c.name;
      EXPECT_EQ(picker.options()[i].title, titles[i]) << c.name;
      EXPECT_EQ(picker.options()[i].isSelected, c.marks[i]) << c.name << " option " << i;
    }
    // The section is never shown in this test, so isVisible() would be false in any case;
    // isVisibleTo() asks whether the label would appear if the section did.
    EXPECT_FALSE(s.view.notSelectedLabel()->isVisibleTo(&s.view)) << c.name;
  }
}

TEST(LiveShootingCaptureControlSection, AChoiceSendsTheValueOrNone) {
  Section s;
  s.view.setStatus(LiveShootingMacStatus(shooting(true), {}));
  ShootingAttributeDropdownField* picker = s.view.pickers()[0];
  picker->choose(red.string());
  picker->choose("none");
  // Calls the handler directly with an ID that does not parse. It must send nothing, so only the
  // two choices above are expected, in order.
  s.view.select(look, "not a uuid");
  EXPECT_EQ(s.choices, (std::vector<Choice>{{look, red}, {look, std::nullopt}}));
  // A new snapshot with the same catalog keeps the picker (its list may be open).
  s.view.setStatus(LiveShootingMacStatus(shooting(true), {}));
  // Compares the pointer, not the contents: a rebuilt picker with equal options would fail.
  EXPECT_EQ(s.view.pickers()[0], picker);
}

TEST(LiveShootingCaptureControlSection, WrappedFieldsKeepTheHeadingAndButtonOnTheFirstRow) {
  Section s;
  LiveShootingSession session = shooting(true);
  for (int i = 0; i < 8; ++i) {
    // Sort orders start at 1, which keeps Look, with 0, as the first picker and so on the first
    // row.
    session.attributes->push_back({UUID::random(), "Attribute " + std::to_string(i), i + 1, Date(), {}, {}});
  }
  s.view.setStatus(LiveShootingMacStatus(session, {}));
  s.view.resize(520, 200);
  s.view.show();
  // Lets the pending layout work run; before that the positions read below could be stale.
  QCoreApplication::processEvents();
  const QWidget* first = s.view.pickers()[0];
  const QWidget* last = s.view.pickers().back();
  // If everything fitted on one row, the alignment checks would pass without testing anything.
  ASSERT_GT(last->y(), first->y()) << "the fields wrap";
  // The widgets can have different parents, so their centres are mapped into the section's
  // coordinates before comparing. The tolerance of 2 absorbs rounding between odd and even
  // heights.
  const auto centre = [&](const QWidget* w) { return w->mapTo(&s.view, w->rect().center()).y(); };
  EXPECT_NEAR(centre(s.view.heading()), centre(first), 2);
  EXPECT_NEAR(centre(s.view.editButton()), centre(first), 2);
}

}  // namespace
}  // namespace kelmora
