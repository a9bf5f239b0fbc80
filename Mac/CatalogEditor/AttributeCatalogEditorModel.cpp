/*
 * Holds the working copy of an attribute catalog while it is edited, together with the typed text
 * of its fields, the selection, one inline error and a focus request. Edits build a whole new
 * catalog through `Editing` and hand it to `apply`, which puts the previous one on the undo stack.
 * Methods ending in Silently leave the closing `changed()` to their caller, so that an operation
 * of several steps calls it after the last one. `finalCatalog` commits the open fields and yields
 * the result, or points at the field that was refused.
 */
#include "Mac/CatalogEditor/AttributeCatalogEditorModel.hpp"

#include <algorithm>
#include <utility>

#include "Mac/Foundation/L.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeCatalogEditing.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace Editing = LiveShootingAttributeCatalogEditing;
using Kind = LiveShootingAttributeNameCheck::Kind;

namespace {

constexpr std::string_view kDuplicateAttribute = "shooting.attributes.duplicate_attribute";
constexpr std::string_view kDuplicateValue = "shooting.attributes.duplicate_value";
constexpr std::string_view kAttributeAdded = "shooting.attributes.announce.attribute_added";
constexpr std::string_view kValueAdded = "shooting.attributes.announce.value_added";
constexpr std::string_view kPosition = "shooting.attributes.announce.position";
constexpr std::string_view kDeleted = "shooting.attributes.announce.deleted";

// Announced positions, fallback selections and the choice of focus come from this filtered,
// ordered list and not from `catalog_`, so attributes that `Editing::editable` leaves out don't
// count in them.
std::vector<LiveShootingAttribute> editableSorted(const std::vector<LiveShootingAttribute>& catalog) {
  return inCatalogOrder(Editing::editable(catalog));
}

// Drafts are kept exactly as typed and trimmed only when compared or committed, so a draft of
// blanks counts as empty without the field's text changing under the user.
std::string trimmed(std::string_view text) {
  return trimmingWhitespaceAndNewlines(text);
}

}  // namespace

// `original_` copies the catalog after it was put in order, so sorting alone never shows up as a
// change. Without an ID source, new attributes and values get random IDs; a caller that needs
// predictable IDs passes its own.
AttributeCatalogEditorModel::AttributeCatalogEditorModel(Catalog catalog,
                                                         std::optional<LiveShootingSession> referenceSession,
                                                         IDSource ids)
    : catalog_(inCatalogOrder(std::move(catalog))),
      referenceSession_(std::move(referenceSession)),
      original_(catalog_),
      ids_(ids ? std::move(ids) : IDSource([] { return UUID::random(); })) {
  const auto editable = editableSorted(catalog_);
  if (!editable.empty()) {
    selectedAttributeID_ = editable.front().attributeID;
    attributeNameDraft_ = editable.front().displayName;
  }
}

// The pointer leads into `catalog_` and stops describing the current catalog at the next `apply`
// or `step`. Methods here therefore copy the IDs and names they need beforehand, or look the
// attribute up again afterwards.
const LiveShootingAttribute* AttributeCatalogEditorModel::attribute(const UUID& attributeID) const {
  for (const auto& candidate : catalog_) {
    if (candidate.attributeID == attributeID) return &candidate;
  }
  return nullptr;
}

const LiveShootingAttribute* AttributeCatalogEditorModel::selectedAttribute() const {
  return selectedAttributeID_ ? attribute(*selectedAttributeID_) : nullptr;
}

std::string AttributeCatalogEditorModel::valueDraft(const UUID& attributeID) const {
  auto it = valueDrafts_.find(attributeID);
  return it == valueDrafts_.end() ? std::string() : it->second;
}

