#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Mac/Receiver/ShootingSessionRecord.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Defaults/DefaultsObservation.hpp"
#include "Platform/Observation/Subscription.hpp"

class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QMessageBox;
class QVBoxLayout;

namespace kelmora {

class Defaults;
class ImageCaptureBackgroundShootingService;
class ShootingWorkspaceHistory;
class ShootingSplitHandle;
class ShootingWhiteBalanceProgressBar;
class ShootingWorkspaceHeader;
class UndoManager;

// The window content of an open shooting: header and status, the filmstrip (leading column or bottom
// row), the viewer and the inspector with their split handles, and every alert and sheet of the
// workspace. It is made once by the workspace host and lives while the shooting section shows the
// workspace; its presentation state lives in its members, photos, selection and marks in the model it
// observes. The filmstrip, viewer and inspector come from the parts it is given, which must build all
// three (the view throws std::logic_error otherwise); the viewer lays its own player.
//
// Main thread only. Alerts and sheets are window-modal and open without blocking; each is driven by one
// member (a flag or an optional value) and writes it back when it closes. Re-renders from model changes
// are coalesced onto the next event-loop turn (refreshNow applies them at once).
class ShootingLiveView : public QWidget {
 public:
  // `defaults`: the settings' store; none: the standard user defaults. `parts`: what the panes and
  // their pieces are built from; required (std::logic_error without them).
  explicit ShootingLiveView(ShootingLiveViewInputs inputs, std::shared_ptr<Defaults> defaults = nullptr,
                            QWidget* parent = nullptr,
                            std::shared_ptr<const ShootingLiveViewParts> parts = nullptr);
  ~ShootingLiveView() override;

  const ShootingLiveViewInputs& inputs() const { return inputs_; }
  // A new host value (the host hands only unequal ones): header, callbacks and live groups follow it.
  void setInputs(ShootingLiveViewInputs inputs);
  // The window's undo manager; it becomes the model's while the view is shown.
  void setUndoManager(std::shared_ptr<UndoManager> manager);
  // What the view gives its parts (its panes, its commands, the parts it was built from).
  ShootingLiveViewContext& context();
  void refreshNow();

  // ---- Accessors over the model ----
  std::optional<ShootingFilmstripItem> selected() const;
  // The multi-selection when not empty, else the selected photo, else nothing.
  std::set<std::string> actionIDs() const;
  std::vector<ShootingFilmstripItem> actionItems() const;
  std::optional<ShootingSessionRecord> currentRecord() const;

  // ---- Photo actions (an empty set means the action photos, except for a transfer) ----
  void beginOriginalExport(std::set<std::string> ids);
  void beginConvertExport(std::set<std::string> ids);
  // Keeps the first of each ID and asks for confirmation; nothing for an empty list.
  void requestTrash(const std::vector<std::string>& ids);
  // The confirmed trash: trashes the pending photos and reports, or offers permanent deletion.
  void trashSelected();
  // The confirmed permanent deletion of the selected photo; a failure is reported in the summary.
  void permanentlyDeleteSelected();
  // The confirmed deletion of the current session's files (the record presented by the alert).
  void deleteSessionFiles(const ShootingSessionRecord& record);
  // Long edge in pixels of the image the viewer shows, for the native-detail rule.
  double displayedLongEdge() const;

  // ---- Presentation state (the alert or sheet shows while it is set) ----
  std::string trashAlertTitle() const;
  std::string trashAlertMessage() const;
  const std::vector<std::string>& pendingTrashIDs() const { return pendingTrashIDs_; }
  bool confirmTrash() const { return confirmTrash_; }
  bool confirmPermanent() const { return confirmPermanent_; }
  const std::optional<std::string>& operationSummary() const { return operationSummary_; }
  const std::optional<std::string>& deletionSummary() const { return deletionSummary_; }
  void setOpenFailure(std::optional<std::string> message);
  void presentRename();
  void presentSessionDelete();
  void presentCaptureGroup();
  // Where a conversion of photos goes (the shell shows the conversion section); unset: nowhere.
  std::function<void(const std::vector<std::string>& photoIDs, const std::string& title,
                     const std::optional<UUID>& sessionID)>
      onConvertHandoff;
  // The window-modal box or dialog shown now for a presentation ("trashAlert", "permanentAlert",
  // "operationSummaryAlert", …), or null.
  QWidget* presented(const std::string& name) const;

