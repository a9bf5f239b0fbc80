/*
 * Builds the pane's two groups and keeps them in step with the stored Lightroom preference and the
 * applications found. The picker travels both ways: the stored preference becomes an index when
 * the pane is built or shown, and a user's pick goes back through kChoices to the defaults. The
 * syncing_ flag separates the two directions. The name rows only read: refreshDetected fills them
 * from AdobeExternalEditorApps.
 */
#include "Mac/Adobe/Views/AdobeExternalEditSettingsView.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mac/Adobe/AdobeExternalEditorApps.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/SettingsPaneText.hpp"
#include "Platform/Defaults/Defaults.hpp"

namespace kelmora {

namespace {

using settings::footer;
using settings::qt;

// Maps a picker index to the preference to store. The order must match both the entries added to
// the picker and the enum's numeric values, since reading casts the enum straight to an index:
// picking the second entry gives index 1 and stores classic.
constexpr AdobeLightroomPreference kChoices[] = {AdobeLightroomPreference::automatic,
                                                 AdobeLightroomPreference::classic,
                                                 AdobeLightroomPreference::desktop};

// Plain text format keeps Qt from interpreting an application's name as rich text.
QLabel* valueLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(QStringLiteral("\u2014"), parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  label->setPalette(palette);
  return label;
}

// Shows just the first application of the list, even when several are installed; an empty list
// gives the "not installed" text.
QString firstName(const std::vector<ResolvedApp>& apps) {
  return apps.empty() ? qt(L::text("mac.settings.externalEdit.notInstalled")) : qt(apps.front().displayName);
}

}  // namespace

AdobeExternalEditSettingsView::AdobeExternalEditSettingsView(std::shared_ptr<Defaults> defaults,
                                                             QWidget* parent)
    : QWidget(parent), defaults_(std::move(defaults)) {
  setObjectName("adobeExternalEditSettings");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);

  auto* lightroom = new QGroupBox(qt(L::text("mac.settings.externalEdit.lightroom")), this);
  auto* lightroomLayout = new QVBoxLayout(lightroom);
  auto* pickerForm = new QFormLayout;
  picker_ = new QComboBox(lightroom);
  picker_->setObjectName("lightroomPreference");
  picker_->addItem(qt(L::text("mac.settings.externalEdit.lightroom.automatic")));
  picker_->addItem(qt(L::text("mac.settings.externalEdit.lightroom.classic")));
  picker_->addItem(qt(L::text("mac.settings.externalEdit.lightroom.desktop")));
  pickerForm->addRow(qt(L::text("mac.settings.externalEdit.lightroom")), picker_);
  lightroomLayout->addLayout(pickerForm);
  lightroomLayout->addWidget(footer("mac.settings.externalEdit.lightroom.footer", lightroom));
  layout->addWidget(lightroom);

  auto* detected = new QGroupBox(qt(L::text("mac.settings.externalEdit.detected")), this);
  auto* detectedLayout = new QVBoxLayout(detected);
  auto* rows = new QFormLayout;
  classic_ = valueLabel("classicName", detected);
  desktop_ = valueLabel("desktopName", detected);
  photoshop_ = valueLabel("photoshopName", detected);
  rows->addRow(qt(L::text("mac.settings.externalEdit.lightroom.classic")), classic_);
  rows->addRow(qt(L::text("mac.settings.externalEdit.lightroom.desktop")), desktop_);
  rows->addRow(qt(L::text("mac.settings.externalEdit.photoshop")), photoshop_);
  detectedLayout->addLayout(rows);
  auto* refresh = new QPushButton(qt(L::text("mac.settings.externalEdit.refresh")), detected);
  refresh->setObjectName("refreshDetected");
  detectedLayout->addWidget(refresh, 0, Qt::AlignLeft);
  layout->addWidget(detected);
  layout->addStretch(1);

  syncing_ = true;
  picker_->setCurrentIndex(static_cast<int>(AdobeExternalEditorApps::lightroomPreference(*defaults_)));
  syncing_ = false;
  // Only the user's picks are written: a stored word that is none of the three stays until then.
  connect(picker_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Qt reports index -1 when nothing is selected, so both bounds are checked before the array is
    // read.
    if (syncing_ || index < 0 || index >= static_cast<int>(std::size(kChoices))) return;
    AdobeExternalEditorApps::setLightroomPreference(*defaults_, kChoices[index]);
  });
  connect(refresh, &QPushButton::clicked, this, [this] { refreshDetected(); });
}

void AdobeExternalEditSettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The picker is read again because the preference may have changed while the pane was hidden.
  // setCurrentIndex emits currentIndexChanged at once when the index differs, say from 0 to 2; the
  // flag stops the handler from writing the value just read back to the defaults.
  syncing_ = true;
  picker_->setCurrentIndex(static_cast<int>(AdobeExternalEditorApps::lightroomPreference(*defaults_)));
  syncing_ = false;
  refreshDetected();
}

// The lookups run on the calling thread, and each call replaces all three texts, so a removed
// application's name does not linger.
void AdobeExternalEditSettingsView::refreshDetected() {
  classic_->setText(firstName(AdobeExternalEditorApps::installedClassic()));
  desktop_->setText(firstName(AdobeExternalEditorApps::installedDesktop()));
  photoshop_->setText(firstName(AdobeExternalEditorApps::installedPhotoshop()));
}

}  // namespace kelmora
