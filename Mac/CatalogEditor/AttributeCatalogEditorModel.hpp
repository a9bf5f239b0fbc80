#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Observation/ObservableObject.hpp"
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

// The working copy behind an editor of an attribute catalog (a shooting's or a preset's): the catalog,
// the selection of one attribute and one of its values, the texts of the open fields, at most one inline
// error, a one-shot focus request for the view, and its own undo and redo stacks of whole catalogs. The
// stacks are the editor's alone, never the window's: cancelling the editor drops its edits with it, and
// the window's undo can never bring them back. Nothing is written anywhere: the owner takes
// `finalCatalog()` and stores it.
//
// Main queue only. Every operation that changes the state sends objectWillChange once, at its end.
class AttributeCatalogEditorModel : public ObservableObject {
 public:
  using Catalog = std::vector<LiveShootingAttribute>;

  enum class FocusTarget { attributeList, newAttribute, attributeName, valueList, newValue, renameValue };

  struct ErrorField {
    enum class Kind { newValue, renameValue, newAttribute, attributeName };
    Kind kind = Kind::newAttribute;
    UUID id;  // the attribute (newValue) or the value (renameValue); nil for the other two

    static ErrorField newValue(const UUID& attributeID) { return {Kind::newValue, attributeID}; }
    static ErrorField renameValue(const UUID& valueID) { return {Kind::renameValue, valueID}; }
    static ErrorField newAttribute() { return {Kind::newAttribute, UUID()}; }
    static ErrorField attributeName() { return {Kind::attributeName, UUID()}; }
    bool operator==(const ErrorField&) const = default;
  };

  struct InlineError {
    ErrorField field;
    std::string message;  // finished, localised
    bool operator==(const InlineError&) const = default;
  };

  // Makes new attribute and value IDs; tests give a predictable one.
  using IDSource = std::function<UUID()>;

  AttributeCatalogEditorModel(Catalog catalog, std::optional<LiveShootingSession> referenceSession,
                              IDSource ids = {});

  // Where announcements for assistive technology go (the view shows them in an accessible status).
  void setAnnouncer(std::function<void(const std::string&)> announce) { announce_ = std::move(announce); }

  // State.
  const Catalog& catalog() const { return catalog_; }
  const Catalog& original() const { return original_; }
  const std::optional<LiveShootingSession>& referenceSession() const { return referenceSession_; }
  const std::optional<UUID>& selectedAttributeID() const { return selectedAttributeID_; }
  const std::optional<UUID>& selectedValueID() const { return selectedValueID_; }
  bool isAddingAttribute() const { return isAddingAttribute_; }
  const std::string& newAttributeDraft() const { return newAttributeDraft_; }
  const std::map<UUID, std::string>& valueDrafts() const { return valueDrafts_; }
  const std::string& attributeNameDraft() const { return attributeNameDraft_; }
  const std::optional<UUID>& renamingValueID() const { return renamingValueID_; }
  const std::string& renameDraft() const { return renameDraft_; }
  const std::optional<InlineError>& inlineError() const { return inlineError_; }
  const std::optional<FocusTarget>& focusRequest() const { return focusRequest_; }
  bool canUndo() const { return !undoStack_.empty(); }
  bool canRedo() const { return !redoStack_.empty(); }
  std::size_t undoDepth() const { return undoStack_.size(); }
  std::size_t redoDepth() const { return redoStack_.size(); }

  const LiveShootingAttribute* selectedAttribute() const;
  std::string valueDraft(const UUID& attributeID) const;
  bool hasChanges() const;

  // What the views write directly (field texts, the value list's selection, focus bookkeeping).
  void setNewAttributeDraft(std::string text);
  void setAttributeNameDraft(std::string text);
  void setRenameDraft(std::string text);
  void setSelectedValueID(std::optional<UUID> valueID);
  void setFocusRequest(std::optional<FocusTarget> target);
  // Opens the new-attribute field: commits the name draft first, then asks for focus in the field.
  void beginNewAttribute();

  void select(const std::optional<UUID>& attributeID);
  bool commitAttributeName();
  void revertAttributeName();
  bool commitRename();
  // The catalog with every draft committed, or none when a draft is refused (the error and focus
  // request then name its field). The working catalog itself keeps no drafts.
  std::optional<Catalog> finalCatalog();
  void undo();
  void redo();

  // Editing commands.
  void commitNewAttribute();
  void cancelNewAttribute();
  void setValueDraft(std::string text, const UUID& attributeID);
  void clearValueDraft();
  // True when there was nothing to add (no attribute selected, or a blank draft).
  bool addValueFromDraft();
  void beginRenameSelectedValue();
  void cancelRename();
  void moveSelectedAttribute(std::int64_t offset);
  void moveSelectedValue(std::int64_t offset);
  void deleteAttribute(const UUID& attributeID);
  void deleteValue(const UUID& valueID);

 private:
  void apply(Catalog next);
  void step(std::vector<Catalog>& from, std::vector<Catalog>& to);
  void repairSelection();
  bool commitAttributeNameSilently();
  bool commitRenameSilently();
  void selectSilently(const std::optional<UUID>& attributeID);
  void report(ErrorField field, std::string message);
  void announce(const std::string& text) const;
  void clearError(const ErrorField& field);
  void changed() { objectWillChange().send(); }
  const LiveShootingAttribute* attribute(const UUID& attributeID) const;

  Catalog catalog_;
  std::optional<UUID> selectedAttributeID_;
  std::optional<UUID> selectedValueID_;
  bool isAddingAttribute_ = false;
  std::string newAttributeDraft_;
  std::map<UUID, std::string> valueDrafts_;
  std::string attributeNameDraft_;
  std::optional<UUID> renamingValueID_;
  std::string renameDraft_;
  std::optional<InlineError> inlineError_;
  std::optional<FocusTarget> focusRequest_;
  const std::optional<LiveShootingSession> referenceSession_;
  const Catalog original_;
  std::vector<Catalog> undoStack_;
  std::vector<Catalog> redoStack_;
  IDSource ids_;
  std::function<void(const std::string&)> announce_;
};

}  // namespace kelmora