  // ---- Layout (for the window and tests) ----
  FilmstripPlacement placement() const;
  double shownLeadingWidth() const;
  double shownBottomHeight() const;
  double shownInspectorWidth() const;
  std::optional<double> liveLeadingWidth() const { return liveFilmstripWidthLeading_; }
  std::optional<double> liveBottomHeight() const { return liveFilmstripHeightBottom_; }
  std::optional<double> liveInspectorWidth() const { return liveInspectorWidth_; }
  ShootingSplitHandle* leadingHandle() const { return leadingHandle_; }
  ShootingSplitHandle* bottomHandle() const { return bottomHandle_; }
  ShootingSplitHandle* inspectorHandle() const { return inspectorHandle_; }
  QWidget* filmstrip() const { return filmstrip_; }
  QWidget* viewer() const { return viewer_; }
  QWidget* inspector() const { return inspector_; }
  ShootingWorkspaceHeader* header() const { return header_; }
  ShootingWhiteBalanceProgressBar* whiteBalanceProgress() const { return whiteBalanceProgress_; }
  int filmstripScrollToken() const { return filmstripScrollToken_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  ImageCaptureBackgroundShootingService& model() const;
  // The history of shootings the view leaves and deletes from (the model's, written by name).
  ShootingWorkspaceHistory& history() const;
  // The items of `ids` in the visible order, else in the full filmstrip's order.
  std::vector<ShootingFilmstripItem> actionItemsFor(const std::set<std::string>& ids) const;
  Defaults& defaults() const;
  class Context;
  void buildParts();
  void buildBody();
  void observeModel();
  void scheduleRefresh();
  void refreshHeader();
  void refreshTop();
  void arrangeBody();
  void applySizes(bool live);
  void selectedPhotoChanged();
  void placementChanged();
  void handleBack();
  void fillSessionMenu(class QMenu* menu);
  void stopPlayback();

  // Presentations (ShootingLiveViewAlerts.cpp).
  void syncPresentations();
  void syncPresentation(const std::string& name, bool shown, const std::function<QWidget*()>& make);
  QMessageBox* makeAlert(const std::string& title, const std::string& message);
  QWidget* makeTrashAlert();
  QWidget* makePermanentAlert();
  QWidget* makeMessageAlert(const std::string& title, const std::string& message, std::function<void()> ok);
  QWidget* makeRenameAlert(const UUID& sessionID);
  QWidget* makeDeleteSessionAlert(const ShootingSessionRecord& record);
  QWidget* makeCaptureGroupSheet();
  QWidget* makeLightroomPickAlert();

  ShootingLiveViewInputs inputs_;
  std::shared_ptr<Defaults> defaults_;
  std::shared_ptr<UndoManager> undoManager_;
  std::shared_ptr<const ShootingLiveViewParts> parts_;
  std::unique_ptr<Context> context_;

  // Sheets, alerts and their drafts.
  bool confirmTrash_ = false;
  std::vector<std::string> pendingTrashIDs_;
  bool confirmPermanent_ = false;
  std::optional<std::string> openFailure_;
  std::optional<std::string> operationSummary_;
  bool showRename_ = false;
  std::string renameDraft_;
  bool showCaptureGroup_ = false;
  std::string captureGroupName_;
  bool showDelete_ = false;
  std::optional<std::string> deletionSummary_;
  bool dismissAfterDeletionSummary_ = false;
  std::map<std::string, QPointer<QWidget>> presented_;

  // Layout: live split sizes while a drag runs.
  std::optional<double> liveFilmstripWidthLeading_;
  std::optional<double> liveFilmstripHeightBottom_;
  std::optional<double> liveInspectorWidth_;
  std::string shownPlacementRaw_;
  int filmstripScrollToken_ = 0;

  // Widgets.
  QVBoxLayout* column_ = nullptr;
  QWidget* headerBand_ = nullptr;
  ShootingWorkspaceHeader* header_ = nullptr;
  ShootingWhiteBalanceProgressBar* whiteBalanceProgress_ = nullptr;
  QWidget* headerDivider_ = nullptr;
  QWidget* workflow_ = nullptr;
  QWidget* workflowDivider_ = nullptr;
  QWidget* body_ = nullptr;
  QHBoxLayout* bodyRow_ = nullptr;
  QVBoxLayout* centre_ = nullptr;
  ShootingFilmstripPart* filmstrip_ = nullptr;
  ShootingViewerPart* viewer_ = nullptr;
  ShootingInspectorPart* inspector_ = nullptr;
  ShootingSplitHandle* leadingHandle_ = nullptr;
  ShootingSplitHandle* bottomHandle_ = nullptr;
  ShootingSplitHandle* inspectorHandle_ = nullptr;
  std::unique_ptr<QObject> keyMonitor_;

  std::vector<Subscription> subscriptions_;
  std::vector<DefaultsObservation> settingObservations_;
  std::optional<std::string> shownSelectedID_;
  bool refreshQueued_ = false;
  bool alive_ = true;
};

}  // namespace kelmora
