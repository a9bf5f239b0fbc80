/*
 * Lays out the form and acts as the visible side of ShootingCreateFlow, which holds the entered
 * values and decides what comes next. Widget signals write the user's input into the flow,
 * syncForm() copies the flow's fields back into the widgets, and syncing_ keeps that copying from
 * being taken for input. After a step that can move the flow on, such as Create, cancel, an
 * answered question or a closed attribute editor, follow() reads the situation and opens the
 * matching dialog or closes the sheet. The flow itself reaches the live side and the preset store
 * only through SheetHost.
 */
#include "Mac/Presets/Views/ShootingCreateSheet.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Mac/CatalogEditor/Views/ShootingAttributeEditorSheet.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/Foundation/Views/FixedWidthSheetLayout.hpp"
#include "Mac/Library/ShootingLibraryCatalog.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/ReceiverLiveGroupActions.hpp"
#include "Mac/LiveShooting/ReceiverLiveSide.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/LiveShooting/ReceiverShootingActions.hpp"
#include "Mac/Presets/ShootingPresetStore.hpp"

namespace kelmora {

namespace {

constexpr int kSheetWidth = 440;

// The length is passed along because a string_view need not end in a null character.
QString qtext(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
QString createSheetText(std::string_view key) {
  return qtext(L::text(key));
}

// Plain text is set because a QLabel otherwise guesses the format, and text that looks like markup
// would be rendered instead of shown.
QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

// A caption over its control, as every field of the sheet is laid out.
QWidget* labeled(const QString& caption, QWidget* control, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  QLabel* label = plainLabel(caption, box);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(label);
  // The form's fields are made without a parent; from here the box owns the control and deletes it
  // with itself.
  control->setParent(box);
  layout->addWidget(control);
  return box;
}

// The calendar day in the system's time zone, not in UTC: 23:30 UTC on 1 June is 2 June where
// local time is two hours ahead.
QDate localDay(Date date) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.secondsSince1970() * 1000.0)).date();
}

// The picked day at the time of day of `timeOf`, in the user's time zone.
Date onDay(const QDate& day, Date timeOf) {
  // Both steps use local time, as localDay() does, so the day shown and the day stored agree. With
  // 3 May 14:30 stored and 10 May picked, the result is 10 May 14:30.
  const QDateTime base =
      QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(timeOf.secondsSince1970() * 1000.0));
  const QDateTime moved(day, base.time());
  return Date::fromSecondsSince1970(static_cast<double>(moved.toMSecsSinceEpoch()) / 1000.0);
}

// The flow's questions answered by the live side and the preset store, which outlive the sheet.
class SheetHost final : public ShootingCreateFlow::Host {
 public:
  SheetHost(ReceiverLiveSide& live, ShootingPresetStore& presets) : live_(live), presets_(presets) {}

  std::optional<LiveShootingSession> createDormant(std::string_view name, Date date) override {
    return live_.coordinator().createDormantSession(name, date);
  }
  std::optional<ShootingPreset> preset(const UUID& id) override { return presets_.preset(id); }
  bool applyPreset(const UUID& id, const ShootingPreset& preset) override {
    return live_.applyShootingPreset(id, preset);
  }
  std::optional<LiveShootingSession> session(const UUID& id) override { return live_.storedSession(id); }
  bool presentOpened(const LiveShootingSession& s) override {
    return live_.status().presentOpenedLiveSession(s);
  }
  void markOpened(const UUID& id) override {
    // The ID is set first, so the publish call runs with the newly opened session already in
    // place.
    live_.status().openedLiveSessionID.set(id);
    live_.publishLiveShootingStatus();
  }
  std::optional<UUID> liveSessionID() override {
    const auto& status = live_.status().liveShootingStatus.value();
    return status ? std::optional(status->sessionID) : std::nullopt;
  }
  KelmoraLibraryVolumeKind libraryKind() override { return live_.catalog().activeKind(); }
  void activate(const UUID& id, bool endingCurrent) override {
    (void)live_.shootingActions().activateLiveShooting(id, endingCurrent);
  }
  void useLocalLibrary() override { live_.shootingActions().useLocalShootingLibrary(); }

 private:
  ReceiverLiveSide& live_;
  ShootingPresetStore& presets_;
};

}  // namespace

