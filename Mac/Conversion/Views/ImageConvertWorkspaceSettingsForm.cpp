/*
 * Builds the settings column once and afterwards only updates it in place. A store notification
 * passes through scheduleRefresh, which merges a burst of changes into a single refreshNow; that
 * call has the rows and the advanced section redraw themselves, then reapplies the busy state. The
 * busy flag is kept here because it comes from the owner, not from the store, and it also blocks
 * the save sheet.
 */
#include "Mac/Conversion/Views/ImageConvertWorkspaceSettingsForm.hpp"

#include <QTimer>
#include <QVBoxLayout>

#include "Mac/Conversion/ImageConvertProfilesStore.hpp"
#include "Mac/Conversion/Views/ImageConvertAdvancedOptionsSection.hpp"
#include "Mac/Conversion/Views/ImageConvertInspectorParts.hpp"
#include "Mac/Conversion/Views/ImageConvertProfilePickerRow.hpp"
#include "Mac/Conversion/Views/ImageConvertSettingsRows.hpp"
#include "Mac/Conversion/Views/ImageConvertViewTexts.hpp"

namespace kelmora {

namespace T = ImageConvertViewTexts;

ImageConvertWorkspaceSettingsForm::ImageConvertWorkspaceSettingsForm(ImageConvertProfilesStore& profiles,
                                                                     const ImageConvertExportLayout& layout,
                                                                     QWidget* parent)
    : QWidget(parent), profiles_(profiles) {
  setObjectName("settingsForm");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  // Sections keep the section layout's spacing wherever the form is placed.
  column->setSpacing(ImageConvertExportLayout::workspace().sectionSpacing);
  header_ = new ImageConvertExportSectionHeader(
      T::text("image_convert.section.export"), "square.and.arrow.up", true, [this] { showSaveSheet(); },
      this);
  column->addWidget(header_);

  auto* primary = new QWidget(this);
  primary->setObjectName("primarySettings");
  auto* rows = new QVBoxLayout(primary);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(layout.rowSpacing);
  profile_ = new ImageConvertProfilePickerRow(profiles, true, layout, primary);
  format_ = new ImageConvertFormatPickerRow(profiles, layout, primary);
  size_ = new ImageConvertSizeRow(profiles, layout, primary);
  quality_ = new ImageConvertQualityRow(profiles, layout, primary);
  sizeLimit_ = new ImageConvertSizeLimitRow(profiles, layout, primary);
  // The order of this list is the order of the rows on screen.
  for (QWidget* row : std::initializer_list<QWidget*>{profile_, format_, size_, quality_, sizeLimit_})
    rows->addWidget(row);
  column->addWidget(primary);
  column->addWidget(new ImageConvertSectionDivider(this));
  advanced_ = new ImageConvertAdvancedOptionsSection(profiles, layout, this);
  column->addWidget(advanced_);
  column->addStretch(1);
  // Subscribed last, when the rows that refreshNow dereferences exist.
  subscription_ = profiles_.objectWillChange().subscribe([this] { scheduleRefresh(); });
}

void ImageConvertWorkspaceSettingsForm::showSaveSheet() {
  if (busy_) return;
  auto* sheet = new ImageConvertSaveProfileSheet(profiles_, this);
  // The sheet is opened without blocking and nobody keeps the pointer, so it deletes itself when
  // closed.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->open();
}

// Three store changes in one turn queue one refresh: the first sets the flag, the other two return
// here.
void ImageConvertWorkspaceSettingsForm::scheduleRefresh() {
  if (refreshQueued_) return;
  refreshQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    // A direct refreshNow in the meantime has cleared the flag and done the work, so the timer
    // then does nothing.
    if (refreshQueued_) refreshNow();
  });
}

void ImageConvertWorkspaceSettingsForm::refreshNow() {
  refreshQueued_ = false;
  profile_->refresh();
  format_->refresh();
  size_->refresh();
  quality_->refresh();
  sizeLimit_->refresh();
  advanced_->refresh();
  // Comes after the rows' refreshes so that the busy state has the last word over the controls'
  // enabled state.
  setBusy(busy_);
}

void ImageConvertWorkspaceSettingsForm::setBusy(bool busy) {
  busy_ = busy;
  header_->setBusy(busy);
  profile_->setBusy(busy);
  format_->setBusy(busy);
  size_->setBusy(busy);
  quality_->setBusy(busy);
  sizeLimit_->setBusy(busy);
  advanced_->setBusy(busy);
}

void ImageConvertWorkspaceSettingsForm::setAspectLink(const ImageConvertExportAspect::Link& link) {
  size_->setAspectLink(link);
}

}  // namespace kelmora
