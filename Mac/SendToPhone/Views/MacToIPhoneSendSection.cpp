#include "Mac/SendToPhone/Views/MacToIPhoneSendSection.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/SendToPhone/MacIPhoneDiscoveryService.hpp"
#include "Mac/SendToPhone/MacToIPhoneSendService.hpp"

namespace kelmora {
namespace {

QString qtText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
QString catalog(std::string_view key) {
  return qtText(L::text(key));
}

QLabel* plainLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

std::vector<std::filesystem::path> chooseWithDialog(QWidget* parent) {
  std::vector<std::filesystem::path> paths;
  for (const auto& file : QFileDialog::getOpenFileNames(parent, catalog("mac.send_to_iphone.choose_files")))
    paths.emplace_back(file.toStdString());
  return paths;
}

// The state line; names from phones go in by substitution and the label shows plain text.
QString statusText(const MacToIPhoneSendService& model) {
  const auto& name = model.destinationName();
  switch (model.state()) {
    case MacToIPhoneSendState::idle:
      return {};
    case MacToIPhoneSendState::connecting:
    case MacToIPhoneSendState::waitingForReceiver:
      return catalog("mac.send_to_iphone.connecting");
    case MacToIPhoneSendState::waitingForAcceptance:
      return qtText(L::macSendWaitingFor(name));
    case MacToIPhoneSendState::transferring:
      if (const auto& p = model.progress())
        return qtText(L::macSendTransferring(p->currentIndex, p->totalItems)) + "\n" +
               qtText(L::macSendBytesOf(p->transferredBytes, p->totalBytes));
      return qtText(L::macSendTransferring(1, model.completedItemCount()));
    case MacToIPhoneSendState::completed:
      return qtText(L::macSendCompletedDetail(model.completedItemCount(), name));
    case MacToIPhoneSendState::cancelled:
      return catalog("mac.send_to_iphone.cancelled");
    case MacToIPhoneSendState::declined:
      return catalog("mac.send_to_iphone.declined");
    case MacToIPhoneSendState::timedOut:
      return catalog("mac.send_to_iphone.timed_out");
    case MacToIPhoneSendState::busy:
      return catalog("mac.send_to_iphone.busy");
    case MacToIPhoneSendState::failed:
      return qtText(model.failureMessage().value_or(L::text("mac.send_to_iphone.failed")));
  }
  return {};
}

}  // namespace

MacToIPhoneSendSection::MacToIPhoneSendSection(MacToIPhoneSendService& model,
                                               MacIPhoneDiscoveryService& discovery, QWidget* parent,
                                               FileChooser chooser)
    : QWidget(parent),
      model_(model),
      discovery_(discovery),
      chooser_(chooser ? std::move(chooser) : chooseWithDialog) {
  setObjectName("sendToIPhoneSection");
  setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);

  auto* hint = plainLabel(this, "dropHint");
  hint->setText(catalog("mac.send_to_iphone.drop_here"));
  layout->addWidget(hint);
  fileList_ = new QListWidget(this);
  fileList_->setObjectName("sendFiles");
  layout->addWidget(fileList_, 2);
  summary_ = plainLabel(this, "sendSummary");
  layout->addWidget(summary_);
  notice_ = plainLabel(this, "sendNotice");
  layout->addWidget(notice_);

  phoneList_ = new QListWidget(this);
  phoneList_->setObjectName("sendPhones");
  layout->addWidget(phoneList_, 1);
  status_ = plainLabel(this, "sendStatus");
  layout->addWidget(status_);
  forgetKey_ = new QPushButton(catalog("mac.send_to_iphone.phone_key_forget"), this);
  forgetKey_->setObjectName("forgetPhoneKey");
  forgetKey_->hide();
  layout->addWidget(forgetKey_, 0, Qt::AlignLeft);

  auto* buttons = new QHBoxLayout;
  choose_ = new QPushButton(catalog("mac.send_to_iphone.choose_files"), this);
  choose_->setObjectName("chooseFiles");
  clear_ = new QPushButton(catalog("mac.send_to_iphone.clear"), this);
  clear_->setObjectName("clearFiles");
  cancel_ = new QPushButton(catalog("mac.send_to_iphone.cancel"), this);
  cancel_->setObjectName("cancelSend");
  again_ = new QPushButton(catalog("mac.send_to_iphone.send_again"), this);
  again_->setObjectName("sendAgain");
  send_ = new QPushButton(catalog("mac.send_to_iphone.send"), this);
  send_->setObjectName("send");
  send_->setDefault(true);
  buttons->addWidget(choose_);
  buttons->addWidget(clear_);
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addWidget(again_);
  buttons->addWidget(send_);
  layout->addLayout(buttons);