// Makes every widget before connecting its signals, so no handler meets a half-built form, and
// ends by filling the widgets from the flow's starting values.
ShootingCreateSheet::ShootingCreateSheet(ReceiverLiveSide& live, ShootingPresetStore& presets,
                                         std::string defaultName, Date defaultDate, bool allowsLiveStart,
                                         QWidget* parent)
    : QDialog(parent),
      live_(live),
      presets_(presets),
      host_(std::make_unique<SheetHost>(live, presets)),
      flow_(std::make_unique<ShootingCreateFlow>(*host_, std::move(defaultName), defaultDate,
                                                 allowsLiveStart)) {
  setWindowTitle(createSheetText("shooting.create.title"));
  auto* layout = new FixedWidthSheetLayout(kSheetWidth, this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);

  QLabel* title = plainLabel(createSheetText("shooting.create.title"), this);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  layout->addWidget(title);

  name_ = new QLineEdit;
  name_->setObjectName("createName");
  name_->setPlaceholderText(createSheetText("shooting.live.name"));
  layout->addWidget(labeled(createSheetText("shooting.live.name"), name_, this));

  date_ = new QDateEdit;
  date_->setObjectName("createDate");
  date_->setCalendarPopup(true);
  layout->addWidget(labeled(createSheetText("shooting.date"), date_, this));

  preset_ = new QComboBox;
  preset_->setObjectName("createPreset");
  layout->addWidget(labeled(createSheetText("shooting.presets.picker"), preset_, this));

  editAttributes_ = new QCheckBox(createSheetText("shooting.create.editAttributes"), this);
  editAttributes_->setObjectName("createEditAttributes");
  layout->addWidget(editAttributes_);
  // Where a live start is not allowed the box is never made and startLive_ stays null, so code
  // that uses it has to test it first.
  if (flow_->allowsLiveStart()) {
    startLive_ = new QCheckBox(createSheetText("shooting.create.startLive"), this);
    startLive_->setObjectName("createStartLive");
    layout->addWidget(startLive_);
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new QPushButton(createSheetText("common.cancel"), this);
  cancel_->setObjectName("createCancel");
  // A push button in a dialog is auto-default unless told otherwise and takes over the default
  // role when focused. With that off, Create keeps the role.
  cancel_->setAutoDefault(false);
  create_ = new QPushButton(createSheetText("shooting.create.confirm"), this);
  create_->setObjectName("createConfirm");
  create_->setDefault(true);
  buttons->addWidget(cancel_);
  buttons->addWidget(create_);
  layout->addLayout(buttons);

  // textEdited is emitted for the user's typing but not for setText, so this handler needs no
  // syncing_ check. syncForm() then updates whether Create is enabled.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    flow_->name = text.toStdString();
    syncForm();
  });
  // setDate emits dateChanged too; without the check a mere refresh of the form would write the
  // date back into the flow.
  connect(date_, &QDateEdit::dateChanged, this, [this](const QDate& day) {
    if (!syncing_) flow_->date = onDay(day, flow_->date);
  });
  connect(preset_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // An index of -1 means that the box has no current row, as after clear().
    if (syncing_ || index < 0) return;
    const QString id = preset_->itemData(index).toString();
    // The "none" row carries an empty string as its data, which becomes no selection; the other
    // rows carry the preset's ID as text.
    flow_->selectedPresetID = id.isEmpty() ? std::nullopt : UUID::parse(id.toStdString());
  });
  connect(editAttributes_, &QCheckBox::toggled, this, [this](bool on) {
    if (!syncing_) flow_->editAttributes = on;
  });
  if (startLive_) {
    connect(startLive_, &QCheckBox::toggled, this, [this](bool on) {
      if (!syncing_) flow_->startLive = on;
    });
  }
  // Goes through reject(), so the button and the Escape key take the same path.
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(create_, &QPushButton::clicked, this, [this] {
    flow_->create();
    follow();
  });
  // The subscription is declared after flow_ and so is destroyed before it; fillPresets() reads
  // the flow.
  presetChanges_ = presets_.objectWillChange().subscribe([this] { fillPresets(); });
  fillPresets();
  syncForm();
}

ShootingCreateSheet::~ShootingCreateSheet() = default;

void ShootingCreateSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored. Only a show made by the program starts the form afresh and reads the presets file
  // again.
  if (!event->spontaneous()) appear();
}

void ShootingCreateSheet::appear() {
  flow_->appear(ShootingCreateFlow::defaultSessionName(Date::now(), L::locale()));
  // Waits for the store's queued writes, then re-reads presets.json.
  presets_.reload();
  // The picker follows the store through the subscription; this brings the remaining fields in
  // line with the flow.
  syncForm();
}

void ShootingCreateSheet::fillPresets() {
  // Rebuilding the list changes the current index several times. Without the flag, adding the
  // first row to the emptied box would select row 0 and clear the flow's chosen preset before the
  // loop could look for it.
  syncing_ = true;
  preset_->clear();
  preset_->addItem(createSheetText("shooting.presets.none"), QString());
  int selected = 0;
  for (const ShootingPreset& preset : presets_.presets().value()) {
    // Names are the user's text: the combo box shows them as plain text.
    preset_->addItem(qtext(preset.name), qtext(preset.presetID.string()));
    // The row just added is the last one. With presets A and B and B chosen, the rows are none 0,
    // A 1 and B 2, so 2 is selected; a choice that matches no preset shows as row 0.
    if (flow_->selectedPresetID == preset.presetID) selected = preset_->count() - 1;
  }
  preset_->setCurrentIndex(selected);
  syncing_ = false;
}

void ShootingCreateSheet::syncForm() {
  syncing_ = true;
  const QString name = qtext(flow_->name);
  // setText moves the cursor to the end. As this also runs after each typed character, equal text
  // is left alone so that editing in the middle of a name keeps its place.
  if (name_->text() != name) name_->setText(name);
  // The field shows only the day; the time of day stays in the flow, where onDay() picks it up
  // again.
  date_->setDate(localDay(flow_->date));
  editAttributes_->setChecked(flow_->editAttributes);
  if (startLive_) startLive_->setChecked(flow_->startLive);
  create_->setEnabled(flow_->canCreate());
  syncing_ = false;
}