// Compares contents, not history: an edit that was undone leaves the catalog equal to `original_`
// and counts as no change. Text typed but not yet committed counts too, because `finalCatalog`
// would still take it in.
bool AttributeCatalogEditorModel::hasChanges() const {
  if (catalog_ != original_) return true;
  if (!trimmed(newAttributeDraft_).empty()) return true;
  for (const auto& [id, draft] : valueDrafts_) {
    if (!trimmed(draft).empty()) return true;
  }
  const auto* selected = selectedAttribute();
  return selected != nullptr && trimmed(attributeNameDraft_) != selected->displayName;
}

void AttributeCatalogEditorModel::setNewAttributeDraft(std::string text) {
  newAttributeDraft_ = std::move(text);
  changed();
}

void AttributeCatalogEditorModel::setAttributeNameDraft(std::string text) {
  attributeNameDraft_ = std::move(text);
  changed();
}

void AttributeCatalogEditorModel::setRenameDraft(std::string text) {
  renameDraft_ = std::move(text);
  changed();
}

void AttributeCatalogEditorModel::setSelectedValueID(std::optional<UUID> valueID) {
  const auto* selected = selectedAttribute();
  // A value ID is only meaningful within the selected attribute, so one that doesn't belong to it
  // becomes no selection.
  if (valueID && (selected == nullptr || selected->value(*valueID) == nullptr)) valueID.reset();
  selectedValueID_ = valueID;
  changed();
}

void AttributeCatalogEditorModel::setFocusRequest(std::optional<FocusTarget> target) {
  focusRequest_ = target;
  changed();
}

void AttributeCatalogEditorModel::beginNewAttribute() {
  // A refused name stays in its field with its error; nothing reaches the disk before the editor saves.
  (void)commitAttributeNameSilently();
  isAddingAttribute_ = true;
  focusRequest_ = FocusTarget::newAttribute;
  changed();
}

// The one error slot is overwritten, so the latest refusal replaces an error shown at another
// field. The message is also announced, which `finalCatalog` skips for clashes among its drafts by
// setting the slot directly.
void AttributeCatalogEditorModel::report(ErrorField field, std::string message) {
  inlineError_ = InlineError{field, message};
  announce(message);
}

void AttributeCatalogEditorModel::announce(const std::string& text) const {
  if (!text.empty() && announce_) announce_(text);
}

// Clears only a matching field's error, so that tidying one field doesn't hide a refusal still
// standing at another.
void AttributeCatalogEditorModel::clearError(const ErrorField& field) {
  if (inlineError_ && inlineError_->field == field) inlineError_.reset();
}

// An equal catalog is dropped here, so an edit without effect adds no undo step and keeps the redo
// steps. A real change empties the redo stack, since those catalogs followed from a state that has
// been left.
void AttributeCatalogEditorModel::apply(Catalog next) {
  if (next == catalog_) return;
  undoStack_.push_back(std::move(catalog_));
  redoStack_.clear();
  catalog_ = std::move(next);
}

// Serves both directions by swapping the roles of the stacks. With undo steps [A, B] and C
// current, undo makes B current, leaves [A] and puts C on the redo stack; redo then reverses
// exactly that. An empty source stack changes nothing.
void AttributeCatalogEditorModel::step(std::vector<Catalog>& from, std::vector<Catalog>& to) {
  if (from.empty()) return;
  Catalog restored = std::move(from.back());
  from.pop_back();
  to.push_back(std::move(catalog_));
  catalog_ = std::move(restored);
  repairSelection();
  changed();
}

void AttributeCatalogEditorModel::undo() {
  step(undoStack_, redoStack_);
}

void AttributeCatalogEditorModel::redo() {
  step(redoStack_, undoStack_);
}

