/*
 * Lays out one scrolling page for choosing files, picking a phone and following a send, and keeps
 * it in step with two sources of truth, the send model and the discovery service. User actions go
 * to the model, which this widget holds by reference; the state of a send is read back from it. A
 * change in either source calls `refresh`, which rewrites the labels and rebuilds file or phone
 * rows only when a text key of what they show has changed. The builders run before the first
 * `refresh`, since that touches the widgets they create. The height of the file list is worked out
 * last, from what the other cards need.
 */
#include "Mac/SendToPhone/Views/MacToIPhoneSendSection.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/InterfaceFonts.hpp"
#include "Mac/Foundation/Views/PaintedItemAccessibility.hpp"
#include "Mac/Foundation/Views/SymbolIcon.hpp"
#include "Mac/Receive/Views/MiddleElidedLabel.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"
#include "Mac/SendToPhone/MacIPhoneDiscoveryService.hpp"
#include "Mac/SendToPhone/MacToIPhoneSendService.hpp"
#include "Mac/SendToPhone/Views/SendToIPhonePeerRow.hpp"

namespace kelmora {
namespace {

using State = MacToIPhoneSendState;

// Whole file rows the selected-files card shows before its list scrolls.
constexpr int kFileRowsShown = 3;

// The colours of the section's messages: a refused drop or a vanished phone, and a send that failed.
QColor sendNoticeColor() {
  return {0xd9, 0x7a, 0x00};
}
QColor sendFailureColor() {
  return {0xe0, 0x2f, 0x25};
}

// Starts out empty, because most of these labels get their text later in a refresh. Wrapping is
// the default; `wrap` is false for file names and details, which have to stay on one line. The
// object name is what style rules and lookups by name go by.
QLabel* sectionLabel(QWidget* parent, const char* name, const QFont& font, bool wrap = true) {
  auto* label = ReceiveWidgets::plainLabel({}, parent);
  label->setObjectName(name);
  label->setFont(font);
  label->setWordWrap(wrap);
  return label;
}

// Changes a copy of the label's palette and hands it back, so the other roles stay as they were. A
// colour set here remains until another palette is set, which is why `refreshSendControls` resets
// `result_` before it shows a message that is not a failure.
void setSectionTextColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

QFont weightedFont(QFont font, QFont::Weight weight) {
  font.setWeight(weight);
  return font;
}

// The default `FileChooser`. `exec` blocks in an event loop of its own until the dialog closes, so
// model changes can still refresh the section meanwhile. A dismissed dialog gives an empty list,
// not an error, and `choose` passes that on to the model like any other choice.
std::vector<std::filesystem::path> chooseSendFiles(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setLabelText(QFileDialog::Accept, ReceiveWidgets::catalogText("mac.send_to_iphone.choose_files"));
  std::vector<std::filesystem::path> paths;
  if (dialog.exec() != QDialog::Accepted) return paths;
  for (const auto& file : dialog.selectedFiles()) paths.emplace_back(file.toStdString());
  return paths;
}

// The card's first line while a send runs; names from phones go in by substitution, as plain text.
QString sendStatusText(const MacToIPhoneSendService& model) {
  switch (model.state()) {
    case State::connecting:
      return ReceiveWidgets::catalogText("mac.send_to_iphone.connecting");
    case State::waitingForReceiver:
      return ReceiveWidgets::qtext(L::macSendWaitingFor(model.destinationName()));
    case State::waitingForAcceptance:
      return ReceiveWidgets::catalogText("mac.send_to_iphone.waiting_acceptance");
    case State::transferring:
      // The state can be transferring before any progress has been recorded; the plain text
      // without "file x of y" covers that gap.
      if (const auto& p = model.progress())
        return ReceiveWidgets::qtext(L::macSendTransferring(p->currentIndex, p->totalItems));
      return ReceiveWidgets::catalogText("mac.send_to_iphone.transferring");
    default:
      return {};
  }
}

// What an ended send says, and whether it says it as a failure; none while idle, running or completed.
std::optional<std::pair<QString, bool>> sendResultMessage(const MacToIPhoneSendService& model) {
  switch (model.state()) {
    case State::cancelled:
      return std::pair(ReceiveWidgets::catalogText("mac.send_to_iphone.cancelled"), false);
    case State::declined:
      return std::pair(ReceiveWidgets::catalogText("mac.send_to_iphone.declined"), true);
    case State::timedOut:
      return std::pair(ReceiveWidgets::catalogText("mac.send_to_iphone.connection_lost"), true);
    case State::busy:
      return std::pair(ReceiveWidgets::catalogText("mac.send_to_iphone.busy"), true);
    // The order matters: the notice replaces the failure text, and the general text is the last
    // resort when the model names no reason. The second member of the pair picks the colour in
    // `refreshSendControls`, true for the failure colour and false for the secondary one.
    case State::failed:
      // What the user did about the failure (forgetting a changed key) is news, not another failure.
      if (const auto& notice = model.resultNotice()) return std::pair(ReceiveWidgets::qtext(*notice), false);
      // A refusal the user can act on (a phone whose key changed) says so instead.
      return std::pair(
          ReceiveWidgets::qtext(model.failureMessage().value_or(L::text("mac.send_to_iphone.failed"))), true);
    default:
      return std::nullopt;
  }
}

// The "xmark.circle.fill" of a file row: a filled circle with a cross, in the secondary colour.
QIcon sendRemoveIcon(const QWidget* widget) {
  const QColor color = ReceiveWidgets::secondaryColor(widget->palette());
  const qreal ratio = widget->devicePixelRatioF();
  // The key names both things the drawing depends on, the colour with its alpha and the pixel
  // ratio, so a changed palette or a screen of another density asks for a different pixmap.
  const auto key = QStringLiteral("send.remove.%1.%2").arg(color.name(QColor::HexArgb)).arg(ratio);
  const QPixmap normal = ReceiveWidgets::keptPixmap(key, [&] {
    // The pixmap is sized in device pixels but painted in points: at ratio 2 it has 32 by 32
    // pixels, while the circle is still given as 14 points wide inside 16.
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    // Clear mode erases instead of painting, so the cross is cut out of the circle and the row's
    // background shows through it. The black of the pen therefore never appears; only its width
    // and round caps count.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    return pixmap;
  });
  // Disabled while a send runs, and plainly so.
  const QPixmap faded = ReceiveWidgets::keptPixmap(key + ".disabled", [&] {
    // `normal.size()` is already in device pixels, so it is not multiplied by the ratio again.
    // Setting the same ratio makes the copy at (0, 0) cover the pixmap exactly.
    QPixmap pixmap(normal.size());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setOpacity(0.35);
    painter.drawPixmap(0, 0, normal);
    return pixmap;
  });
  QIcon icon(normal);
  // With a pixmap of its own for the disabled mode, the icon does not depend on the greying the
  // style would otherwise make up.
  icon.addPixmap(faded, QIcon::Disabled);
  return icon;
}

// Takes every item out of `layout`, its widgets deleted once control returns to the event loop: a row
// may be rebuilt from inside its own button's click.
void clearSendRows(QVBoxLayout* layout) {
  // A layout does not own the widgets it places, so deleting the item alone would leave the row
  // alive. The widget is hidden at once because the deferred deletion comes later, and until then
  // the old row would stand among the new ones. Spacers have no widget and are simply deleted.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
}

// The header of a group of phones; assistive technology reads it as a heading.
class PhoneGroupHeader final : public QLabel {
 public:
  using QLabel::QLabel;
};

// Gives the label the heading role and reports its visible text as its name. Other kinds of text,
// such as the description, come from the base class.
class PhoneGroupHeaderInterface final : public QAccessibleWidget {
 public:
  explicit PhoneGroupHeaderInterface(PhoneGroupHeader* header)
      : QAccessibleWidget(header, QAccessible::Heading) {}
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
    return QAccessibleWidget::text(kind);
  }
};

// Matches by `dynamic_cast` rather than by the class name passed in: `PhoneGroupHeader` has no
// `Q_OBJECT`, so Qt reports it under the name of `QLabel`. Returning null for other objects leaves
// them to the remaining factories.
QAccessibleInterface* phoneGroupHeaderFactory(const QString&, QObject* object) {
  if (auto* header = dynamic_cast<PhoneGroupHeader*>(object)) return new PhoneGroupHeaderInterface(header);
  return nullptr;
}

}  // namespace

