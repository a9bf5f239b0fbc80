#pragma once
// The sizes of the conversion settings controls: a compact layout for settings shown elsewhere and a
// roomier one inside the conversion section. Widths in pixels at the default font.

namespace kelmora {

struct ImageConvertExportLayout {
  int labelWidth = 128;
  int fieldWidth = 84;
  int controlMaxWidth = 340;
  int sliderMaxWidth = 260;
  int rowSpacing = 12;
  int sectionSpacing = 16;

  bool operator==(const ImageConvertExportLayout&) const = default;

  static const ImageConvertExportLayout& sheet() {
    static const ImageConvertExportLayout layout{128, 84, 340, 260, 12, 16};
    return layout;
  }
  static const ImageConvertExportLayout& workspace() {
    static const ImageConvertExportLayout layout{132, 88, 360, 280, 12, 22};
    return layout;
  }
};

}  // namespace kelmora
