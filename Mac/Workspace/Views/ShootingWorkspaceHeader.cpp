/*
 * Turns a ShootingWorkspaceHeaderFacts value into header texts and lays them out to suit the
 * current width. The facts methods build on one another: small pieces such as the device name and
 * state title are joined into a subtitle, and the subtitle plus the destination becomes the
 * tooltip. The widget's show() stores the subtitle and the completed flag, then calls
 * arrangeStatus(), which decides between one and two lines. A resize or a new white-balance menu
 * runs arrangeStatus() again on those stored values, so the facts are not needed a second time.
 */
#include "Mac/Workspace/Views/ShootingWorkspaceHeader.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"
#include "Mac/Workspace/Views/ShootingSessionMenu.hpp"

namespace kelmora {

namespace {

constexpr std::string_view kSeparator = " \u00B7 ";
// arrangeStatus() subtracts this same size when it measures the room for the text, so the dot and
// the measurement change together.
constexpr int kMarkSize = 8;

// The separator depends on the line built so far, not on the part. Empty parts at the front
// vanish, but a later empty one still gets its separator: {"A", "", "B"} becomes "A ·  · B".
// Callers therefore leave out empty parts themselves where they want no gap.
std::string joined(const std::vector<std::string>& parts) {
  std::string line;
  for (const auto& part : parts) {
    if (!line.empty()) line += kSeparator;
    line += part;
  }
  return line;
}

// Strips only space, tab, carriage return and line feed; other Unicode spaces stay. Text made of
// nothing else gives an empty string, which callers take as "no value".
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

QString q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

// The coloured live mark: green while photos can arrive, orange while the session ends.
class ShootingLiveDot : public QWidget {
 public:
  explicit ShootingLiveDot(QWidget* parent) : QWidget(parent) { setFixedSize(kMarkSize, kMarkSize); }
  void setEnding(bool ending) {
    ending_ = ending;
    update();
  }
  bool ending() const { return ending_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ending_ ? QColor(0xff, 0x95, 0x00) : QColor(0x28, 0xcd, 0x41));
    painter.drawEllipse(rect());
  }

 private:
  bool ending_ = false;
};

// Interrupted sessions count as completed here; completedStateTitle() tells the two apart. Without
// a session this is false, so the header then uses the active status line.
bool ShootingWorkspaceHeaderFacts::isCompletedReview() const {
  return session && (session->state == ShootingSessionState::completed ||
                     session->state == ShootingSessionState::interrupted);
}

bool ShootingWorkspaceHeaderFacts::showsBackButton() const {
  return isCompletedReview() || reviewingLiveShooting || session.has_value();
}

bool ShootingWorkspaceHeaderFacts::liveMarkIsEnding() const {
  return session && session->state == ShootingSessionState::ending;
}

// An empty live review title falls through to the custom title. The custom title is not tested for
// emptiness, so it has to be absent rather than empty for the unnamed text to appear.
std::string ShootingWorkspaceHeaderFacts::workspaceTitle() const {
  if (reviewingLiveShooting && liveReviewTitle && !liveReviewTitle->empty()) return *liveReviewTitle;
  if (customTitle) return *customTitle;
  return L::text("shooting.history.unnamed");
}

std::string ShootingWorkspaceHeaderFacts::trimmedDevice() const {
  return session ? trimmed(session->sourceDisplayName) : std::string{};
}

// The session's destination ID stands in for a missing label only while the session is not a
// completed review. A completed one without a label gives an empty string, and subtitleHelp() then
// drops its destination line.
std::string ShootingWorkspaceHeaderFacts::footerDestination() const {
  if (!destinationLabel.empty()) return destinationLabel;
  if (!isCompletedReview() && session) return session->destinationID;
  return {};
}

// Ending takes precedence over transferring, and transferring over live; only the live case adds
// the transferred label and status title. Errors are appended in all three. With a device name, 3
// transfers and 1 error the line has three parts: device, transferring text for 3, errors text for
// 1.
std::string ShootingWorkspaceHeaderFacts::activeStatusLine() const {
  std::vector<std::string> parts;
  if (auto device = trimmedDevice(); !device.empty()) parts.push_back(device);
  if (liveMarkIsEnding()) {
    parts.push_back(L::text("shooting.mac.ending"));
  } else if (transferringCount > 0) {
    parts.push_back(L::count("shooting.mac.transferring", transferringCount));
  } else {
    parts.push_back(L::text("shooting.workspace.live"));
    // The transferred label stands even when empty, as the line has always read.
    parts.push_back(transferredLabel);
    if (!statusTitle.empty()) parts.push_back(statusTitle);
  }
  if (errorCount > 0) parts.push_back(L::count("shooting.mac.errors", errorCount));
  return joined(parts);
}

std::string ShootingWorkspaceHeaderFacts::completedStateTitle() const {
  const bool interrupted = session && session->state == ShootingSessionState::interrupted;
  return L::text(interrupted ? "shooting.mac.interrupted" : "shooting.history.completed");
}

std::string ShootingWorkspaceHeaderFacts::completedSessionLine() const {
  if (!session) return {};
  // Seconds since 1970 become whole milliseconds, the cast cutting off any remainder: 12.3456 s
  // gives 12345 ms. The date and time below are both taken in the local time zone, so they agree
  // around midnight.
  const QDateTime started =
      QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(session->startedAt.secondsSince1970() * 1000.0));
  const QLocale locale;
  // Through the locale: QDateTime's own formatting names the months in English whatever the language.
  const std::string day = locale.toString(started.toLocalTime().date(), "d MMM yyyy").toStdString();
  const std::string time = locale.toString(started.toLocalTime().time(), QLocale::ShortFormat).toStdString();
  return day + std::string(kSeparator) + time;
}