// The drop target of the section: file URLs only, none while a send runs.
class MacToIPhoneSendSection::DropArea final : public ReceiveWidgets::DashboardCard {
 public:
  // The section is passed as the first parent and kept as `section_` for the callbacks;
  // `buildDropArea` then moves the card into the scrolled page. `section_` stays valid because the
  // page is itself a descendant of the section.
  explicit DropArea(MacToIPhoneSendSection* section)
      : ReceiveWidgets::DashboardCard(section, false), section_(section) {
    setObjectName("dropArea");
    setAcceptDrops(true);
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override { consider(event); }
  void dragMoveEvent(QDragMoveEvent* event) override { consider(event); }
  void dragLeaveEvent(QDragLeaveEvent*) override { section_->setDropTargeted(false); }
  // A drag that ends in a drop sends no leave event, so the highlight has to be taken off here as
  // well.
  void dropEvent(QDropEvent* event) override {
    section_->setDropTargeted(false);
    if (event->mimeData()->hasUrls() && section_->ingestDrop(*event->mimeData())) {
      event->acceptProposedAction();
    } else {
      // Tells the source of the drag that nothing was taken, so that it does not treat a refused
      // drop as a finished copy or move.
      event->setDropAction(Qt::IgnoreAction);
      event->ignore();
    }
  }

 private:
  // Shared by enter and move events, so the answer changes even while the pointer rests on the
  // card, for example when a send starts during the drag. Only the presence of URLs is looked at
  // here; `ingestDrop` sorts out which of them are local files.
  void consider(QDragMoveEvent* event) {
    const bool takes = event->mimeData()->hasUrls() && !isInProgress(section_->model_.state());
    section_->setDropTargeted(takes);
    if (takes) {
      event->acceptProposedAction();
    } else {
      event->ignore();
    }
  }

  MacToIPhoneSendSection* section_;
};

// The section's text styles, taken once from its own font.
struct MacToIPhoneSendSection::Fonts {
  // Used by the builders during construction. Rows made later in `refreshFiles` and
  // `refreshPhones` derive their fonts from `font()` again.
  QFont body;
  QFont subheadline;
  QFont caption;
};

MacToIPhoneSendSection::MacToIPhoneSendSection(MacToIPhoneSendService& model,
                                               MacIPhoneDiscoveryService& discovery, QWidget* parent,
                                               FileChooser chooser)
    : QWidget(parent),
      model_(model),
      discovery_(discovery),
      chooser_(chooser ? std::move(chooser) : chooseSendFiles) {
  setObjectName("sendToIPhoneSection");
  setFocusPolicy(Qt::StrongFocus);
  const QFont body = font();
  const Fonts fonts{body, InterfaceFonts::subheadline(body), InterfaceFonts::caption(body)};

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("sendScroll");
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll_);
  // The viewport reports its resizes and the page its layout requests; `eventFilter` answers both
  // by fitting the file list anew.
  scroll_->viewport()->installEventFilter(this);
  auto* content = new QWidget(scroll_);
  scroll_->setWidget(content);
  content->installEventFilter(this);
  auto* column = new QVBoxLayout(content);
  column->setSpacing(12);

