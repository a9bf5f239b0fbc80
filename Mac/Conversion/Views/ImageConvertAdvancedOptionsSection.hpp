#pragma once
// The last section of the conversion settings: the output colour profile and whether metadata is carried
// over, with the shooting attributes and the location as finer choices under it. Edits go straight to the
// profiles store.

#include <QWidget>

#include "Mac/Conversion/Views/ImageConvertExportLayout.hpp"

class QCheckBox;
class QComboBox;
class QLabel;

namespace kelmora {

class ImageConvertProfilesStore;

class ImageConvertAdvancedOptionsSection : public QWidget {
 public:
  ImageConvertAdvancedOptionsSection(ImageConvertProfilesStore& profiles,
                                     const ImageConvertExportLayout& layout, QWidget* parent = nullptr);
  void refresh();
  void setBusy(bool busy);

 private:
  ImageConvertProfilesStore& profiles_;
  QComboBox* color_;
  QCheckBox* metadata_;
  QCheckBox* attributes_;
  QCheckBox* location_;
  QLabel* attributesTitle_;
  QLabel* locationTitle_;
  bool busy_ = false;
};

}  // namespace kelmora