std::string ShootingWorkspaceHeaderFacts::workspaceSubtitle() const {
  if (!isCompletedReview()) return activeStatusLine();
  std::vector<std::string> parts{completedStateTitle()};
  if (auto line = completedSessionLine(); !line.empty()) parts.push_back(line);
  if (auto device = trimmedDevice(); !device.empty()) parts.push_back(device);
  // The count is fetched only at this point, past the early return for active sessions, so those
  // never pay for it. The function may be unset, and calling an empty std::function would throw.
  if (session && historicalPhotoCount)
    parts.push_back(L::count("shooting.history.photos", historicalPhotoCount()));
  return joined(parts);
}

std::string ShootingWorkspaceHeaderFacts::subtitleHelp() const {
  const std::string subtitle = workspaceSubtitle();
  const std::string destination = footerDestination();
  if (destination.empty()) return subtitle;
  return subtitle + "\n" + L::text("shooting.mac.destination") + std::string(kSeparator) + destination;
}

ShootingWorkspaceHeader::ShootingWorkspaceHeader(QWidget* parent) : QWidget(parent) {
  setObjectName("workspaceHeader");
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(16, 10, 16, 10);
  rows->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  back_ = new QToolButton(this);
  back_->setObjectName("workspaceBack");
  back_->setAutoRaise(true);
  back_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  back_->setArrowType(Qt::LeftArrow);
  back_->setText(q(L::text("shooting.history.back")));
  // onBack is looked up at the click, not captured now, so it can be assigned or replaced after
  // construction. The session menu's filler below works the same way.
  connect(back_, &QToolButton::clicked, this, [this] {
    if (onBack) onBack();
  });
  top->addWidget(back_);
  title_ = new QLabel(this);
  title_->setObjectName("workspaceTitle");
  // Titles can hold text that looks like markup; as plain text it is shown literally.
  title_->setTextFormat(Qt::PlainText);
  QFont titleFont = title_->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
  titleFont.setWeight(QFont::DemiBold);
  title_->setFont(titleFont);
  // With an ignored width hint, a long title is cut off instead of widening the header's minimum;
  // the stretch factor then gives the label the spare room. The status label does the same.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  top->addWidget(title_, 1);
  top->addSpacing(12);
  sessionMenu_ = makeShootingSessionMenuButton(this, [this](QMenu* menu) {
    if (fillSessionMenu) fillSessionMenu(menu);
  });
  sessionMenu_->setObjectName("sessionMenu");
  top->addWidget(sessionMenu_);
  rows->addLayout(top);

  statusRow_ = new QHBoxLayout;
  statusRow_->setSpacing(10);
  mark_ = new ShootingLiveDot(this);
  mark_->setObjectName("liveMark");
  statusRow_->addWidget(mark_, 0, Qt::AlignVCenter);
  status_ = new QLabel(this);
  status_->setObjectName("workspaceStatus");
  status_->setTextFormat(Qt::PlainText);
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusRow_->addWidget(status_, 1);
  rows->addLayout(statusRow_);
  // The white-balance menu's own row in the two-line arrangement.
  secondRow_ = new QHBoxLayout;
  secondRow_->setSpacing(0);
  rows->addLayout(secondRow_);
}

