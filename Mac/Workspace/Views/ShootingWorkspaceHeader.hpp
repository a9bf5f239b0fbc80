#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"

class QHBoxLayout;
class QLabel;
class QToolButton;
class QMenu;

namespace kelmora {

class ShootingLiveDot;

// What the header of the workspace shows, as facts read from the model, the session record and the
// transfer ledger at one redraw; the texts are derived from scratch on every call. Pure values.
struct ShootingWorkspaceHeaderFacts {
  std::optional<ShootingSessionWire> session;
  bool reviewingLiveShooting = false;
  std::optional<std::string> liveReviewTitle;
  std::optional<std::string> customTitle;  // of the session's record, trimmed, none when empty
  std::string destinationLabel;
  std::int64_t transferringCount = 0;
  std::int64_t errorCount = 0;
  std::string transferredLabel;
  std::string statusTitle;
  // Photos the session delivered (ledger rows received into a path); read only for a completed review.
  std::function<std::int64_t()> historicalPhotoCount;

  bool isCompletedReview() const;
  bool showsBackButton() const;
  bool liveMarkIsEnding() const;
  std::string workspaceTitle() const;
  std::string trimmedDevice() const;
  std::string footerDestination() const;
  std::string activeStatusLine() const;
  std::string completedStateTitle() const;
  std::string completedSessionLine() const;
  std::string workspaceSubtitle() const;
  std::string subtitleHelp() const;
};

// The band at the top of the workspace: back button, title, session menu, and one status line that
// shows on one line (live mark, text, white-balance menu at the end) when it fits the width and on two
// otherwise (mark and text on up to two lines, the white-balance menu below them). A completed review
// shows its summary on up to two lines, without live mark or white-balance menu. Holds no state but what
// it was last given. Main thread only.
class ShootingWorkspaceHeader : public QWidget {
 public:
  explicit ShootingWorkspaceHeader(QWidget* parent = nullptr);

  void show(const ShootingWorkspaceHeaderFacts& facts);
  std::function<void()> onBack;
  // Called when the session menu is about to show, to fill it.
  std::function<void(QMenu* menu)> fillSessionMenu;

  // The shooting's white-balance menu of the status line; the header takes it over (none: no menu). It
  // keeps its ideal width: the text gives way first.
  void setWhiteBalanceMenu(QWidget* menu);
  QWidget* whiteBalanceMenu() const { return whiteBalance_; }

  QToolButton* sessionMenuButton() const { return sessionMenu_; }
  bool statusOnTwoLines() const { return twoLines_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrangeStatus();

  QToolButton* back_ = nullptr;
  QLabel* title_ = nullptr;
  QToolButton* sessionMenu_ = nullptr;
  ShootingLiveDot* mark_ = nullptr;
  QLabel* status_ = nullptr;
  QHBoxLayout* statusRow_ = nullptr;
  QHBoxLayout* secondRow_ = nullptr;
  QWidget* whiteBalance_ = nullptr;
  QString statusText_;
  bool completed_ = false;
  bool twoLines_ = false;
};

}  // namespace kelmora