// Brings the selection back in line after a whole catalog was swapped in. A selected attribute
// that still exists stays selected, otherwise the first editable one takes over. The name draft is
// reloaded from the catalog, because the old text could otherwise be committed over the name just
// restored, and a rename in progress ends.
void AttributeCatalogEditorModel::repairSelection() {
  const LiveShootingAttribute* selected = selectedAttribute();
  if (selected == nullptr) {
    const auto editable = editableSorted(catalog_);
    selectedAttributeID_ =
        editable.empty() ? std::optional<UUID>() : std::optional<UUID>(editable.front().attributeID);
    selected = selectedAttribute();
  }
  attributeNameDraft_ = selected == nullptr ? std::string() : selected->displayName;
  if (selectedValueID_ && (selected == nullptr || selected->value(*selectedValueID_) == nullptr)) {
    selectedValueID_.reset();
  }
  renamingValueID_.reset();
}

void AttributeCatalogEditorModel::select(const std::optional<UUID>& attributeID) {
  if (attributeID == selectedAttributeID_) return;
  selectSilently(attributeID);
  changed();
}

// The commit must come before the selection moves, because it applies the name draft to whichever
// attribute is selected at that moment; afterwards it would rename the new one.
void AttributeCatalogEditorModel::selectSilently(const std::optional<UUID>& attributeID) {
  if (attributeID == selectedAttributeID_) return;
  // A refused name stays in its field with its error; nothing reaches the disk before the editor saves.
  (void)commitAttributeNameSilently();
  selectedAttributeID_ = attributeID;
  selectedValueID_.reset();
  renamingValueID_.reset();
  const auto* selected = selectedAttribute();
  // From here the name field belongs to the new attribute, so its text is reloaded and errors tied
  // to the previous name or to a new value are dropped.
  attributeNameDraft_ = selected == nullptr ? std::string() : selected->displayName;
  clearError(ErrorField::attributeName());
  if (inlineError_ && inlineError_->field.kind == ErrorField::Kind::newValue) inlineError_.reset();
}

bool AttributeCatalogEditorModel::commitAttributeName() {
  const bool result = commitAttributeNameSilently();
  changed();
  return result;
}

// False means only that the name is taken; the draft then stays as typed. No selection, an
// unchanged name and a blank name all return true, the blank one after putting the current name
// back, so an attribute can't lose its name this way.
bool AttributeCatalogEditorModel::commitAttributeNameSilently() {
  const auto* selected = selectedAttribute();
  if (selected == nullptr) return true;
  const std::string name = trimmed(attributeNameDraft_);
  if (name == selected->displayName) return true;
  // Copied because `apply` moves the catalog that `selected` points into onto the undo stack.
  const UUID selectedID = selected->attributeID;
  const auto check = Editing::checkAttributeName(name, catalog_, selectedID);
  switch (check.kind) {
    case Kind::empty:
      attributeNameDraft_ = selected->displayName;
      return true;
    case Kind::duplicate:
      report(ErrorField::attributeName(), L::format(kDuplicateAttribute, {check.text}));
      return false;
    case Kind::valid:
      if (auto renamed = Editing::renamingAttribute(selectedID, check.text, catalog_)) {
        apply(std::move(*renamed));
        attributeNameDraft_ = check.text;
      }
      clearError(ErrorField::attributeName());
      return true;
  }
  return true;
}

void AttributeCatalogEditorModel::revertAttributeName() {
  const auto* selected = selectedAttribute();
  attributeNameDraft_ = selected == nullptr ? std::string() : selected->displayName;
  clearError(ErrorField::attributeName());
  changed();
}

bool AttributeCatalogEditorModel::commitRename() {
  const bool result = commitRenameSilently();
  changed();
  return result;
}

