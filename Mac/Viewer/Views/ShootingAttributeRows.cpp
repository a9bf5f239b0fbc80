/*
 * Builds the inspector page that gives the selected photos attribute values or a group, and makes
 * value changes undoable. The constructor sets up the fixed frame; refresh() then rebuilds the
 * rows from the model's catalog and the eligible photos. A menu choice goes through
 * assignAttributeUndoably(), which records the old values, calls the assign callback from the view
 * inputs and registers the undo step. The menus keep the photo ids of the refresh that built them,
 * so a changed selection or catalog needs another refresh() before they act on it.
 */
#include "Mac/Viewer/Views/ShootingAttributeRows.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <vector>

#include "Mac/Foundation/L.hpp"
#include "Mac/Viewer/Views/ShootingFileInfo.hpp"
#include "Mac/Viewer/Views/ShootingInspectorState.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Shared/Attributes/LiveShootingAttributeBatchSelection.hpp"

namespace kelmora {

namespace {

using Snapshot = std::map<std::string, std::optional<UUID>>;
using AssignAttribute = std::function<void(const std::set<std::string>&, const UUID&, std::optional<UUID>)>;

// Records one attribute's value per photo, with an empty optional for unassigned. Ids that are not
// in the filmstrip are left out, so a later restore does not touch them.
Snapshot snapshot(const ImageCaptureBackgroundShootingService& model, const std::set<std::string>& ids,
                  const std::string& key) {
  Snapshot out;
  for (const auto& item : model.selection().filmstripItems.value()) {
    if (!ids.contains(item.id)) continue;
    const auto it = item.attributeAssignments.find(key);
    out[item.id] = it == item.attributeAssignments.end() ? std::nullopt : std::optional(it->second);
  }
  return out;
}

// Turns the snapshot round so that photos with the same old value share one call. With a and c at
// X and b unassigned, it makes two calls: b with no value, then a and c with X.
void restore(const AssignAttribute& assign, const UUID& attributeID, const Snapshot& state) {
  std::map<std::optional<UUID>, std::set<std::string>> groups;
  for (const auto& [id, value] : state) groups[value].insert(id);
  for (const auto& [value, ids] : groups) assign(ids, attributeID, value);
}

}  // namespace

void assignAttributeUndoably(ShootingInspectorState& state, const std::set<std::string>& photoIDs,
                             const UUID& attributeID, const std::optional<UUID>& valueID) {
  AssignAttribute assign = state.context.inputs().onAssignAttribute;
  auto* model = state.model();
  // Without a callback or a model nothing is assigned, and no empty undo step appears.
  if (!assign || !model) return;
  const std::string key = attributeID.string();
  // Must be taken before the assignment, which would otherwise overwrite the values the undo
  // needs.
  Snapshot before = snapshot(*model, photoIDs, key);
  assign(photoIDs, attributeID, valueID);
  // The first closure reads the current values again when it is called, the second writes a
  // snapshot back. Both work from copies of the ids, key and callback, so they do not depend on
  // the inspector state that started the change.
  model->registerUndo<Snapshot>(
      "undo.attribute", std::move(before),
      [photoIDs, key](ImageCaptureBackgroundShootingService& m) { return snapshot(m, photoIDs, key); },
      [assign, attributeID](ImageCaptureBackgroundShootingService&, const Snapshot& s) {
        restore(assign, attributeID, s);
      });
}

// Chooses the button text for a set of photos: the mixed label when their values differ, the
// value's name when they agree. Photos without a value count as a value of their own in that
// comparison.
std::string attributeAssignLabel(const ShootingInspectorState& state, const LiveShootingAttribute& attribute,
                                 const std::set<std::string>& photoIDs) {
  std::vector<std::optional<UUID>> values;
  const std::string key = attribute.attributeID.string();
  for (const auto& item : state.actionItems()) {
    if (!photoIDs.contains(item.id)) continue;
    const auto it = item.attributeAssignments.find(key);
    values.push_back(it == item.attributeAssignments.end() ? std::nullopt : std::optional(it->second));
  }
  const auto selection = LiveShootingAttributeBatchSelection::resolve(values);
  if (selection.kind == LiveShootingAttributeBatchSelection::Kind::mixed)
    return L::text("shooting.workspace.mixed");
  if (selection.kind == LiveShootingAttributeBatchSelection::Kind::uniform && selection.valueID) {
    if (const auto* value = attribute.value(*selection.valueID)) return value->displayName;
  }
  // Also reached when the photos agree on a value id that the attribute's catalog entry does not
  // contain.
  return L::text("shooting.attributes.unassigned");
}

ShootingAttributesPage::ShootingAttributesPage(ShootingInspectorState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* top = new QHBoxLayout;
  header_ = new QLabel(this);
  header_->setWordWrap(true);
  top->addWidget(header_, 1);
  // The catalog is edited in its own sheet, which the workspace view opens when it offers one.
  if (state_.context.commands()) {
    auto* edit = new QPushButton(QString::fromStdString(L::text("shooting.attributes.edit")), this);
    edit->setObjectName("editAttributes");
    connect(edit, &QPushButton::clicked, this, [this] {
      // Fetched again at the click, since the commands present at construction may be gone by
      // then.
      if (ShootingLiveViewCommands* commands = state_.context.commands()) commands->presentAttributeEditor();
    });
    top->addWidget(edit, 0, Qt::AlignTop);
  }
  layout->addLayout(top);
  // The group for what the camera takes next needs no photos, so it is not in the group menu, which is
  // shown only for photos to act on. Shown while the opened shooting is the one capturing.
  captureGroup_ = new QPushButton(QString::fromStdString(L::text("shooting.live.group.capture.menu")), this);
  captureGroup_->setObjectName("newCaptureGroup");
  captureGroup_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  connect(captureGroup_, &QPushButton::clicked, this, [this] {
    if (ShootingLiveViewCommands* commands = state_.context.commands()) commands->presentCaptureGroup();
  });
  layout->addWidget(captureGroup_, 0, Qt::AlignLeading);
  rows_ = new QWidget(this);
  rowsLayout_ = new QVBoxLayout(rows_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(8);
  layout->addWidget(rows_);
  hint_ = new QLabel(this);
  hint_->setWordWrap(true);
  hint_->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(hint_);
  info_ = new ShootingFileInfoPanel(state_, this);
  layout->addWidget(info_);
}

// Narrows the action photos to those that take part in live groups; rows and menus act on this
// set, while the header counts all action photos.
std::set<std::string> ShootingAttributesPage::eligibleIDs() const {
  std::set<std::string> ids;
  for (const auto& item : state_.actionItems()) {
    if (item.participatesInLiveGroup) ids.insert(item.id);
  }
  return ids;
}

void ShootingAttributesPage::refresh() {
  const auto* model = state_.model();
  const auto actionCount = state_.actionItems().size();
  header_->setText(actionCount >= 2 ? qtext(L::shootingPhotosSelected(static_cast<std::int64_t>(actionCount)))
                                    : QString());
  header_->setVisible(actionCount >= 2);

  // takeAt() hands over the layout item but not its widget, so both are deleted. Deleting the item
  // alone would leave the old rows behind as children of the container.
  while (auto* child = rowsLayout_->takeAt(0)) {
    delete child->widget();
    delete child;
  }
  std::vector<LiveShootingAttribute> catalog =
      model ? model->liveAttributeCatalog.value() : std::vector<LiveShootingAttribute>{};
  // Sorts a copy, so the model's catalog keeps its order. The stable sort leaves attributes with
  // equal sortOrder in catalog order.
  std::stable_sort(catalog.begin(), catalog.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  const auto ids = eligibleIDs();
  const bool canAssign = static_cast<bool>(state_.context.inputs().onAssignAttribute);
  const bool groupCallback = static_cast<bool>(state_.context.inputs().onAssignLiveGroup);
  // At most one of the two is true. Attribute rows need a catalog and eligible photos; the single
  // group button stands in when the rows are absent but photos and a group callback exist. If
  // neither holds, the hint is shown.
  const bool showsRows = !catalog.empty() && !ids.empty();
  const bool showsGroups = !showsRows && groupCallback && !ids.empty();

  const auto groupMenuButton = [this, ids](QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(ltext("shooting.workspace.group"));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    // The menu is filled each time it opens, so its entries reflect the state at that moment,
    // while the ids stay those of this refresh.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, ids] {
      menu->clear();
      if (const ShootingLiveViewParts* parts = state_.context.parts())
        parts->fillGroupMenu(menu, state_.context, ids);
    });
    button->setEnabled(state_.context.parts() != nullptr);
    return button;
  };

  if (showsRows) {
    for (const auto& attribute : catalog) {
      auto* row = new QWidget(rows_);
      auto* v = new QVBoxLayout(row);
      v->setContentsMargins(0, 0, 0, 0);
      v->setSpacing(6);
      auto* name = new QLabel(qtext(attribute.displayName), row);
      // Names are user text; as plain text, a name with angle brackets is not rendered as markup.
      name->setTextFormat(Qt::PlainText);
      name->setWordWrap(true);
      name->setForegroundRole(QPalette::PlaceholderText);
      v->addWidget(name);
      // This role is served by the group menu instead of a list of values.
      if (attribute.role == LiveShootingAttributeRole::legacyGroup) {
        v->addWidget(groupMenuButton(row));
      } else {
        auto* button = new QToolButton(row);
        button->setObjectName(qtext("attribute-" + attribute.attributeID.string()));
        button->setText(menuText(attributeAssignLabel(state_, attribute, ids)));
        button->setPopupMode(QToolButton::InstantPopup);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* menu = new QMenu(button);
        // Copied because the action outlives the loop and the local catalog that the reference
        // points into.
        const UUID attributeID = attribute.attributeID;
        menu->addAction(ltext("shooting.attributes.unassigned"), this, [this, ids, attributeID] {
          assignAttributeUndoably(state_, ids, attributeID, std::nullopt);
        });
        std::vector<LiveShootingAttributeValue> values = attribute.values;
        std::stable_sort(values.begin(), values.end(),
                         [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
        for (const auto& value : values) {
          const UUID valueID = value.valueID;
          menu->addAction(menuText(value.displayName), this, [this, ids, attributeID, valueID] {
            assignAttributeUndoably(state_, ids, attributeID, valueID);
          });
        }
        button->setMenu(menu);
        button->setEnabled(!ids.empty() && canAssign);
        v->addWidget(button);
      }
      rowsLayout_->addWidget(row);
      // Qt keeps a child hidden when it is added to a parent that is already visible, so the new
      // row is shown explicitly.
      row->show();
    }
  } else if (showsGroups) {
    auto* groups = groupMenuButton(rows_);
    rowsLayout_->addWidget(groups);
    groups->show();
  }
  captureGroup_->setVisible(state_.context.inputs().onCreateCaptureGroup && state_.context.commands());
  rows_->setVisible(showsRows || showsGroups);
  hint_->setVisible(!showsRows && !showsGroups);
  // An empty catalog is named first; otherwise the missing piece is a suitable selection.
  hint_->setText(ltext(catalog.empty() ? "shooting.attributes.filter.empty"
                                       : "shooting.attributes.assign.needSelection"));
  info_->refresh(true);
}

}  // namespace kelmora