// QDialog::reject() is not called, so this alone does not close the sheet. The flow is cancelled
// only from the form; in another situation follow() merely shows the step still waiting. Closing
// happens in follow() and reports Accepted, even after a cancel, so callers cannot tell the two
// apart by the dialog result.
void ShootingCreateSheet::reject() {
  if (flow_->situation() == ShootingCreateFlow::Situation::form) flow_->cancel();
  follow();
}

// May run again while the situation is unchanged: each function that opens a dialog returns early
// if its own is still there, so nothing is shown twice.
void ShootingCreateSheet::follow() {
  switch (flow_->situation()) {
    case ShootingCreateFlow::Situation::form:
      syncForm();
      return;
    case ShootingCreateFlow::Situation::attributeEditor:
      openAttributeEditor();
      return;
    case ShootingCreateFlow::Situation::externalConfirmation:
      askExternal();
      return;
    case ShootingCreateFlow::Situation::replaceConfirmation:
      askReplace();
      return;
    case ShootingCreateFlow::Situation::closed:
      // A sheet that is already hidden is not finished again, which would emit its finished signal
      // a second time.
      if (isVisible()) done(Accepted);
      return;
  }
}

void ShootingCreateSheet::openAttributeEditor() {
  // The session ID is dereferenced below, so nothing opens without one.
  if (attributeEditor_ || !flow_->pendingAttributeSessionID()) return;
  // The callback captures the live side instead of the sheet, so it depends only on the object
  // that outlives both dialogs.
  ReceiverLiveSide* live = &live_;
  attributeEditor_ =
      openShootingAttributeEditor(this, live_.attributeCatalog(), *flow_->pendingAttributeSessionID(),
                                  [live] { live->groupActions().refreshOpenedAttributes(); });
  // finished comes however the editor was closed, so the flow moves on after a save and after a
  // cancel alike.
  connect(attributeEditor_, &QDialog::finished, this, [this] {
    flow_->finishAfterAttributes();
    follow();
  });
}

void ShootingCreateSheet::askReplace() {
  if (replaceAlert_) return;
  auto* alert =
      new QMessageBox(QMessageBox::Warning, createSheetText("shooting.live.replace.title"),
                      createSheetText("shooting.live.replace.message"), QMessageBox::NoButton, this);
  keepRoomForTitle(*alert);
  alert->setObjectName("createReplaceAlert");
  alert->setTextFormat(Qt::PlainText);
  // The alert deletes itself after closing and the QPointer then becomes null, which lets the
  // question be asked again. The deletion is deferred, so the finished handler can still read the
  // clicked button.
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setWindowModality(Qt::WindowModal);
  QPushButton* cancel = alert->addButton(createSheetText("common.cancel"), QMessageBox::RejectRole);
  QPushButton* replace =
      alert->addButton(createSheetText("shooting.live.replace.reactivate"), QMessageBox::AcceptRole);
  alert->setDefaultButton(replace);
  alert->setEscapeButton(cancel);
  connect(alert, &QMessageBox::finished, this, [this, alert, replace] {
    // Only the replace button counts as yes; Escape stands for the cancel button and so answers
    // no.
    flow_->answerReplace(alert->clickedButton() == replace);
    follow();
  });
  replaceAlert_ = alert;
  // open() returns at once, without a nested event loop; the answer arrives later through
  // finished. The pointer is stored beforehand so that the early return above works while the
  // alert is up.
  alert->open();
}

void ShootingCreateSheet::askExternal() {
  if (externalAlert_) return;
  auto* alert =
      new QMessageBox(QMessageBox::Warning, createSheetText("shooting.library.live.title"),
                      createSheetText("shooting.library.live.message"), QMessageBox::NoButton, this);
  keepRoomForTitle(*alert);
  alert->setObjectName("createExternalAlert");
  alert->setTextFormat(Qt::PlainText);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setWindowModality(Qt::WindowModal);
  QPushButton* start =
      alert->addButton(createSheetText("shooting.library.live.startAnyway"), QMessageBox::AcceptRole);
  QPushButton* local =
      alert->addButton(createSheetText("shooting.library.useLocal"), QMessageBox::ActionRole);
  QPushButton* cancel = alert->addButton(createSheetText("common.cancel"), QMessageBox::RejectRole);
  alert->setDefaultButton(start);
  alert->setEscapeButton(cancel);
  connect(alert, &QMessageBox::finished, this, [this, alert, start, local] {
    QAbstractButton* clicked = alert->clickedButton();
    using Answer = ShootingCreateFlow::ExternalAnswer;
    // Whatever is neither of the two named buttons, Escape included, counts as cancel.
    flow_->answerExternal(clicked == start   ? Answer::startAnyway
                          : clicked == local ? Answer::useLocalLibrary
                                             : Answer::cancel);
    follow();
  });
  externalAlert_ = alert;
  alert->open();
}

}  // namespace kelmora
