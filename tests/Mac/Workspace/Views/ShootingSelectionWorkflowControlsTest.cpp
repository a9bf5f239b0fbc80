// Guards the selection workflow row against a badge shown beside the open filters (or hiding active
// ones), an attribute filter that does not reach the model, hand-off buttons that appear without a
// selection or pass the selection counted when the row was drawn instead of the one at the press.
#include "Mac/Workspace/Views/ShootingSelectionWorkflowControls.hpp"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingAttributeDropdownField.hpp"
#include "Mac/Foundation/Views/ShootingCompactFieldChrome.hpp"
#include "Mac/Foundation/Views/ShootingSelectionSwitch.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssemblyKeyPaths.hpp"
#include "Mac/Workspace/Views/ShootingAttributeFilterBar.hpp"
#include "tests/Mac/Workspace/Views/ShootingActionViewsFixture.hpp"

namespace kelmora {
namespace {

using IDSet = std::set<std::string>;

class ShootingSelectionWorkflowControlsTest : public test::ShootingActionViewsTest {
 protected:
  LiveShootingAttribute place;
  UUID church = UUID::random();
  std::vector<IDSet> exported;
  std::vector<IDSet> converted;
  ShootingSelectionWorkflowActions actions;

  void SetUp() override {
    test::ShootingActionViewsTest::SetUp();
    place.attributeID = UUID::random();
    place.displayName = "Place & Time";
    place.values = {{church, "Church", 0, Date::now(), std::nullopt},
                    {UUID::random(), "Garden", 1, Date::now(), std::nullopt}};
    actions.beginOriginalExport = [this](const IDSet& photos) { exported.push_back(photos); };
    actions.beginConvertExport = [this](const IDSet& photos) { converted.push_back(photos); };
  }
};

TEST_F(ShootingSelectionWorkflowControlsTest, SectionToggleBadgeAndAttributeFilter) {
  ShootingSelectionWorkflowControls row(context, actions, window.get());
  window->show();
  EXPECT_TRUE(row.filterSectionExpanded());
  EXPECT_EQ(row.attributeFilterBar(), nullptr);  // open, but the shooting has no attributes
  ShootingWorkspaceKeyPaths::liveAttributeCatalog.write(*assembly, std::vector<LiveShootingAttribute>{place});
  ASSERT_NE(row.attributeFilterBar(), nullptr);
  ASSERT_EQ(row.attributeFilterBar()->fields().size(), 1u);
  ShootingCompactFieldChrome* field = row.attributeFilterBar()->fields()[0];
  EXPECT_EQ(field->title().toStdString(), "Place & Time");
  EXPECT_FALSE(field->emphasized());

  auto* dropdown = dynamic_cast<ShootingAttributeDropdownField*>(field);
  ASSERT_NE(dropdown, nullptr);
  std::string churchEntry;
  for (const auto& option : dropdown->options()) {
    if (option.title == "Church") churchEntry = option.id;
  }
  ASSERT_FALSE(churchEntry.empty());
  dropdown->choose(churchEntry);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(model().attributeBrowse.value().choices(place.attributeID),
            LiveShootingAttributeBrowseFilter::Choices{LiveShootingAttributeFilterChoice::value(church)});
  ASSERT_NE(row.attributeFilterBar(), nullptr);
  EXPECT_TRUE(row.attributeFilterBar()->fields()[0]->emphasized());
  EXPECT_EQ(row.attributeFilterBar()->fields()[0]->value().toStdString(), "Church");
  EXPECT_FALSE(row.badge()->isVisibleTo(&row));  // open section: no badge

  topics().filters()->updateReviewFilter(ShootingReviewFilter::picks);
  QTest::mouseClick(row.sectionToggle(), Qt::LeftButton);
  EXPECT_FALSE(row.filterSectionExpanded());
  EXPECT_EQ(row.attributeFilterBar(), nullptr);
  EXPECT_TRUE(row.badge()->isVisibleTo(&row));
  EXPECT_EQ(row.badge()->text().toStdString(),
            L::format("shooting.filter.section.activeCount", {std::int64_t{2}}));
  EXPECT_EQ(row.sectionToggle()->toolTip().toStdString(), L::text("shooting.filter.section.expand"));

  model().setAttributeBrowse(LiveShootingAttributeBrowseFilter::none());
  topics().filters()->updateReviewFilter(ShootingReviewFilter::picks);  // switched off again
  EXPECT_FALSE(row.badge()->isVisibleTo(&row));                         // closed, but nothing in force
}

TEST_F(ShootingSelectionWorkflowControlsTest, HandOffsAppearWithASelectionAndPassItAtThePress) {
  ShootingSelectionWorkflowControls row(context, actions, window.get());
  window->show();
  topics().selection()->clearPhotoSelection();
  EXPECT_FALSE(row.divider()->isVisibleTo(&row));
  EXPECT_FALSE(row.exportButton()->isVisibleTo(&row));
  EXPECT_FALSE(row.convertButton()->isVisibleTo(&row));
  select({ids[0]});
  EXPECT_TRUE(row.divider()->isVisibleTo(&row));
  EXPECT_TRUE(row.exportButton()->isVisibleTo(&row));
  select({ids[1], ids[2]});
  row.exportButton()->click();
  row.convertButton()->click();
  EXPECT_EQ(exported, (std::vector<IDSet>{{ids[1], ids[2]}}));
  EXPECT_EQ(converted, (std::vector<IDSet>{{ids[1], ids[2]}}));

  ShootingSelectionWorkflowControls bare(context, {}, window.get());
  EXPECT_FALSE(bare.exportButton()->isVisibleTo(&bare));  // not offered by the view
}

TEST_F(ShootingSelectionWorkflowControlsTest, Screenshot) {
  ShootingWorkspaceKeyPaths::liveAttributeCatalog.write(*assembly, std::vector<LiveShootingAttribute>{place});
  topics().marks()->applyPick({ids[0]});
  topics().marks()->applyReject({ids[3]});
  select({ids[0], ids[1]});
  QWidget panel;
  panel.resize(900, 56);
  auto* column = new QVBoxLayout(&panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(makeShootingSelectionWorkflowControls(context, &panel, actions));
  panel.show();
  screenshot(panel, "workspace-selection-workflow-row");
}

}  // namespace
}  // namespace kelmora
