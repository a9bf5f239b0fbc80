/*
 * Shows the paired phones in a list and the details of one of them beside it, or a short text when
 * none is paired. The pane keeps no editable model: rebuild() throws the whole content away and
 * builds it again from the receiver's rows and the stored selection. Three things trigger it: a
 * change of the paired rows, a choice in the list, and a window activation that finds another
 * phone selected than the one shown. Buttons in the detail part call the receiver with the device
 * identifier they captured when they were built.
 */
#include "Mac/Receive/Views/SettingsIPhonesPane.hpp"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdlib>

#include "Mac/Folders/PairedDeviceFolderRow.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"
#include "Mac/Foundation/Views/SelectableOnPointer.hpp"
#include "Mac/Receive/Views/DeviceSharedFoldersCard.hpp"
#include "Mac/Receive/Views/MiddleElidedLabel.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"
#include "Mac/Receive/Views/ReceiverFolderPanels.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Shared/Shell/PathDisplay.hpp"

namespace kelmora {

using namespace ReceiveWidgets;

namespace {

// The list keeps this width at every window size; the detail beside it has the stretch and takes
// the rest.
constexpr int kListWidth = 190;

QColor warningColor() {
  return QColor(0xC2, 0x7C, 0x0E);
}

// Changes only the text role of the label's own palette, so its other colours stay as they were.
void colour(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

}  // namespace

// Turns a path into its short display form; the result is for reading only and cannot be opened as
// a path. With HOME set to "/Users/me/", the trailing slash is dropped first, then "/Users/me"
// gives "~" and "/Users/me/Pictures" gives "~/Pictures". Without a usable HOME, or outside it,
// PathDisplay decides.
std::string SettingsIPhonesPane::displayPath(const std::string& path) {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    std::string prefix = home;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (path == prefix) return "~";
    // The character after the prefix must be a slash, otherwise "/Users/me2/a" would pass for a
    // path inside "/Users/me".
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
        path[prefix.size()] == '/') {
      std::string shortened("~");
      shortened.append(path, prefix.size(), std::string::npos);
      return shortened;
    }
  }
  return PathDisplay::shortened(path);
}

SettingsIPhonesPane::SettingsIPhonesPane(MacReceiverService& receiver, std::shared_ptr<Defaults> defaults,
                                         QWidget* parent)
    : QWidget(parent), receiver_(receiver), defaults_(std::move(defaults)) {
  setObjectName("settingsIPhonesPane");
  ReceiverFolderPanels::installIfMissing(receiver_);
  layout_ = new QHBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  // The first notice is skipped because the constructor builds the content itself right after
  // subscribing.
  rows_ = receiver_.pairedDeviceFolders.subscribe([this](const auto&) { rebuild(); }, {.skipFirst = true});
  rebuild();
}

bool SettingsIPhonesPane::event(QEvent* event) {
  // The stored selection can change while another window is in front, and nothing here observes
  // it, so it is compared when the window becomes active. An unchanged selection leaves the
  // content alone, which keeps its scroll position and keyboard focus.
  if (event->type() == QEvent::WindowActivate && effectiveDeviceID() != shownDeviceID_) rebuild();
  return QWidget::event(event);
}

// Reads the rows and the stored selection afresh on each call and never writes. With rows A and B,
// a stored B gives B, while a stored C gives A; if C is paired again later, it is selected again.
std::optional<std::string> SettingsIPhonesPane::effectiveDeviceID() const {
  const auto& rows = *receiver_.pairedDeviceFolders;
  if (rows.empty()) return std::nullopt;
  const std::string stored = defaults_->string(selectedDeviceKey).value_or("");
  for (const auto& row : rows) {
    if (row.deviceID == stored) return stored;
  }
  return rows.front().deviceID;
}

