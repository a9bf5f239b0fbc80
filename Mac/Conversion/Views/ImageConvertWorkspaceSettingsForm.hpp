#pragma once
// The whole content of the conversion section's settings pane: the export header with its save-profile
// button, the profile, format, size, quality and size-limit rows, a divider and the advanced options.
// It follows the profiles store (a change made anywhere redraws the rows on the next turn of the event
// loop); isBusy disables every control.

#include <QWidget>

#include "Platform/Observation/Subscription.hpp"
#include "Shared/Conversion/ImageConvertExportAspect.hpp"

namespace kelmora {

class ImageConvertAdvancedOptionsSection;
class ImageConvertExportSectionHeader;
class ImageConvertFormatPickerRow;
class ImageConvertProfilePickerRow;
class ImageConvertProfilesStore;
class ImageConvertQualityRow;
class ImageConvertSizeLimitRow;
class ImageConvertSizeRow;
struct ImageConvertExportLayout;

class ImageConvertWorkspaceSettingsForm : public QWidget {
 public:
  ImageConvertWorkspaceSettingsForm(ImageConvertProfilesStore& profiles,
                                    const ImageConvertExportLayout& layout, QWidget* parent = nullptr);
  void setBusy(bool busy);
  void setAspectLink(const ImageConvertExportAspect::Link& link);
  void refreshNow();

  ImageConvertSizeRow* sizeRow() const { return size_; }
  ImageConvertQualityRow* qualityRow() const { return quality_; }
  ImageConvertProfilePickerRow* profileRow() const { return profile_; }
  // Presents the save-profile sheet (window-modal).
  void showSaveSheet();

 private:
  void scheduleRefresh();

  ImageConvertProfilesStore& profiles_;
  ImageConvertExportSectionHeader* header_;
  ImageConvertProfilePickerRow* profile_;
  ImageConvertFormatPickerRow* format_;
  ImageConvertSizeRow* size_;
  ImageConvertQualityRow* quality_;
  ImageConvertSizeLimitRow* sizeLimit_;
  ImageConvertAdvancedOptionsSection* advanced_;
  Subscription subscription_;
  bool busy_ = false;
  bool refreshQueued_ = false;
};

}  // namespace kelmora
