#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "Shared/Foundation/Date.hpp"

class QLabel;
class QVBoxLayout;

namespace kelmora {

class ShootingInspectorDisclosure;
struct ShootingFilmstripItem;
struct ShootingInspectorState;

// The texts of the file facts. Localised through the string catalog; main thread.
namespace ShootingFileInfoText {
// "CR3 · Live Photo · 6000 × 4000"; the unknown text when nothing is known.
std::string formatSummary(const ShootingFilmstripItem& item);
// "4032 × 3024 · HEIC · 2.4 MB"; none when nothing is known.
std::optional<std::string> fileDetail(const ShootingFilmstripItem& item,
                                      const std::optional<std::string>& size);
// The total size (when known) and the sorted, de-duplicated formats on a second line.
std::optional<std::string> selectionSummary(const std::vector<ShootingFilmstripItem>& items,
                                            std::int64_t totalBytes);
// The capture date as the interface writes it (`ShootingCaptureDisplay::caption`), or the
// unknown-capture text; empty without an item.
std::string captureCaption(const ShootingFilmstripItem* item);
}  // namespace ShootingFileInfoText

// The camera facts of a file as its embedded EXIF states them (read with exiv2 off the main thread).
struct ShootingFileExif {
  std::optional<std::string> camera;  // make and model as one name: "Canon EOS R5"
  std::optional<std::string> lens;
  std::optional<Date> taken;             // the original date, read in its offset or this computer's zone
  std::optional<std::string> takenText;  // the stored original date when it does not read as one
  std::vector<std::string> exposure;     // "ISO 100", "1/250 s", "f/2.8", "50 mm": those the file states
  int orientation = 0;                   // 0 when absent
  bool operator==(const ShootingFileExif&) const = default;
};

// Reads them from the file (blocking; any thread). RAW files exiv2 cannot open give their camera only.
ShootingFileExif readShootingFileExif(const std::string& path);

// The image-information panel that ends most inspector pages: the file's name as the user knows it,
// format, capture date and size, camera, and the file's own EXIF (lens, exposure, original date and
// orientation in words). Main thread; EXIF is read on the global queue and dropped when the selection
// moved on.
class ShootingFileInfoPanel : public QWidget {
 public:
  ShootingFileInfoPanel(ShootingInspectorState& state, QWidget* parent);
  void refresh(bool includesFileFacts);
  QLabel* nameLabel() const { return name_; }
  QLabel* formatLabel() const { return format_; }
  QLabel* capturedLabel() const { return captured_; }
  QLabel* sizeLabel() const { return size_; }
  QLabel* cameraLabel() const { return camera_; }
  // The disclosure's content, which carries the panel's tooltip.
  QWidget* body() const;
  QLabel* exifLabel() const { return exif_; }

 private:
  void requestExif(const std::string& path);

  ShootingInspectorState& state_;
  ShootingInspectorDisclosure* disclosure_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* formatTitle_ = nullptr;
  QLabel* format_ = nullptr;
  QLabel* captured_ = nullptr;
  QLabel* size_ = nullptr;
  QLabel* cameraTitle_ = nullptr;
  QLabel* camera_ = nullptr;
  QLabel* exif_ = nullptr;
  std::string exifPath_;
  std::optional<ShootingFileExif> exifValue_;
  std::uint64_t exifGeneration_ = 0;
};

// The files page: the file section (facts, the single photo's attributes, the file actions) and the
// image-information panel without the facts the section already shows.
class ShootingFilesPage : public QWidget {
 public:
  ShootingFilesPage(ShootingInspectorState& state, QWidget* parent);
  void refresh();
  // The single action photo's name as the user knows it; hidden for none or several.
  QLabel* nameLabel() const { return name_; }
  QLabel* factsLabel() const { return facts_; }
  QWidget* lightroomButton() const { return lightroom_; }
  ShootingFileInfoPanel* infoPanel() const { return info_; }

 private:
  ShootingInspectorState& state_;
  QLabel* name_ = nullptr;
  QLabel* facts_ = nullptr;
  QWidget* attributes_ = nullptr;
  QVBoxLayout* attributeRows_ = nullptr;
  std::vector<QWidget*> actions_;
  QWidget* transfer_ = nullptr;
  QWidget* lightroom_ = nullptr;
  QWidget* exportOriginals_ = nullptr;
  QWidget* convert_ = nullptr;
  ShootingFileInfoPanel* info_ = nullptr;
};

}  // namespace kelmora