// A blank or unchanged name ends the rename without touching the catalog. A duplicate returns
// false and leaves `renamingValueID_` set, which keeps the rename open for another try.
bool AttributeCatalogEditorModel::commitRenameSilently() {
  const auto* selected = selectedAttribute();
  if (selected == nullptr || !renamingValueID_) return true;
  const UUID valueID = *renamingValueID_;
  const auto* value = selected->value(valueID);
  const std::string oldName = value == nullptr ? std::string() : value->displayName;
  const std::string newName = trimmed(renameDraft_);
  bool result = true;
  if (newName.empty() || newName == oldName) {
    renamingValueID_.reset();
  } else {
    const auto check = Editing::checkValueName(newName, *selected, valueID);
    if (check.kind == Kind::duplicate) {
      report(ErrorField::renameValue(valueID),
             L::format(kDuplicateValue, {check.text, selected->displayName}));
      result = false;
    } else {
      const UUID attributeID = selected->attributeID;
      if (auto renamed = Editing::renamingValue(valueID, attributeID, newName, catalog_)) {
        apply(std::move(*renamed));
      }
      renamingValueID_.reset();
      clearError(ErrorField::renameValue(valueID));
    }
  }
  // Runs for every outcome but the refused one, where the typed text must survive so that the user
  // can correct it.
  if (!renamingValueID_) renameDraft_.clear();
  return result;
}

// Works in a fixed order: attribute name, open rename, then the drafts of new attributes and
// values, which are checked against a catalog that already has the new names. The first refusal
// ends the attempt with no result, an inline error and focus on that field.
std::optional<AttributeCatalogEditorModel::Catalog> AttributeCatalogEditorModel::finalCatalog() {
  std::optional<Catalog> result;
  if (!commitAttributeNameSilently()) {
    focusRequest_ = FocusTarget::attributeName;
  } else if (renamingValueID_ && !commitRenameSilently()) {
    focusRequest_ = FocusTarget::renameValue;
  } else {
    // The new-attribute text takes part only while its field is open; value drafts of every
    // attribute do, selected or not. The merged catalog goes to the caller alone: `catalog_`, the
    // drafts and the undo stack stay as they are.
    auto commit = Editing::committingDrafts(isAddingAttribute_ ? newAttributeDraft_ : std::string(),
                                            valueDrafts_, catalog_);
    using CommitKind = Editing::DraftCommit::Kind;
    switch (commit.kind) {
      case CommitKind::committed:
        result = std::move(commit.catalog);
        break;
      case CommitKind::duplicateAttribute:
        inlineError_ =
            InlineError{ErrorField::newAttribute(), L::format(kDuplicateAttribute, {commit.existing})};
        focusRequest_ = FocusTarget::newAttribute;
        break;
      case CommitKind::duplicateValue: {
        // The clash may belong to an attribute that isn't selected, so it is selected first to
        // bring its field up. The error has to be set after that, since `selectSilently` clears
        // errors of new-value fields.
        if (selectedAttributeID_ != commit.attributeID) selectSilently(commit.attributeID);
        const auto* target = attribute(commit.attributeID);
        inlineError_ = InlineError{
            ErrorField::newValue(commit.attributeID),
            L::format(kDuplicateValue, {trimmed(valueDraft(commit.attributeID)),
                                        target == nullptr ? std::string() : target->displayName})};
        focusRequest_ = FocusTarget::newValue;
        break;
      }
    }
  }
  changed();
  return result;
}

// A blank name counts as giving up and closes the field. A duplicate keeps the field open with its
// text and the focus. A valid name closes it, selects the new attribute and moves the focus on to
// its first value.
void AttributeCatalogEditorModel::commitNewAttribute() {
  const auto check = Editing::checkAttributeName(newAttributeDraft_, catalog_);
  switch (check.kind) {
    case Kind::empty:
      cancelNewAttribute();
      return;
    case Kind::duplicate:
      report(ErrorField::newAttribute(), L::format(kDuplicateAttribute, {check.text}));
      focusRequest_ = FocusTarget::newAttribute;
      break;
    case Kind::valid: {
      auto added = Editing::addingAttribute(check.text, catalog_, ids_());
      if (!added) return;
      apply(std::move(added->first));
      isAddingAttribute_ = false;
      newAttributeDraft_.clear();
      inlineError_.reset();
      // Set directly and not through `selectSilently`, so the name draft is filled from the
      // checked text without another commit of the old one.
      selectedAttributeID_ = added->second;
      selectedValueID_.reset();
      attributeNameDraft_ = check.text;
      announce(L::format(kAttributeAdded, {check.text}));
      focusRequest_ = FocusTarget::newValue;
      break;
    }
  }
  changed();
}

