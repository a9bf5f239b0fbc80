#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>

#include <QDialog>

#include "Platform/Observation/Subscription.hpp"

class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedLayout;
class QVBoxLayout;
class QWidget;

namespace kelmora {

class ShootingOriginalExportModel;

// The window-modal sheet that copies the chosen photos' originals into a folder: destination, the
// attributes that make the names (tick and drag to reorder), separator, numbering and start, a preview
// of the first 200 names, and while the run goes on a progress overlay with its cancel. Everything it
// shows lives in the model; the sheet closes when a run completes (its message then stands over the
// sheet's window, or alone without one) or from its cancel button. Main queue only. The sheet holds the
// model; `reveal` shows a file or folder in the file manager.
class ShootingOriginalExportSheet : public QDialog {
 public:
  ShootingOriginalExportSheet(std::shared_ptr<ShootingOriginalExportModel> model,
                              std::function<void(const std::filesystem::path&)> reveal, QWidget* parent);
  ~ShootingOriginalExportSheet() override;

  ShootingOriginalExportModel& model() { return *model_; }

 private:
  // The sheet's column top to bottom (title, the four sections in the scrolling body, the buttons) and the
  // progress overlay stacked over it.
  void build();
  void buildHeader(QVBoxLayout& column);
  void buildDestination(QVBoxLayout& sections, QWidget* body);
  void buildAttributes(QVBoxLayout& sections, QWidget* body);
  void buildNaming(QVBoxLayout& sections, QWidget* body);
  void buildPreview(QVBoxLayout& sections, QWidget* body);
  void buildFooter(QVBoxLayout& column);
  void buildProgressOverlay(QStackedLayout& stack);
  void refresh();
  void rowsEdited();
  void showAlerts();

  std::shared_ptr<ShootingOriginalExportModel> model_;
  std::function<void(const std::filesystem::path&)> reveal_;
  std::deque<Subscription> subscriptions_;
  bool refreshing_ = false;
  bool refreshQueued_ = false;

  QLabel* destinationPath_ = nullptr;
  QLabel* destinationNote_ = nullptr;
  QListWidget* attributes_ = nullptr;
  QLabel* attributesEmpty_ = nullptr;
  QComboBox* separator_ = nullptr;
  QComboBox* numbering_ = nullptr;
  QSpinBox* startNumber_ = nullptr;
  QLabel* summary_ = nullptr;
  QListWidget* names_ = nullptr;
  QLabel* namesEmpty_ = nullptr;
  QLabel* truncated_ = nullptr;
  QPushButton* export_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* overlay_ = nullptr;
  QLabel* progressText_ = nullptr;
  QProgressBar* progress_ = nullptr;
};

}  // namespace kelmora