  connect(choose_, &QPushButton::clicked, this, [this] { model_.chooseFiles(chooser_(this)); });
  connect(clear_, &QPushButton::clicked, this, [this] { model_.clearAll(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { model_.cancel(); });
  connect(again_, &QPushButton::clicked, this, [this] { model_.sendAgain(); });
  connect(forgetKey_, &QPushButton::clicked, this, [this] { model_.forgetChangedPhoneKey(); });
  connect(send_, &QPushButton::clicked, this, [this] {
    if (const auto& id = model_.selectedPhoneID())
      if (auto phone = discovery_.phone(*id)) model_.send(*phone);
  });
  connect(phoneList_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (refreshing_ || item == nullptr) return;
    model_.setSelectedPhoneID(item->data(Qt::UserRole).toString().toStdString());
  });

  modelChanges_ = model_.changes().subscribe([this] { refresh(); });
  phoneChanges_ = discovery_.changes().subscribe([this] { refresh(); });
  refresh();
}

void MacToIPhoneSendSection::refresh() {
  refreshing_ = true;
  const bool running = isInProgress(model_.state());
  fileList_->clear();
  for (const auto& file : model_.files()) {
    const QStringList parts{qtText(file.filename), qtText(file.typeLabel()),
                            qtText(L::byteCount(file.byteCount))};
    auto* item = new QListWidgetItem(parts.join(QStringLiteral("  ·  ")), fileList_);
    item->setData(Qt::UserRole, qtText(file.logicalID));
  }
  QString summary = qtText(model_.compactSummaryLine());
  if (const auto breakdown = model_.breakdownLine()) summary += "\n" + qtText(*breakdown);
  summary_->setText(summary);
  QStringList notices;
  if (const auto& rejection = model_.dropRejection()) notices << qtText(*rejection);
  if (const auto& unavailable = model_.phoneUnavailableMessage()) notices << qtText(*unavailable);
  notice_->setText(notices.join("\n"));
  notice_->setVisible(!notices.isEmpty());

  phoneList_->clear();
  if (discovery_.phones().empty()) {
    auto* item = new QListWidgetItem(catalog("mac.send_to_iphone.no_phones"), phoneList_);
    item->setFlags(Qt::NoItemFlags);
  }
  for (const auto& phone : discovery_.phones()) {
    auto text = qtText(phone.displayName);
    if (phone.presence == MacAvailableIPhone::Presence::knownOffline)
      text += " — " + catalog("mac.send_to_iphone.offline");
    auto* item = new QListWidgetItem(text, phoneList_);
    item->setData(Qt::UserRole, qtText(phone.installationID));
    if (!phone.canConnect() || running) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    if (model_.selectedPhoneID() == phone.installationID) phoneList_->setCurrentItem(item);
  }

  status_->setText(statusText(model_));
  forgetKey_->setVisible(model_.phoneWithChangedKey().has_value() && !running);
  const auto selected = model_.selectedPhoneID() ? discovery_.phone(*model_.selectedPhoneID()) : std::nullopt;
  send_->setEnabled(model_.canSend() && selected && selected->canConnect());
  cancel_->setVisible(running);
  again_->setVisible(isFinished(model_.state()) && !model_.files().empty());
  choose_->setEnabled(!running);
  clear_->setEnabled(!running && !model_.files().empty());
  refreshing_ = false;
}

void MacToIPhoneSendSection::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MacToIPhoneSendSection::dropEvent(QDropEvent* event) {
  ingestDrop(*event->mimeData());
  event->acceptProposedAction();
}

void MacToIPhoneSendSection::ingestDrop(const QMimeData& data) {
  std::vector<std::filesystem::path> paths;
  int nonFile = 0;
  for (const auto& url : data.urls()) {
    if (url.isLocalFile()) {
      paths.emplace_back(url.toLocalFile().toStdString());
    } else {
      ++nonFile;
    }
  }
  model_.ingestDroppedURLs(paths, nonFile);
}

void MacToIPhoneSendSection::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && isInProgress(model_.state())) {
    model_.cancel();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace kelmora