void AttributeCatalogEditorModel::cancelNewAttribute() {
  isAddingAttribute_ = false;
  newAttributeDraft_.clear();
  clearError(ErrorField::newAttribute());
  // With no editable attribute left there is no list entry to return to, so no focus is requested.
  focusRequest_ = editableSorted(catalog_).empty() ? std::optional<FocusTarget>()
                                                   : std::optional<FocusTarget>(FocusTarget::attributeList);
  changed();
}

// Drafts are kept per attribute, so half-typed text survives a change of selection until it is
// added, cleared or its attribute deleted. Typing also withdraws that attribute's own error, as it
// referred to the earlier text.
void AttributeCatalogEditorModel::setValueDraft(std::string text, const UUID& attributeID) {
  valueDrafts_[attributeID] = std::move(text);
  clearError(ErrorField::newValue(attributeID));
  changed();
}

void AttributeCatalogEditorModel::clearValueDraft() {
  if (!selectedAttributeID_) return;
  valueDrafts_[*selectedAttributeID_] = "";
  clearError(ErrorField::newValue(*selectedAttributeID_));
  changed();
}

// True means there was nothing to add: no selection or a blank draft. An added value returns false
// just as a refused one does, so the result must not be read as success.
bool AttributeCatalogEditorModel::addValueFromDraft() {
  const auto* selected = selectedAttribute();
  if (selected == nullptr) return true;
  const UUID attributeID = selected->attributeID;
  const std::string draft = valueDraft(attributeID);
  const auto check = Editing::checkValueName(draft, *selected);
  if (check.kind == Kind::empty) return true;
  if (check.kind == Kind::duplicate) {
    report(ErrorField::newValue(attributeID),
           L::format(kDuplicateValue, {trimmed(draft), selected->displayName}));
    changed();
    return false;
  }
  auto added = Editing::addingValue(check.text, attributeID, catalog_, ids_());
  if (!added) return false;
  apply(std::move(*added));
  valueDrafts_[attributeID] = "";
  inlineError_.reset();
  // Looked up again because `selected` still points at the attribute as it was before the
  // addition, and the announced count has to include the new value.
  const auto* now = attribute(attributeID);
  const auto count = static_cast<std::int64_t>(now == nullptr ? 0 : now->values.size());
  announce(L::format(kValueAdded, {check.text}) + ", " + L::attributeValueCount(count));
  changed();
  return false;
}

void AttributeCatalogEditorModel::beginRenameSelectedValue() {
  const auto* selected = selectedAttribute();
  if (selected == nullptr) return;
  std::optional<UUID> target = selectedValueID_;
  // Without a selected value the first one in catalog order is taken, and it becomes the selection
  // too, so that selection and rename field agree. An attribute without values leaves everything
  // as it was.
  if (!target) {
    const auto values = inCatalogOrder(selected->values);
    if (!values.empty()) target = values.front().valueID;
  }
  if (!target) return;
  const auto* value = selected->value(*target);
  if (value == nullptr) return;
  selectedValueID_ = target;
  renamingValueID_ = target;
  renameDraft_ = value->displayName;
  focusRequest_ = FocusTarget::renameValue;
  changed();
}

void AttributeCatalogEditorModel::cancelRename() {
  if (renamingValueID_) clearError(ErrorField::renameValue(*renamingValueID_));
  renamingValueID_.reset();
  renameDraft_.clear();
  changed();
}