// The previous menu is deleted before the new one is stored, so the argument must not be the menu
// already held. Null just removes it. Deleting the widget also takes it out of whichever row it
// was in.
void ShootingWorkspaceHeader::setWhiteBalanceMenu(QWidget* menu) {
  if (whiteBalance_ != nullptr) delete whiteBalance_;
  whiteBalance_ = menu;
  if (whiteBalance_ != nullptr) {
    whiteBalance_->setParent(this);
    whiteBalance_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  arrangeStatus();
}

// This overload hides QWidget::show(), so to make the header visible through this type, use
// setVisible(true). completed_ and statusText_ must be set before the closing arrangeStatus(),
// which reads both.
void ShootingWorkspaceHeader::show(const ShootingWorkspaceHeaderFacts& facts) {
  back_->setVisible(facts.showsBackButton());
  const QString title = q(facts.workspaceTitle());
  title_->setText(title);
  title_->setToolTip(plainToolTip(title));
  completed_ = facts.isCompletedReview();
  statusText_ = q(facts.workspaceSubtitle());
  status_->setToolTip(plainToolTip(q(facts.subtitleHelp())));
  mark_->setVisible(!completed_);
  mark_->setEnding(facts.liveMarkIsEnding());
  mark_->setToolTip(plainToolTip(q(facts.activeStatusLine())));
  status_->setForegroundRole(completed_ ? QPalette::PlaceholderText : QPalette::WindowText);
  arrangeStatus();
}

// The one-or-two-line choice depends on the width and not the height, so the height change that
// arrangeStatus() may cause leads to the same answer and the layout settles.
void ShootingWorkspaceHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrangeStatus();
}

void ShootingWorkspaceHeader::arrangeStatus() {
  // The first arrangement that fits the width: one line when the whole text fits beside the mark and
  // the white-balance menu, else up to two lines (a completed review's summary may always take two).
  const QFontMetrics metrics(status_->font());
  const bool menuShown = whiteBalance_ != nullptr && !completed_;
  const int menuWidth = menuShown ? whiteBalance_->sizeHint().width() + 8 + 10 : 0;
  // 32 is the row's left and right margins of 16. At width 600 with the live mark and a menu 100
  // wide, 600 - 32 - 18 - 118 leaves 432; a completed review has neither and gets 568. The result
  // is held at 0 for a header narrower than its fixed parts.
  const int available = std::max(0, width() - 32 - (completed_ ? 0 : kMarkSize + 10) - menuWidth);
  twoLines_ = metrics.horizontalAdvance(statusText_) > available;
  if (whiteBalance_ != nullptr) {
    // Which row held the menu last is not recorded, so it is taken out of both; removing it from a
    // row that lacks it does nothing. Adding it without this could leave it in the wrong row when
    // the text starts or stops wrapping.
    statusRow_->removeWidget(whiteBalance_);
    secondRow_->removeWidget(whiteBalance_);
    if (menuShown && twoLines_) {
      secondRow_->addWidget(whiteBalance_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    } else if (menuShown) {
      statusRow_->addWidget(whiteBalance_, 0, Qt::AlignVCenter);
    }
    whiteBalance_->setVisible(menuShown);
  }
  statusRow_->setSpacing(twoLines_ ? 8 : 10);
  status_->setWordWrap(twoLines_);
  status_->setText(statusText_);
  // One line, or at most two; what does not fit is cut off below the second.
  status_->setFixedHeight(metrics.lineSpacing() * (twoLines_ ? 2 : 1) + 2);
}

}  // namespace kelmora
