/*
 * Builds the workspace's alerts and sheets and keeps the ones on screen in step with the view's
 * state. The present and set methods change a member and call syncPresentations(), which compares
 * each condition with the widget stored under its name in presented_ and opens or closes it. When
 * the user closes a box, its finished handler removes the entry, resets the state behind it, runs
 * the chosen action and syncs again, so an action can lead straight to another alert. That order
 * matters: state left set would bring the same box back at the next sync.
 */
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/Foundation/Views/PlainMessageText.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Mac/Workspace/Views/ShootingLiveView.hpp"

namespace kelmora {

namespace {

QString text(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

QString q(const std::string& value) {
  return QString::fromStdString(value);
}

// Strips whitespace at both ends and keeps it inside: for "  Set A " the first kept index is 2 and
// the last is 6, so 5 characters remain, "Set A". A name of whitespace alone gives an empty
// string.
std::string trimmedName(const std::string& name) {
  const auto first = name.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Null covers two cases: a name with no entry, and an entry whose widget is closed or already
// destroyed, since QPointer clears itself.
QWidget* ShootingLiveView::presented(const std::string& name) const {
  auto it = presented_.find(name);
  return it == presented_.end() ? nullptr : it->second.data();
}

// Brings one presentation in line with its state. `make` runs when the widget has to open and must
// return a new, unshown one; a widget that is already open is left alone, so it keeps the text it
// was built with.
void ShootingLiveView::syncPresentation(const std::string& name, bool shown,
                                        const std::function<QWidget*()>& make) {
  QPointer<QWidget>& open = presented_[name];
  if (shown && !open) {
    QWidget* widget = make();
    widget->setObjectName(q(name));
    widget->setWindowModality(Qt::WindowModal);
    // Qt deletes the widget after it closes, so nobody else may delete it; the QPointer in
    // presented_ then turns null instead of dangling.
    widget->setAttribute(Qt::WA_DeleteOnClose);
    open = widget;
    if (auto* box = qobject_cast<QMessageBox*>(widget)) keepRoomForTitle(*box);
    if (auto* dialog = qobject_cast<QDialog*>(widget)) {
      // open() returns at once, unlike exec(), so the answer arrives later through the finished
      // signal.
      dialog->open();
    } else {
      widget->show();
    }
  } else if (!shown && open) {
    QWidget* widget = open;
    open = nullptr;
    // The state has already changed, so the finished handler must not run for this close: it would
    // reset members and could act as if the user had answered. The entry is emptied first, so
    // presented() no longer reports the closing widget.
    widget->disconnect(this);
    widget->close();
  }
}

// Call this after changing any member that drives a presentation. Repeated calls are harmless
// while the state is unchanged, because a presentation that already matches its condition is
// skipped. The `make` callbacks run inside this call or not at all.
void ShootingLiveView::syncPresentations() {
  auto removal = inputs_.workspace->removal();
  syncPresentation("trashAlert", confirmTrash_, [this] { return makeTrashAlert(); });
  syncPresentation("permanentAlert", confirmPermanent_, [this] { return makePermanentAlert(); });
  syncPresentation("openFailureAlert", openFailure_.has_value(), [this] {
    return makeMessageAlert(L::text("shooting.open.failed"), openFailure_.value_or(""),
                            [this] { openFailure_.reset(); });
  });
  // These two presentations are driven by the removal object's values, not by members of the view;
  // without that object both count as not shown.
  const bool externalMessage = removal && removal->lastExternalEditMessage.value().has_value();
  syncPresentation("externalEditAlert", externalMessage, [this, removal] {
    // The box keeps this callback until it is destroyed, so it holds the removal object weakly and
    // does not extend its life.
    std::weak_ptr<ShootingWorkspaceRemoval> weak = removal;
    return makeMessageAlert(L::text("shooting.versions.external.title"),
                            removal->lastExternalEditMessage.value().value_or(""), [weak] {
                              if (auto r = weak.lock()) r->lastExternalEditMessage.set(std::nullopt);
                            });
  });
  const bool pick = removal && !removal->lightroomVersionPickCandidates.value().empty();
  syncPresentation("lightroomPickAlert", pick, [this] { return makeLightroomPickAlert(); });
  syncPresentation("operationSummaryAlert", operationSummary_.has_value(), [this] {
    return makeMessageAlert(L::text("shooting.workspace.file"), operationSummary_.value_or(""),
                            [this] { operationSummary_.reset(); });
  });
  const auto& session = model().session.value();
  // The flag alone is not enough: renaming also needs an open session, whose ID is copied into the
  // dialog's handler.
  syncPresentation("renameAlert", showRename_ && session.has_value(),
                   [this, session] { return makeRenameAlert(session->sessionID); });
  const auto record = currentRecord();
  syncPresentation("deleteSessionAlert", showDelete_ && record.has_value(),
                   [this, record] { return makeDeleteSessionAlert(*record); });
  syncPresentation("captureGroupSheet", showCaptureGroup_, [this] { return makeCaptureGroupSheet(); });
  syncPresentation("deletionSummaryAlert", deletionSummary_.has_value(), [this] {
    return makeMessageAlert(L::text("shooting.history.delete"), deletionSummary_.value_or(""), [this] {
      deletionSummary_.reset();
      // std::exchange reads the flag and clears it in one step, so a later deletion summary does
      // not dismiss a review again on the strength of this one.
      if (std::exchange(dismissAfterDeletionSummary_, false)) history().dismissCompletedReview();
    });
  });
}

// Common base of the message boxes: a child of the view, without buttons and not yet shown.
// Callers add the buttons and the finished handler, and syncPresentation() opens it.
QMessageBox* ShootingLiveView::makeAlert(const std::string& title, const std::string& message) {
  auto* box = new QMessageBox(this);
  box->setIcon(QMessageBox::Warning);
  // Titles and messages carry file and shooting names: plain text only.
  box->setTextFormat(Qt::PlainText);
  box->setText(q(title));
  setPlainInformativeText(*box, q(message));
  box->setWindowTitle(q(title));
  return box;
}

QWidget* ShootingLiveView::makeTrashAlert() {
  QMessageBox* box = makeAlert(trashAlertTitle(), trashAlertMessage());
  QPushButton* trash = box->addButton(text("shooting.mac.trash.action"), QMessageBox::DestructiveRole);
  trash->setObjectName("confirmTrash");
  QPushButton* cancel = box->addButton(text("common.cancel"), QMessageBox::RejectRole);
  cancel->setObjectName("cancel");
  // Return picks Cancel, so trashing takes a deliberate click or a change of focus.
  box->setDefaultButton(cancel);
  connect(box, &QMessageBox::finished, this, [this, box, trash] {
    // Removed before the action runs, because trashSelected() may sync while this box still
    // exists. With the entry gone, that sync neither closes the box a second time nor takes it for
    // a current one.
    presented_.erase("trashAlert");
    confirmTrash_ = false;
    // Comparing with the one destructive button makes every other way of closing count as Cancel.
    // pendingTrashIDs_ still holds the IDs that the alert was opened for.
    if (box->clickedButton() == trash) trashSelected();
    syncPresentations();
  });
  return box;
}

QWidget* ShootingLiveView::makePermanentAlert() {
  QMessageBox* box = makeAlert(L::text("shooting.mac.delete.permanent.title"),
                               L::text("shooting.mac.delete.permanent.message"));
  QPushButton* remove =
      box->addButton(text("shooting.mac.delete.permanent.action"), QMessageBox::DestructiveRole);
  remove->setObjectName("confirmPermanent");
  QPushButton* cancel = box->addButton(text("common.cancel"), QMessageBox::RejectRole);
  cancel->setObjectName("cancel");
  box->setDefaultButton(cancel);
  connect(box, &QMessageBox::finished, this, [this, box, remove] {
    presented_.erase("permanentAlert");
    confirmPermanent_ = false;
    // A failure in here sets operationSummary_, whose alert then opens while this box is
    // finishing.
    if (box->clickedButton() == remove) permanentlyDeleteSelected();
    syncPresentations();
  });
  return box;
}

// `ok` runs however the box is closed, not just on its button. It has to clear the state that
// showed the message, or the sync after it would open the same alert again.
QWidget* ShootingLiveView::makeMessageAlert(const std::string& title, const std::string& message,
                                            std::function<void()> ok) {
  QMessageBox* box = makeAlert(title, message);
  box->setIcon(QMessageBox::Information);
  QPushButton* button = box->addButton(text("common.ok"), QMessageBox::AcceptRole);
  button->setObjectName("ok");
  const std::string name = title;
  connect(box, &QMessageBox::finished, this, [this, box, ok] {
    // Several presentations share this builder and it is not told their name, so the entry is
    // found by its widget.
    for (auto it = presented_.begin(); it != presented_.end(); ++it) {
      if (it->second == box) {
        presented_.erase(it);
        break;
      }
    }
    if (ok) ok();
    syncPresentations();
  });
  return box;
}

QWidget* ShootingLiveView::makeLightroomPickAlert() {
  auto removal = inputs_.workspace->removal();
  QMessageBox* box = makeAlert(L::text("shooting.versions.external.lightroomPick.title"),
                               L::text("shooting.versions.external.lightroomPick.message"));
  // Pairs each button with its version, so the answer is matched by button and two versions with
  // the same display name stay distinct.
  std::vector<std::pair<QAbstractButton*, UUID>> choices;
  for (const auto& version : removal->lightroomVersionPickCandidates.value()) {
    choices.emplace_back(box->addButton(q(version.displayName), QMessageBox::AcceptRole), version.versionID);
  }
  QPushButton* fresh = box->addButton(text("shooting.versions.action.lightroomNew"), QMessageBox::AcceptRole);
  box->addButton(text("common.cancel"), QMessageBox::RejectRole);
  std::weak_ptr<ShootingWorkspaceRemoval> weak = removal;
  connect(box, &QMessageBox::finished, this, [this, box, fresh, choices, weak] {
    presented_.erase("lightroomPickAlert");
    auto r = weak.lock();
    if (!r) return;
    // Cleared before the edit starts, so the pick no longer counts as pending and candidates set
    // during the edit call would not be wiped afterwards. Cancel does just this and starts no
    // edit.
    r->lightroomVersionPickCandidates.set({});
    // The new-version choice passes true and no ID; a listed version passes false and its own ID.
    if (box->clickedButton() == fresh) r->editSelectedInLightroom(true, std::nullopt);
    for (const auto& [button, versionID] : choices) {
      if (box->clickedButton() == button) r->editSelectedInLightroom(false, versionID);
    }
    syncPresentations();
  });
  return box;
}

// The session ID is copied into the handler, so the new name goes to the session the dialog was
// opened for. The field starts from renameDraft_ and writes each change back to it.
QWidget* ShootingLiveView::makeRenameAlert(const UUID& sessionID) {
  auto* dialog = new QDialog(this);
  dialog->setWindowTitle(text("shooting.history.rename"));
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(new QLabel(text("shooting.history.rename"), dialog));
  auto* field = new QLineEdit(q(renameDraft_), dialog);
  field->setObjectName("renameField");
  field->setPlaceholderText(text("shooting.history.name"));
  connect(field, &QLineEdit::textChanged, this,
          [this](const QString& value) { renameDraft_ = value.toStdString(); });
  layout->addWidget(field);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(text("common.ok"));
  buttons->button(QDialogButtonBox::Cancel)->setText(text("common.cancel"));
  connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  connect(dialog, &QDialog::finished, this, [this, sessionID](int result) {
    presented_.erase("renameAlert");
    showRename_ = false;
    // The draft is handed over as typed, with no trimming and no check for an empty name. After
    // Cancel it is simply left, since presentRename() fills it anew.
    if (result == QDialog::Accepted && inputs_.sessionIndex != nullptr)
      inputs_.sessionIndex->rename(sessionID, renameDraft_);
    syncPresentations();
  });
  return dialog;
}

QWidget* ShootingLiveView::makeDeleteSessionAlert(const ShootingSessionRecord& record) {
  QMessageBox* box =
      makeAlert(L::text("shooting.history.delete"), L::text("shooting.history.remove.message") + "\n\n" +
                                                        L::text("shooting.history.delete_files.message"));
  QPushButton* remove =
      box->addButton(text("shooting.history.remove_from_kelmora"), QMessageBox::DestructiveRole);
  QPushButton* files = box->addButton(text("shooting.history.delete_files"), QMessageBox::DestructiveRole);
  files->setObjectName("deleteSessionFiles");
  QPushButton* cancel = box->addButton(text("common.cancel"), QMessageBox::RejectRole);
  // Both other choices remove something: Return takes the way out.
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  // The record is captured by value, so both choices act on the session this alert was opened for,
  // even if the current record changes meanwhile.
  connect(box, &QMessageBox::finished, this, [this, box, remove, files, record] {
    presented_.erase("deleteSessionAlert");
    showDelete_ = false;
    // Removal from the history goes to the history object directly, while deleting files goes
    // through deleteSessionFiles(), which may set a summary for the sync below to show.
    if (box->clickedButton() == remove) history().removeSessionsFromHistory({record.sessionID});
    if (box->clickedButton() == files) deleteSessionFiles(record);
    syncPresentations();
  });
  return box;
}

QWidget* ShootingLiveView::makeCaptureGroupSheet() {
  auto* dialog = new QDialog(this);
  dialog->setMinimumWidth(420);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);
  auto* title = new QLabel(text("shooting.live.group.new"), dialog);
  QFont font = title->font();
  font.setWeight(QFont::DemiBold);
  font.setPointSizeF(font.pointSizeF() * 1.2);
  title->setFont(font);
  layout->addWidget(title);
  auto* field = new QLineEdit(q(captureGroupName_), dialog);
  field->setObjectName("captureGroupName");
  field->setPlaceholderText(text("shooting.live.name"));
  layout->addWidget(field);
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* cancel = buttons->addButton(text("common.cancel"), QDialogButtonBox::RejectRole);
  QPushButton* create =
      buttons->addButton(text("shooting.live.createActivate"), QDialogButtonBox::AcceptRole);
  cancel->setObjectName("cancelCaptureGroup");
  create->setObjectName("createCaptureGroup");
  create->setDefault(true);
  // Set once here because textChanged does not fire for the text given to the constructor; the
  // handler below keeps it up to date. A name of spaces leaves the button disabled.
  create->setEnabled(!trimmedName(captureGroupName_).empty());
  connect(field, &QLineEdit::textChanged, this, [this, create](const QString& value) {
    captureGroupName_ = value.toStdString();
    create->setEnabled(!trimmedName(captureGroupName_).empty());
  });
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  connect(create, &QPushButton::clicked, dialog, &QDialog::accept);
  layout->addWidget(buttons);
  connect(dialog, &QDialog::finished, this, [this](int result) {
    presented_.erase("captureGroupSheet");
    showCaptureGroup_ = false;
    // Trimmed once more because captureGroupName_ holds the raw text: " Set A " is passed on as
    // "Set A".
    const std::string name = trimmedName(captureGroupName_);
    if (result == QDialog::Accepted && !name.empty() && inputs_.onCreateCaptureGroup)
      inputs_.onCreateCaptureGroup(name);
    syncPresentations();
  });
  return dialog;
}

// Passing no value closes an open failure alert; closing it this way skips its finished handler.
void ShootingLiveView::setOpenFailure(std::optional<std::string> message) {
  openFailure_ = std::move(message);
  syncPresentations();
}

void ShootingLiveView::presentRename() {
  const auto record = currentRecord();
  // Filled before the sync, because the dialog copies the draft into its field when it is built. A
  // session without a custom title starts with an empty field.
  renameDraft_ = record ? record->customTitle().value_or("") : "";
  showRename_ = true;
  syncPresentations();
}

// The alert appears if there is a current record; the sync checks that together with the flag.
void ShootingLiveView::presentSessionDelete() {
  showDelete_ = true;
  syncPresentations();
}

void ShootingLiveView::presentCaptureGroup() {
  // Without a receiver for the new group the sheet would lead nowhere, so it is not opened.
  if (!inputs_.onCreateCaptureGroup) return;
  // Each presentation starts with an empty name, so text from a cancelled sheet does not return.
  captureGroupName_.clear();
  showCaptureGroup_ = true;
  syncPresentations();
}

}  // namespace kelmora