void AttributeCatalogEditorModel::moveSelectedAttribute(std::int64_t offset) {
  if (!selectedAttributeID_) return;
  const UUID id = *selectedAttributeID_;
  auto moved = Editing::movingAttribute(id, offset, catalog_);
  // A move that changes nothing ends here without an announcement.
  if (moved == catalog_) return;
  apply(std::move(moved));
  const auto editable = editableSorted(catalog_);
  auto it =
      std::find_if(editable.begin(), editable.end(), [&](const auto& a) { return a.attributeID == id; });
  if (it != editable.end()) {
    // Positions are spoken from one: the attribute at index 2 of the editable list is announced as
    // position 3.
    announce(L::format(kPosition, {it->displayName, static_cast<std::int64_t>(it - editable.begin()) + 1}));
  }
  changed();
}

void AttributeCatalogEditorModel::moveSelectedValue(std::int64_t offset) {
  if (!selectedAttributeID_ || !selectedValueID_) return;
  const UUID attributeID = *selectedAttributeID_;
  const UUID valueID = *selectedValueID_;
  // Both IDs were copied above, so the value can be found again in the new catalog and its
  // position counted among its own attribute's values.
  auto moved = Editing::movingValue(valueID, attributeID, offset, catalog_);
  if (moved == catalog_) return;
  apply(std::move(moved));
  if (const auto* selected = selectedAttribute()) {
    const auto values = inCatalogOrder(selected->values);
    auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.valueID == valueID; });
    if (it != values.end()) {
      announce(L::format(kPosition, {it->displayName, static_cast<std::int64_t>(it - values.begin()) + 1}));
    }
  }
  changed();
}

// Position and name are taken before the removal, since afterwards neither can be found. An ID
// that isn't in the editable list changes nothing.
void AttributeCatalogEditorModel::deleteAttribute(const UUID& attributeID) {
  const auto before = editableSorted(catalog_);
  auto it =
      std::find_if(before.begin(), before.end(), [&](const auto& a) { return a.attributeID == attributeID; });
  if (it == before.end()) return;
  const auto position = static_cast<std::size_t>(it - before.begin());
  const std::string name = it->displayName;
  apply(Editing::removingAttribute(attributeID, catalog_));
  valueDrafts_.erase(attributeID);
  const auto after = editableSorted(catalog_);
  std::optional<UUID> next;
  // Selects what moved into the gap, or the new last one. Of A, B, C, deleting B (index 1) selects
  // C; deleting C (index 2) is capped at index 1 and selects B.
  if (!after.empty()) next = after[std::min(position, after.size() - 1)].attributeID;
  // Cleared first so that `selectSilently` finds no selected attribute: its commit then does
  // nothing, and the pending name draft can't be applied to an attribute during the deletion.
  selectedAttributeID_.reset();
  selectSilently(next);
  announce(L::format(kDeleted, {name}));
  focusRequest_ =
      after.empty() ? std::optional<FocusTarget>() : std::optional<FocusTarget>(FocusTarget::attributeList);
  changed();
}

void AttributeCatalogEditorModel::deleteValue(const UUID& valueID) {
  const auto* selected = selectedAttribute();
  if (selected == nullptr) return;
  const UUID attributeID = selected->attributeID;
  const auto before = inCatalogOrder(selected->values);
  auto it = std::find_if(before.begin(), before.end(), [&](const auto& v) { return v.valueID == valueID; });
  if (it == before.end()) return;
  const auto position = static_cast<std::size_t>(it - before.begin());
  const std::string name = it->displayName;
  apply(Editing::removingValue(valueID, attributeID, catalog_));
  const auto* now = attribute(attributeID);
  const auto after = now == nullptr ? std::vector<LiveShootingAttributeValue>() : inCatalogOrder(now->values);
  // The same rule as for attributes: the value that moved into the gap, else the last one, else
  // none.
  selectedValueID_ = after.empty() ? std::optional<UUID>()
                                   : std::optional<UUID>(after[std::min(position, after.size() - 1)].valueID);
  announce(L::format(kDeleted, {name}));
  // Once the last value is gone the list has nothing to focus, so the field for a new value gets
  // it.
  focusRequest_ = after.empty() ? FocusTarget::newValue : FocusTarget::valueList;
  changed();
}

}  // namespace kelmora