  // The builders append to the same column, so the order of these calls is the order on the page
  // from top to bottom.
  buildDropArea(content, column, fonts);
  buildFilesCard(content, column, fonts);
  buildPhoneList(content, column, fonts);
  buildSendState(content, column, fonts);

  connect(choose_, &QPushButton::clicked, this, [this] { choose(); });
  connect(clear_, &QPushButton::clicked, this, [this] { model_.clearAll(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { model_.cancel(); });
  connect(again_, &QPushButton::clicked, this, [this] { model_.sendAgain(); });
  connect(forgetKey_, &QPushButton::clicked, this, [this] { model_.forgetChangedPhoneKey(); });
  // The selection is held as an id, and the phone behind it is looked up at the moment of the
  // click. The send thus starts with what discovery knows now, and nothing happens when the phone
  // is gone since the last refresh.
  connect(send_, &QPushButton::clicked, this, [this] {
    if (!model_.selectedPhoneID()) return;
    if (auto phone = discovery_.phone(*model_.selectedPhoneID())) model_.send(*phone);
  });

  // Subscribed only after the builders and connections, because `refresh` uses nearly every
  // widget. The direct call that follows fills the page with the current state, without waiting
  // for a first change.
  modelChanges_ = model_.changes().subscribe([this] { refresh(); });
  phoneChanges_ = discovery_.changes().subscribe([this] { refresh(); });
  refresh();
}

void MacToIPhoneSendSection::buildDropArea(QWidget* content, QVBoxLayout* column, const Fonts& fonts) {
  dropArea_ = new DropArea(this);
  dropArea_->setParent(content);
  dropArea_->setAccessibleName(ReceiveWidgets::catalogText("mac.send_to_iphone.drop_here"));
  dropArea_->setAccessibleDescription(ReceiveWidgets::catalogText("mac.send_to_iphone.drop_hint"));
  auto* drop = new QVBoxLayout(dropArea_);
  drop->setSpacing(10);
  drop->setContentsMargins(18, 28, 18, 28);
  dropIcon_ = new QLabel(dropArea_);
  dropIcon_->setObjectName("dropIcon");
  dropIcon_->setAccessibleName({});
  drop->addWidget(dropIcon_, 0, Qt::AlignHCenter);
  auto* dropTitle = sectionLabel(dropArea_, "dropTitle", InterfaceFonts::headline(fonts.body));
  dropTitle->setText(ReceiveWidgets::catalogText("mac.send_to_iphone.drop_here"));
  dropTitle->setAlignment(Qt::AlignHCenter);
  drop->addWidget(dropTitle);
  auto* orChoose = sectionLabel(dropArea_, "dropSubtitle", fonts.subheadline);
  orChoose->setText(ReceiveWidgets::catalogText("mac.send_to_iphone.or_choose"));
  orChoose->setAlignment(Qt::AlignHCenter);
  ReceiveWidgets::makeSecondary(orChoose);
  drop->addWidget(orChoose);
  choose_ = new QPushButton(ReceiveWidgets::catalogText("mac.send_to_iphone.choose_files"), dropArea_);
  choose_->setObjectName("chooseFiles");
  choose_->setAccessibleDescription(ReceiveWidgets::catalogText("mac.send_to_iphone.choose_files_hint"));
  drop->addWidget(choose_, 0, Qt::AlignHCenter);
  dropRejection_ = sectionLabel(dropArea_, "dropRejection", fonts.caption);
  dropRejection_->setAlignment(Qt::AlignHCenter);
  setSectionTextColor(dropRejection_, sendNoticeColor());
  drop->addWidget(dropRejection_);
  column->addWidget(dropArea_);
}

void MacToIPhoneSendSection::buildFilesCard(QWidget* content, QVBoxLayout* column, const Fonts& fonts) {
  filesCard_ = new ReceiveWidgets::DashboardCard(content);
  filesCard_->setObjectName("selectedFiles");
  auto* files = new QVBoxLayout(filesCard_);
  files->setSpacing(8);
  files->setContentsMargins(14, 14, 14, 14);
  auto* filesHeader = new QHBoxLayout;
  auto* filesTitle =
      sectionLabel(filesCard_, "selectedFilesTitle", weightedFont(fonts.subheadline, QFont::DemiBold));
  filesTitle->setText(ReceiveWidgets::catalogText("mac.send_to_iphone.selected_files"));
  filesHeader->addWidget(filesTitle);
  filesHeader->addStretch();
  clear_ = new QPushButton(ReceiveWidgets::catalogText("mac.send_to_iphone.clear_all"), filesCard_);
  clear_->setObjectName("clearFiles");
  clear_->setFont(fonts.caption);
  filesHeader->addWidget(clear_);
  files->addLayout(filesHeader);
  auto* summaryBlock = new QVBoxLayout;
  summaryBlock->setSpacing(2);
  summary_ = sectionLabel(filesCard_, "sendSummary", fonts.subheadline);
  ReceiveWidgets::makeSecondary(summary_);
  breakdown_ = sectionLabel(filesCard_, "sendBreakdown", fonts.caption);
  ReceiveWidgets::makeSecondary(breakdown_);
  summaryBlock->addWidget(summary_);
  summaryBlock->addWidget(breakdown_);
  files->addLayout(summaryBlock);
  // The rows scroll inside the card once there are more than a few: a long list otherwise pushes the
  // phones and Send below the window's lower edge.
  fileList_ = new QScrollArea(filesCard_);
  fileList_->setObjectName("selectedFileList");
  fileList_->setFrameShape(QFrame::NoFrame);
  fileList_->setWidgetResizable(true);
  fileList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The vertical policy is fixed because `fitFileList` decides the height. The layout must neither
  // stretch the list into spare room nor squeeze it.
  fileList_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* rows = new QWidget(fileList_);
  // `refreshFiles` empties and refills this layout, while the scroll area and the widget around it
  // stay for the life of the section.
  fileRows_ = new QVBoxLayout(rows);
  fileRows_->setContentsMargins(0, 0, 0, 0);
  fileRows_->setSpacing(6);
  fileList_->setWidget(rows);
  // The card shows through the list, only the rows draw (a scroll area fills what it is given).
  fileList_->viewport()->setAutoFillBackground(false);
  rows->setAutoFillBackground(false);
  files->addWidget(fileList_);
  column->addWidget(filesCard_);
}

void MacToIPhoneSendSection::buildPhoneList(QWidget* content, QVBoxLayout* column, const Fonts& fonts) {
  phoneList_ = new QVBoxLayout;
  // No automatic spacing, since the gaps differ: `refreshPhones` adds 10 after a header, 6 between
  // rows and 16 before the second group.
  phoneList_->setSpacing(0);
  column->addLayout(phoneList_);
  phoneUnavailable_ = sectionLabel(content, "phoneUnavailable", fonts.caption);
  setSectionTextColor(phoneUnavailable_, sendNoticeColor());
  column->addWidget(phoneUnavailable_);
}

// Creates the widgets for every stage of a send side by side. Nothing is made or destroyed when
// the state changes; `refreshSendControls` shows those that fit the state and hides the others.
void MacToIPhoneSendSection::buildSendState(QWidget* content, QVBoxLayout* column, const Fonts& fonts) {
  statusCard_ = new ReceiveWidgets::DashboardCard(content, true);
  statusCard_->setObjectName("transferStatus");
  auto* status = new QVBoxLayout(statusCard_);
  status->setSpacing(8);
  status->setContentsMargins(14, 14, 14, 14);
  status_ = sectionLabel(statusCard_, "sendStatus", weightedFont(fonts.subheadline, QFont::Medium));
  status->addWidget(status_);
  choosingDestination_ = sectionLabel(statusCard_, "choosingDestination", fonts.caption);
  choosingDestination_->setText(ReceiveWidgets::catalogText("mac.send_to_iphone.choosing_destination"));
  ReceiveWidgets::makeSecondary(choosingDestination_);
  status->addWidget(choosingDestination_);
  progressFile_ = sectionLabel(statusCard_, "progressFile", fonts.subheadline, false);
  progressFile_->setSizePolicy(QSizePolicy::Ignored,
                               QSizePolicy::Preferred);  // a long name never widens the section
  status->addWidget(progressFile_);
  progressBytes_ = sectionLabel(statusCard_, "progressBytes", fonts.caption);
  ReceiveWidgets::makeSecondary(progressBytes_);
  status->addWidget(progressBytes_);
  progressBar_ = new QProgressBar(statusCard_);
  progressBar_->setObjectName("sendProgress");
  // A thousand steps rather than a hundred, so the bar moves smoothly on a large send.
  // `refreshSendControls` scales the fraction by the same 1000, and the two numbers have to change
  // together.
  progressBar_->setRange(0, 1000);
  progressBar_->setTextVisible(false);
  progressBar_->setAccessibleName(ReceiveWidgets::catalogText("mac.send_to_iphone.progress"));
  status->addWidget(progressBar_);
  column->addWidget(statusCard_);

  completedCard_ = new ReceiveWidgets::DashboardCard(content);
  completedCard_->setObjectName("completedStatus");
  auto* completed = new QVBoxLayout(completedCard_);
  completed->setSpacing(4);
  completed->setContentsMargins(14, 14, 14, 14);
  auto* completedTitle =
      sectionLabel(completedCard_, "completedTitle", weightedFont(fonts.subheadline, QFont::DemiBold));
  completedTitle->setText(ReceiveWidgets::catalogText("mac.send_to_iphone.completed"));
  completed->addWidget(completedTitle);
  completedDetail_ = sectionLabel(completedCard_, "completedDetail", fonts.subheadline);
  ReceiveWidgets::makeSecondary(completedDetail_);
  completed->addWidget(completedDetail_);
  column->addWidget(completedCard_);

  result_ = sectionLabel(content, "sendResult", fonts.subheadline);
  column->addWidget(result_);
  forgetKey_ = new QPushButton(ReceiveWidgets::catalogText("mac.send_to_iphone.phone_key_forget"), content);
  forgetKey_->setObjectName("forgetPhoneKey");
  column->addWidget(forgetKey_, 0, Qt::AlignLeft);

  auto* buttons = new QHBoxLayout;
  cancel_ = new QPushButton(ReceiveWidgets::catalogText("mac.send_to_iphone.cancel"), content);
  cancel_->setObjectName("cancelSend");
  // Escape cancels from anywhere in the window, wherever the focus is. The shortcut belongs to the
  // button, so it is live only while the button is shown, that is while a send runs; it cancels at
  // once rather than through the button's animated click.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), cancel_);
  connect(escape, &QShortcut::activated, this, [this] {
    if (isInProgress(model_.state())) model_.cancel();
  });
  again_ = new QPushButton(ReceiveWidgets::catalogText("mac.send_to_iphone.send_again"), content);
  again_->setObjectName("sendAgain");
  // Send again and Send are both default buttons. They do not compete, because
  // `refreshSendControls` shows this one only in the completed state and hides Send in that state.
  again_->setDefault(true);
  send_ = new QPushButton(ReceiveWidgets::catalogText("mac.send_to_iphone.send"), content);
  send_->setObjectName("send");
  send_->setDefault(true);
  send_->setAccessibleDescription(ReceiveWidgets::catalogText("mac.send_to_iphone.send_hint"));
  buttons->addWidget(cancel_);
  buttons->addWidget(again_);
  buttons->addWidget(send_);
  buttons->addStretch();
  column->addLayout(buttons);
  // Takes up the spare height below the buttons, so on a tall window the cards keep to the top
  // instead of spreading out.
  column->addStretch();
}

MacToIPhoneSendSection::~MacToIPhoneSendSection() = default;

// A send of empty files has no bytes to count and is shown as full, which also avoids a division
// by zero. Other results are held within 0 and 1: 250 of 1000 bytes gives 0.25, and 1200 of 1000
// gives 1.
double MacToIPhoneSendSection::progressFraction(std::int64_t transferredBytes, std::int64_t totalBytes) {
  if (totalBytes < 1) return 1.0;
  return std::clamp(static_cast<double>(transferredBytes) / static_cast<double>(totalBytes), 0.0, 1.0);
}

// Three things have to agree: a phone is selected and discovery still knows it, the model is ready
// to send, and the phone can be connected to. The check for a phone comes first because the
// pointer-like `phone` is read only when it holds a value.
bool MacToIPhoneSendSection::canPressSend() const {
  if (!model_.selectedPhoneID()) return false;
  const auto phone = discovery_.phone(*model_.selectedPhoneID());
  return phone && model_.canSend() && phone->canConnect();
}

void MacToIPhoneSendSection::setDropTargeted(bool targeted) {
  // Drag moves arrive in a stream with the same answer; without this check each of them would
  // refresh the whole page.
  if (targeted == dropTargeted_) return;
  dropTargeted_ = targeted;
  refresh();
}

void MacToIPhoneSendSection::choose() {
  if (isInProgress(model_.state())) return;
  model_.chooseFiles(chooser_(this));
}

// False means only that a send is running, and the drop is then refused. A drop made up of web
// addresses alone still returns true and reaches the model as an empty list.
bool MacToIPhoneSendSection::ingestDrop(const QMimeData& data) {
  if (isInProgress(model_.state())) return false;
  // An item that gives no file (a web address) is skipped without a message; only files are checked.
  std::vector<std::filesystem::path> paths;
  for (const auto& url : data.urls()) {
    if (url.isLocalFile()) paths.emplace_back(url.toLocalFile().toStdString());
  }
  model_.ingestDroppedURLs(paths);
  return true;
}

// Safe to call as often as the model reports progress, since the costly part, building rows, is
// skipped while their keys are unchanged. `refreshSendControls` comes last because it decides
// which cards show, and the file list is fitted to the room they leave.
void MacToIPhoneSendSection::refresh() {
  const bool running = isInProgress(model_.state());
  dropArea_->setHighlighted(dropTargeted_);
  const QColor iconColor = dropTargeted_ ? palette().color(QPalette::Active, QPalette::Highlight)
                                         : ReceiveWidgets::secondaryColor(palette());
  const int iconSize = QFontMetrics(InterfaceFonts::title2(font())).height() + 6;
  dropIcon_->setPixmap(tintedSymbolIcon("square.and.arrow.down", iconColor).pixmap(iconSize, iconSize));
  choose_->setEnabled(!running);
  const auto& rejection = model_.dropRejection();
  dropRejection_->setText(rejection ? ReceiveWidgets::qtext(*rejection) : QString());
  dropRejection_->setVisible(rejection.has_value());

  refreshFiles(running);
  refreshPhones(running);
  refreshSendControls(running);
}

void MacToIPhoneSendSection::refreshFiles(bool running) {
  filesCard_->setVisible(!model_.files().empty());
  clear_->setEnabled(!running);
  summary_->setText(ReceiveWidgets::qtext(model_.compactSummaryLine()));
  const auto breakdown = model_.breakdownLine();
  breakdown_->setText(breakdown ? ReceiveWidgets::qtext(*breakdown) : QString());
  breakdown_->setVisible(breakdown.has_value());
  // Assistive technology gets both lines in one name, for example "summary, breakdown", and just
  // the first when there is no breakdown.
  QString summaryName = summary_->text();
  if (breakdown) summaryName += ", " + breakdown_->text();
  summary_->setAccessibleName(summaryName);

  // The key of the rows on show: files a and b give "idle", a, b on separate lines, and "running",
  // a, b once a send starts. Running belongs in it because the remove buttons are enabled or
  // disabled when a row is built. Progress changes neither part, so the rows and the scroll
  // position survive it.
  std::string shown(running ? "running" : "idle");
  for (const auto& file : model_.files()) shown.append("\n").append(file.logicalID);
  if (shown == shownFiles_) return;
  shownFiles_ = std::move(shown);
  clearSendRows(fileRows_);
  const QFont body = font();
  for (const auto& file : model_.files()) {
    auto* row = new QFrame(filesCard_);
    row->setObjectName("sendFileRow");
    row->setProperty("logicalID", ReceiveWidgets::qtext(file.logicalID));
    row->setAutoFillBackground(false);
    QColor fill = palette().color(QPalette::Button);
    fill.setAlphaF(0.6);
    // The selector names the row, so the background does not spread to the labels and the button
    // inside it. The colour is written with its alpha in front: 0.6 of 255 is 153, which gives #99
    // before the red, green and blue.
    row->setStyleSheet(QStringLiteral("QFrame#sendFileRow { background: %1; border-radius: 8px; }")
                           .arg(fill.name(QColor::HexArgb)));
    auto* line = new QHBoxLayout(row);
    line->setSpacing(10);
    line->setContentsMargins(10, 6, 10, 6);
    auto* text = new QWidget(row);
    auto* lines = new QVBoxLayout(text);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    // One line: a long name gives way in its middle, so its extension stays readable.
    auto* name = new MiddleElidedLabel(ReceiveWidgets::qtext(file.filename), text);
    name->setObjectName("fileName");
    name->setFont(body);
    auto* detail = sectionLabel(text, "fileDetail", InterfaceFonts::caption(body), false);
    detail->setText(ReceiveWidgets::qtext(L::byteCount(file.byteCount) + " · " + file.typeLabel()));
    ReceiveWidgets::makeSecondary(detail);
    lines->addWidget(name);
    lines->addWidget(detail);
    // The name is taken from the full text, not from the elided one on screen, so a shortened name
    // is still read out whole.
    text->setAccessibleName(name->fullText());
    text->setAccessibleDescription(detail->text());
    line->addWidget(text, 1);
    line->addSpacing(8);
    auto* remove = new QToolButton(row);
    remove->setObjectName("removeFile");
    remove->setAutoRaise(true);
    remove->setIcon(sendRemoveIcon(this));
    remove->setAccessibleName(ReceiveWidgets::qtext(L::macSendRemove(file.filename)));
    remove->setEnabled(!running);
    // The id is captured by value because `file` refers to an element of the model's list, which
    // this very click changes. The button may be replaced while its click is still being handled,
    // which is why `clearSendRows` defers deletion.
    connect(remove, &QToolButton::clicked, this, [this, id = file.logicalID] { model_.removeFile(id); });
    line->addWidget(remove, 0, Qt::AlignVCenter);
    fileRows_->addWidget(row);
  }
  fitFileList();
}

// An example with five rows of 44 points and spacing 6: the rows need 244, `step` is 50, `most` is
// 172 and `least` is 72. If the rest of the page needs 548 of a viewport of 700, 152 remain and
// the list gets 152. If only 40 remained it would get 72, and the page itself would scroll. With
// no rows, everything comes to 0.
void MacToIPhoneSendSection::fitFileList() {
  // As tall as the rows, up to three and a half of them (the half row shows that the list scrolls), and
  // no taller than leaves the phones, the state of the send and its button whole in the page: in a
  // window of 700 points with a second group of phones or a running send's card, three and a half rows
  // pushed Send and Cancel half below its lower edge. At least one and a half rows always show.
  int height = 0;
  int rowHeight = 0;
  // `rowHeight` ends up as the height of the last row and stands for all of them in `step`, which
  // fits because `refreshFiles` builds the rows alike. The spacing is counted between rows, so not
  // before the first.
  for (int i = 0; i < fileRows_->count(); ++i) {
    if (QWidget* row = fileRows_->itemAt(i)->widget()) {
      rowHeight = row->sizeHint().height();
      height += rowHeight + (i > 0 ? fileRows_->spacing() : 0);
    }
  }
  const int step = rowHeight + fileRows_->spacing();
  const int most = kFileRowsShown * step + rowHeight / 2;
  const int least = std::min(height, step + rowHeight / 2);
  int wanted = std::min(height, most);
  QWidget* content = scroll_->widget();
  // A hidden card takes no room in the page, so subtracting the list's height from the page's
  // needs would give a wrong remainder. `isVisibleTo` asks about the card's own visibility within
  // the section, and so works before the window is shown.
  if (content != nullptr && content->layout() != nullptr && filesCard_->isVisibleTo(this)) {
    QLayout* column = content->layout();
    const int width = scroll_->viewport()->width();
    // Wrapped labels get taller as the page gets narrower, so the need is asked for at the actual
    // viewport width where the layout supports it.
    const int needed =
        column->hasHeightForWidth() ? column->totalHeightForWidth(width) : column->totalSizeHint().height();
    // What the page needs besides the list, and what it has for the list.
    const int besides = needed - fileList_->height();
    wanted = std::max(least, std::min(wanted, scroll_->viewport()->height() - besides));
  }
  // Setting the height makes the page request a new layout, and `eventFilter` answers that by
  // calling this method again. Leaving an unchanged height alone lets that exchange come to rest.
  if (fileList_->height() != wanted || fileList_->minimumHeight() != wanted)
    fileList_->setFixedHeight(wanted);
}

bool MacToIPhoneSendSection::eventFilter(QObject* watched, QEvent* event) {
  // The page's own layout request too: rows built in a refresh count only once they show.
  if ((watched == scroll_->viewport() && event->type() == QEvent::Resize) ||
      (watched == scroll_->widget() && event->type() == QEvent::LayoutRequest))
    fitFileList();
  // The events are only observed: they go on to the viewport and the page, which still have to
  // handle them.
  return QWidget::eventFilter(watched, event);
}

void MacToIPhoneSendSection::refreshPhones(bool running) {
  const auto available = discovery_.availablePhones();
  const auto offline = discovery_.offlineKnownPhones();
  const auto& selected = model_.selectedPhoneID();
  // The key of the phone rows: running state, selected id, then both groups. A bar opens each
  // group, so a phone that goes from available to offline changes the key even if nothing else
  // does. Control characters end the fields and the phones, which keeps neighbouring names and ids
  // from running together.
  std::string shown(running ? "running|" : "idle|");
  if (selected) shown.append(*selected);
  for (const auto* group : {&available, &offline}) {
    shown.push_back('|');
    for (const auto& phone : *group) {
      shown.append(phone.installationID).push_back('\x1f');
      shown.append(phone.displayName).push_back('\x1f');
      shown.push_back(static_cast<char>('0' + static_cast<int>(phone.presence)));
      shown.push_back('\x1e');
    }
  }
  const auto& unavailable = model_.phoneUnavailableMessage();
  // Updated ahead of the comparison because the message is not part of the key; after the early
  // return it would go stale whenever the phones stay the same.
  phoneUnavailable_->setText(unavailable ? ReceiveWidgets::qtext(*unavailable) : QString());
  phoneUnavailable_->setVisible(unavailable.has_value());
  if (shown == shownPhones_) return;
  shownPhones_ = std::move(shown);
  clearSendRows(phoneList_);

  // The page widget, reached through a label that was created in it. The rows need it as parent
  // because `phoneList_` is a bare layout.
  QWidget* content = phoneUnavailable_->parentWidget();
  const QFont subheadline = InterfaceFonts::subheadline(font());
  if (available.empty() && offline.empty()) {
    auto* card = new ReceiveWidgets::DashboardCard(content);
    card->setObjectName("phonesEmpty");
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(14, 14, 14, 14);
    auto* text = sectionLabel(card, "phonesEmptyText", subheadline);
    text->setText(ReceiveWidgets::catalogText("mac.send_to_iphone.empty"));
    ReceiveWidgets::makeSecondary(text);
    inside->addWidget(text);
    phoneList_->addWidget(card);
    return;
  }
  const auto header = [&](const char* name, std::string_view key) {
    auto* label = new PhoneGroupHeader(content);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(weightedFont(subheadline, QFont::DemiBold));
    label->setText(ReceiveWidgets::catalogText(key));
    // Without its own interface the label would be announced as ordinary text. The check passed
    // along recognises an element that already is the heading interface.
    usePaintedItemFactory(phoneGroupHeaderFactory, label, [](QAccessibleInterface* element) {
      return dynamic_cast<PhoneGroupHeaderInterface*>(element) != nullptr;
    });
    ReceiveWidgets::makeSecondary(label);
    phoneList_->addWidget(label);
    phoneList_->addSpacing(10);
  };
  const auto rows = [&](const std::vector<MacAvailableIPhone>& phones, bool online) {
    for (std::size_t i = 0; i < phones.size(); ++i) {
      const auto& phone = phones[i];
      // A phone that is selected but has gone offline is not drawn as chosen, since a row in the
      // known group cannot be sent to.
      const bool chosen = online && selected == phone.installationID;
      std::function<void()> onSelect;
      if (online) {
        // The row may have been drawn a while ago, so the phone is looked up again by its copied
        // id, and a click on one that has left or cannot be connected to changes nothing. Offline
        // rows get no handler at all.
        onSelect = [this, id = phone.installationID] {
          const auto current = discovery_.phone(id);
          if (!current || !current->canConnect()) return;
          model_.setSelectedPhoneID(id);
          // Choosing a phone answers the message that the last one went away.
          model_.setPhoneUnavailableMessage(std::nullopt);
        };
      }
      // Rows stay in place during a send but do not react, so the destination cannot be switched
      // under it.
      phoneList_->addWidget(
          new SendToIPhonePeerRow(phone, chosen, online && !running, std::move(onSelect), content));
      if (i + 1 < phones.size()) phoneList_->addSpacing(6);
    }
  };
  if (!available.empty()) {
    header("availableHeader", "mac.send_to_iphone.available");
    rows(available, true);
  }
  if (!offline.empty()) {
    if (!available.empty()) phoneList_->addSpacing(10 + 6);
    header("knownHeader", "mac.send_to_iphone.known_section");
    rows(offline, false);
  }
}

// Maps the state to what is on show: a running send has the status card and Cancel, a completed
// one the completed card and Send again, and any other state has Send, with a result line when the
// send ended in another way.
void MacToIPhoneSendSection::refreshSendControls(bool running) {
  const auto state = model_.state();
  statusCard_->setVisible(running);
  if (running) {
    status_->setText(sendStatusText(model_));
    choosingDestination_->setVisible(state == State::waitingForAcceptance);
    const auto& progress = model_.progress();
    // Both conditions are needed: progress may be missing at the start of a transfer, and a value
    // present in another state must not bring up the bar.
    const bool showProgress = state == State::transferring && progress.has_value();
    progressFile_->setVisible(showProgress);
    progressBytes_->setVisible(showProgress);
    progressBar_->setVisible(showProgress);
    if (showProgress) {
      progressFile_->setText(ReceiveWidgets::qtext(progress->filename));
      progressBytes_->setText(
          ReceiveWidgets::qtext(L::macSendBytesOf(progress->transferredBytes, progress->totalBytes)));
      // Rounded to the nearest step: 1 MiB of 3 MiB is a fraction of 0.3333 and sets the bar to
      // 333 of 1000.
      progressBar_->setValue(static_cast<int>(
          std::lround(progressFraction(progress->transferredBytes, progress->totalBytes) * 1000.0)));
      // The bar's accessible value: which file of how many, and the bytes.
      QString value =
          ReceiveWidgets::qtext(L::macSendTransferring(progress->currentIndex, progress->totalItems)) + ", " +
          progressBytes_->text();
      progressBar_->setFormat(value.replace('%', QStringLiteral("%%")));
      progressBar_->setAccessibleDescription(value);
    }
  }
  completedCard_->setVisible(state == State::completed);
  if (state == State::completed) {
    completedDetail_->setText(ReceiveWidgets::qtext(
        L::macSendCompletedDetail(model_.completedItemCount(), model_.destinationName())));
    completedCard_->setAccessibleName(ReceiveWidgets::catalogText("mac.send_to_iphone.completed") + ", " +
                                      completedDetail_->text());
  }
  const auto result = running ? std::nullopt : sendResultMessage(model_);
  result_->setVisible(result.has_value());
  if (result) {
    result_->setText(result->first);
    if (result->second) {
      setSectionTextColor(result_, sendFailureColor());
    } else {
      // The label may still carry the red of an earlier failure, so it goes back to the section's
      // palette before the secondary colour is applied.
      result_->setPalette(palette());
      ReceiveWidgets::makeSecondary(result_);
    }
  }
  forgetKey_->setVisible(model_.phoneWithChangedKey().has_value() && !running);

  cancel_->setVisible(running);
  again_->setVisible(state == State::completed);
  send_->setVisible(!running && state != State::completed);
  send_->setEnabled(canPressSend());
  // The status card came or went: the list gives it room, or takes it back.
  fitFileList();

  // A send that starts or ends below a long list of files would do so out of sight: bring its card
  // and its button into view, once the layout has placed them.
  const ShownControls shown = running                     ? ShownControls::running
                              : state == State::completed ? ShownControls::completed
                              : result                    ? ShownControls::result
                                                          : ShownControls::none;
  // Progress refreshes the page many times within one stage. Scrolling only when the stage changes
  // leaves the user free to scroll elsewhere during a transfer, and a return to the idle page does
  // not move it either.
  if (shown == shownControls_) return;
  shownControls_ = shown;
  if (shown == ShownControls::none) return;
  // Queued, so it runs from the event loop after this refresh has finished. With `this` as the
  // context, the call is dropped if the section is destroyed before then.
  QMetaObject::invokeMethod(
      this, [this] { revealSendControls(); }, Qt::QueuedConnection);
}

void MacToIPhoneSendSection::revealSendControls() {
  // The first of the three that shows is the one that tells about the send; they exclude each
  // other by state. On a page without any of them, just the button is brought into view.
  QWidget* block = statusCard_->isVisibleTo(this)      ? static_cast<QWidget*>(statusCard_)
                   : completedCard_->isVisibleTo(this) ? static_cast<QWidget*>(completedCard_)
                   : result_->isVisibleTo(this)        ? static_cast<QWidget*>(result_)
                                                       : nullptr;
  QWidget* button = cancel_->isVisibleTo(this) ? cancel_ : again_->isVisibleTo(this) ? again_ : send_;
  // The list makes room for the card first, and the page takes its new height now, so that what is
  // scrolled to is where it will stand (the page's own update comes after this call).
  fitFileList();
  // Places the page's widgets now instead of at the next pass of the event loop; otherwise their
  // positions would still be those from before the card appeared.
  if (QWidget* content = scroll_->widget(); content != nullptr && content->layout() != nullptr)
    content->layout()->activate();
  // Sent rather than posted, so the scroll area adapts the page size and its scroll range before
  // the next lines scroll. With the old range the lower end of the page could be out of reach.
  QEvent relayout(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(scroll_, &relayout);
  // The card goes first and the button second. When the viewport is too small for both, the later
  // call wins and the button is the one in view. The 12 is the margin kept above or below.
  if (block != nullptr) scroll_->ensureWidgetVisible(block, 0, 12);
  scroll_->ensureWidgetVisible(button, 0, 12);
}

}  // namespace kelmora
