#pragma once
// The image-conversion section of the main window: the list of images (added by dropping files or
// folders, or through the Import dialog) on the left, the settings on the right and the footer with the
// run's progress and result along the bottom. The view owns no list data: the list, the run and its
// result live in the session store's batch and survive the section. Main thread.

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Conversion/ImageConvertExportDestinationPrompt.hpp"
#include "Platform/Observation/Subscription.hpp"
#include "Shared/Conversion/ImageConvertExportAspect.hpp"

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace kelmora {

class Defaults;
class ImageConvertFooterBar;
class ImageConvertImageListModel;
class ImageConvertProfilesStore;
class ImageConvertSessionStore;
class ImageConvertWorkspaceSettingsForm;

class ImageConvertWorkspaceView : public QWidget {
 public:
  // `defaults` keeps the chosen destination folder.
  ImageConvertWorkspaceView(ImageConvertSessionStore& session, ImageConvertProfilesStore& profiles,
                            std::shared_ptr<Defaults> defaults, QWidget* parent = nullptr);
  ~ImageConvertWorkspaceView() override;

  // The destination prompt (start folder, beside-originals offered, checkbox preset); the folder dialog
  // unless replaced.
  using ConfirmDestination = std::function<std::optional<ImageConvertExportDestinationPrompt::Choice>(
      const std::filesystem::path&, bool, bool)>;
  ConfirmDestination confirmDestination;
  // The Import dialog's answer; the file dialog unless replaced.
  std::function<std::vector<std::filesystem::path>()> pickFilesDialog;

  // Asks for the destination, then starts the run (files from disk through the batch, a list with
  // shooting photos through the session store). Nothing while choosing, running or with an empty list.
  void beginConvertAfterDestinationChoice();
  void cancelConversion();
  void pickFiles();
  void removeSelectedFromList();
  void addDroppedURLs(const std::vector<std::filesystem::path>& urls);
  // Opens the preview: with `ensureSelected`, on `preferredID` (selecting it alone unless it is part of
  // the selection); otherwise on the selection, or the preferred or first item when nothing is selected.
  void openPreview(const std::optional<std::string>& preferredID, bool ensureSelected);

  const std::set<std::string>& selection() const { return selection_; }
  void setSelection(const std::set<std::string>& ids);
  ImageConvertExportAspect::Link exportAspectLink() const;
  bool isChoosingExportFolder() const { return choosingFolder_; }

  // Applies the stores' state now instead of on the next turn of the event loop.
  void refreshNow();

  QListView* imageList() const { return list_; }
  ImageConvertFooterBar* footer() const { return footer_; }
  ImageConvertWorkspaceSettingsForm* settingsForm() const { return form_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* makeListPane();
  // The list pane's two pages: what an empty list shows, and the list with its selection bar.
  QWidget* makeEmptyState();
  QWidget* makeImageList();
  void scheduleRefresh();
  void takePendingSelection();
  void enforceDestinationModeIfNeeded();
  void syncSelectionToList();
  void selectionChangedInList();
  void maybeOfferClear();

  ImageConvertSessionStore& session_;
  ImageConvertProfilesStore& profiles_;
  std::shared_ptr<Defaults> defaults_;
  std::set<std::string> selection_;
  bool choosingFolder_ = false;
  bool refreshQueued_ = false;
  bool syncingSelection_ = false;
  bool lastContainsShooting_ = false;
  bool clearPromptShown_ = false;
  std::vector<std::string> lastIDs_;

  QLabel* count_ = nullptr;
  QPushButton* import_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* clear_ = nullptr;
  QLabel* notice_ = nullptr;
  QStackedWidget* panel_ = nullptr;
  QListView* list_ = nullptr;
  ImageConvertImageListModel* model_ = nullptr;
  QWidget* selectionBar_ = nullptr;
  QLabel* selectedCount_ = nullptr;
  QPushButton* selectionRemove_ = nullptr;
  ImageConvertWorkspaceSettingsForm* form_ = nullptr;
  ImageConvertFooterBar* footer_ = nullptr;
  std::vector<Subscription> subscriptions_;
};

}  // namespace kelmora