void SettingsIPhonesPane::rebuild() {
  // The old content is deleted later, not at once, because rebuild() also runs inside a signal of
  // the list that lives in it. Hiding it takes it out of the layout's space until then.
  if (content_ != nullptr) {
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  layout_->addWidget(content_);
  const auto rows = *receiver_.pairedDeviceFolders;
  // Recorded before the empty case returns, so that event() compares against what is really on
  // screen, including no phone at all.
  shownDeviceID_ = effectiveDeviceID();
  if (rows.empty()) {
    auto* column = new QVBoxLayout(content_);
    column->setSpacing(8);
    column->addStretch(1);
    QLabel* title = plainLabel(catalogText("mac.phones.empty_title"), content_);
    title->setObjectName("iphonesEmptyTitle");
    styleFont(title, 1.1, true);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel* body = plainLabel(catalogText("mac.phones.empty_body"), content_);
    body->setObjectName("iphonesEmptyBody");
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    // A wrapped label placed with an alignment is given the height it needs at the column's whole
    // width, one line, and clipped: it is centred between stretches instead, at its own width.
    body->setFixedWidth(360);
    makeSecondary(body);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(body);
    centred->addStretch(1);
    column->addLayout(centred);
    column->addStretch(1);
    return;
  }
  const auto effective = effectiveDeviceID();
  auto* row = new QHBoxLayout(content_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* list = new QListWidget(content_);
  list->setObjectName("iphonesList");
  list->setFixedWidth(kListWidth);
  for (const auto& device : rows) {
    auto* item = new QListWidgetItem(qtext(device.name), list);
    item->setData(Qt::UserRole, qtext(device.deviceID));
    if (effective && device.deviceID == *effective) list->setCurrentItem(item);
  }
  // Connected once the rows are in, so only the user's choice, by pointer or arrow key, is stored.
  connect(list, &QListWidget::currentItemChanged, this, [this, list](QListWidgetItem* item) {
    // A change to no current item keeps the stored selection.
    if (item == nullptr) return;
    // Stored before the rebuild, which reads the selection back from the defaults to pick the row
    // and the detail.
    defaults_->setString(selectedDeviceKey, item->data(Qt::UserRole).toString().toStdString());
    // Has to be read before the rebuild: hiding the old content takes the focus from this list.
    // Afterwards content_ is the new container, so the search below finds the new list and not the
    // old one awaiting deletion.
    const bool typing = list->hasFocus();
    rebuild();
    // The rebuilt list takes the keyboard back, so the next arrow key moves on from the new row.
    if (auto* rebuilt = content_->findChild<QListWidget*>("iphonesList"); typing && rebuilt != nullptr) {
      rebuilt->setFocus(Qt::OtherFocusReason);
    }
  });
  row->addWidget(list);
  auto* divider = new QFrame(content_);
  divider->setFrameShape(QFrame::VLine);
  row->addWidget(divider);
  for (const auto& device : rows) {
    if (effective && device.deviceID == *effective) row->addWidget(makeDetail(device), 1);
  }
}

// Builds the scrollable right side for one row. Everything hangs under content_, so the next
// rebuild removes it in one go.
QWidget* SettingsIPhonesPane::makeDetail(const PairedDeviceFolderRow& device) {
  auto* scroll = new QScrollArea(content_);
  scroll->setObjectName("iphoneDetail");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* detail = new QWidget(scroll);
  auto* column = new QVBoxLayout(detail);
  // 16 at the sides: at the settings window's smallest size the page's widest line fits its column.
  column->setContentsMargins(16, 20, 16, 20);
  column->setSpacing(18);

  QLabel* name = plainLabel(qtext(device.name), detail);
  name->setObjectName("iphoneName");
  styleFont(name, 1.4, true);
  column->addWidget(name);

  // The callback holds its own reference to the defaults and not the pane, so it does not depend
  // on the pane's lifetime.
  auto defaults = defaults_;
  column->addWidget(new DeviceSharedFoldersCard(
      receiver_, device.deviceID, [defaults] { defaults->setString(sectionKey, "folders"); }, std::nullopt,
      detail));

  auto* receive = new QVBoxLayout;
  receive->setSpacing(6);
  QLabel* receiveTitle = plainLabel(catalogText("mac.settings.receive"), detail);
  styleFont(receiveTitle, 1.0, true);
  receive->addWidget(receiveTitle);
  const std::string deviceID = device.deviceID;
  // The preferred folder's path keeps the secondary colour even when it has an access note; only
  // the note is drawn in the warning colour. The fallback line below turns its path to the warning
  // colour too, and shows its note, just while the fallback is in use.
  addFolderLine(receive, detail, deviceID, "mac.folder.target", device.preferredPath,
                device.preferredAccessNote, false, "preferredLine", true);
  addFolderLine(receive, detail, deviceID, "mac.folder.fallback", device.fallbackPath,
                device.usingFallbackNow ? std::optional<std::string>(L::text("mac.folder.fallback_active"))
                                        : std::nullopt,
                device.usingFallbackNow, "fallbackLine", false);
  column->addLayout(receive);

  addIdentity(column, detail, device);
  column->addStretch(1);
  // Handed over only now that the layout is in place: a scroll area does not show a widget whose
  // layout is added after this call.
  scroll->setWidget(detail);
  return scroll;
}

// Serves both receive folders; `preferred` picks which pair of receiver calls the two buttons
// make, while `warning` affects only the colour of the path. An absent note adds no label, so the
// card is then one line lower.
void SettingsIPhonesPane::addFolderLine(QVBoxLayout* receive, QWidget* detail, const std::string& deviceID,
                                        const char* titleKey, const std::string& path,
                                        std::optional<std::string> note, bool warning, const char* objectName,
                                        bool preferred) {
  auto* line = new DashboardCard(detail);
  line->setObjectName(objectName);
  auto* h = new QHBoxLayout(line);
  h->setContentsMargins(10, 10, 10, 10);
  h->setSpacing(10);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(plainLabel(catalogText(titleKey), line));
  // Cut in its middle, one line: a long path never pushes the row's buttons out of the pane.
  auto* shown = new MiddleElidedLabel(qtext(displayPath(path)), line);
  shown->setObjectName("folderPath");
  makeSelectableOnPointer(shown);
  // The label shows a shortened path, so the tooltip carries the full one.
  shown->setToolTip(plainToolTip(qtext(path)));
  if (warning) {
    colour(shown, warningColor());
  } else {
    makeSecondary(shown);
  }
  texts->addWidget(shown);
  if (note) {
    QLabel* noteLabel = plainLabel(qtext(*note), line);
    noteLabel->setObjectName("folderNote");
    colour(noteLabel, warningColor());
    texts->addWidget(noteLabel);
  }
  h->addLayout(texts, 1);
  auto* open = new QPushButton(catalogText("mac.folder.open_finder"), line);
  open->setObjectName("openFolder");
  // The identifier is captured by value because the click comes long after the row passed to
  // makeDetail is gone.
  connect(open, &QPushButton::clicked, this, [this, deviceID, preferred] {
    preferred ? receiver_.openPreferredDirectory(deviceID) : receiver_.openFallbackDirectory(deviceID);
  });
  h->addWidget(open);
  auto* change = new QPushButton(catalogText("mac.folder.change"), line);
  change->setObjectName("changeFolder");
  connect(change, &QPushButton::clicked, this, [this, deviceID, preferred] {
    preferred ? receiver_.choosePreferredDirectory(deviceID) : receiver_.chooseFallbackDirectory(deviceID);
  });
  h->addWidget(change);
  receive->addWidget(line);
}

void SettingsIPhonesPane::addIdentity(QVBoxLayout* column, QWidget* detail,
                                      const PairedDeviceFolderRow& device) {
  const std::string deviceID = device.deviceID;
  auto* identity = new QVBoxLayout;
  identity->setSpacing(6);
  QLabel* idTitle = plainLabel(catalogText("mac.device.id"), detail);
  styleFont(idTitle, 1.0, true);
  identity->addWidget(idTitle);
  auto* idRow = new QHBoxLayout;
  QLabel* id = plainLabel(qtext(device.deviceID), detail);
  id->setObjectName("iphoneDeviceID");
  makeSelectableOnPointer(id);
  QFont mono("monospace");
  mono.setStyleHint(QFont::Monospace);
  // Scaled from the label's present size, so a 10 point label gets 9 points.
  mono.setPointSizeF(id->font().pointSizeF() * 0.9);
  id->setFont(mono);
  makeSecondary(id);
  // At the window's narrowest the identifier gives way to the forget button, which must stay whole; the
  // label still holds (and copies) the whole identifier, and its tooltip shows it.
  id->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Measured after the font is set, so it is nine characters of the smaller monospaced font. It is
  // the lower bound that the ignored width hint above would otherwise leave open.
  id->setMinimumWidth(id->fontMetrics().horizontalAdvance(QStringLiteral("0000-0000")));
  id->setToolTip(plainToolTip(qtext(device.deviceID)));
  // The identifier takes the room the button leaves (its text on the left), rather than a spacer.
  idRow->addWidget(id, 1);
  auto* forget = new QPushButton(catalogText("mac.device.forget"), detail);
  forget->setObjectName("forgetDevice");
  const std::string deviceName = device.name;
  connect(forget, &QPushButton::clicked, this,
          [this, deviceID, deviceName] { confirmForget(deviceID, deviceName); });
  idRow->addWidget(forget);
  identity->addLayout(idRow);
  column->addLayout(identity);
}

// Blocks until the question is answered. The view is not touched here; it follows when the
// receiver's paired rows change.
void SettingsIPhonesPane::confirmForget(const std::string& deviceID, const std::string& deviceName) {
  QMessageBox confirm(QMessageBox::Warning,
                      qtext(L::format("mac.device.forget_title", {CatalogArgument(deviceName)})),
                      qtext(L::format("mac.device.forget_message", {CatalogArgument(deviceName)})),
                      QMessageBox::NoButton, this);
  confirm.setObjectName("forgetConfirmation");
  confirm.setTextFormat(Qt::PlainText);
  QPushButton* yes = confirm.addButton(catalogText("mac.device.forget"), QMessageBox::DestructiveRole);
  QPushButton* cancel = confirm.addButton(catalogText("common.cancel"), QMessageBox::RejectRole);
  // Return keeps the pairing: forgetting is the destructive choice.
  confirm.setDefaultButton(cancel);
  // Escape and closing the box count as cancel.
  confirm.setEscapeButton(cancel);
  confirm.exec();
  // Compared with the one destructive button, so every other way out keeps the phone paired.
  if (confirm.clickedButton() == yes) receiver_.forgetDevice(deviceID);
}

}  // namespace kelmora
