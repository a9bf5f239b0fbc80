#pragma once
// The strip along the bottom of the conversion section. Its status area shows, in one of three modes, a
// summary of the list, the progress of the running conversion, or the outcome of the last run with the
// folder the outputs went to and a button that shows them in the file manager. After it come the back,
// cancel and convert buttons. It keeps no state: refresh() reads the stores.

#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace kelmora {

class ImageConvertProfilesStore;
class ImageConvertSessionStore;

class ImageConvertFooterBar : public QWidget {
 public:
  struct Actions {
    std::function<void()> convert;
    std::function<void()> cancel;
    std::function<void()> back;
  };
  ImageConvertFooterBar(ImageConvertSessionStore& session, ImageConvertProfilesStore& profiles,
                        Actions actions, QWidget* parent = nullptr);
  void refresh(std::int64_t selectedCount, bool choosingFolder);

  enum class Mode { idle, running, result };
  Mode mode() const;
  QPushButton* convertButton() const { return convert_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* backButton() const { return back_; }
  QPushButton* finderButton() const { return finder_; }

 private:
  // The file-manager button and the folder label: side by side when the label fits beside the button
  // whole, else the label under the button, shortened in the middle to the width there is.
  class FolderRow;

  ImageConvertSessionStore& session_;
  ImageConvertProfilesStore& profiles_;
  QStackedWidget* status_;
  QLabel* idleSummary_;
  QProgressBar* progress_;
  QLabel* phase_;
  QLabel* imageOf_;
  QLabel* currentFile_;
  QLabel* headline_;
  FolderRow* folderRow_;
  QPushButton* finder_;
  QLabel* folder_;
  QLabel* revealMessage_;
  QLabel* resultSummary_;
  QPushButton* back_;
  QPushButton* cancel_;
  QPushButton* convert_;
};

}  // namespace kelmora
