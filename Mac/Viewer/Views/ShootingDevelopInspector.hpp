#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Viewer/Views/ShootingInspectorDisclosure.hpp"
#include "Shared/Develop/ShootingDevelopAnalysis.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"

class QButtonGroup;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;

namespace kelmora {

class ShootingClippingLabels;
struct ShootingInspectorState;

// The histogram drawing: each curve filled at 35 % over the control background, scaled to its own
// largest bin.
class DevelopHistogramView : public QWidget {
 public:
  enum class Mode { rgb, luminance };

  explicit DevelopHistogramView(QWidget* parent = nullptr);
  void setHistogram(const ShootingDevelopHistogram& histogram, Mode mode);
  const ShootingDevelopHistogram& histogram() const { return histogram_; }
  Mode mode() const { return mode_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ShootingDevelopHistogram histogram_;
  Mode mode_ = Mode::rgb;
};

// The develop panel of the adjustments page: histogram, automatic tone, the page's white-balance
// controls, light, colour and the HSL mixer, and a reset of everything. It edits a working copy of the
// selected photo's develop record: a slider drag previews through the model at its start and at every
// change, and commits when it ends; resets, a double click on a slider's title and the automatic
// result commit at once. Each commit is one undoable change. Main thread only.
class ShootingDevelopInspector : public QWidget {
 public:
  // What the page decides about the white-balance section it supplies.
  struct WhiteBalance {
    bool shows = false;
    bool changed = false;
    std::string summary;
    std::string resetHelp;
    bool resetEnabled = false;
    std::function<void()> onReset;
  };

  enum class HistogramMode { rgb, luminance };

  struct SliderRow {
    QWidget* row = nullptr;
    QWidget* titleLine = nullptr;
    QLabel* title = nullptr;
    QLabel* value = nullptr;
    QSlider* slider = nullptr;
  };

  // `whiteBalanceContent` is the page's white-balance controls, shown in the third section.
  ShootingDevelopInspector(ShootingInspectorState& state, QWidget* whiteBalanceContent,
                           QWidget* parent = nullptr);
  ~ShootingDevelopInspector() override;

  // Follows the model: a new selection (the draft read again, the histogram refreshed), a new large
  // preview (the histogram refreshed unless a slider is held), a stored record that changed by another
  // road such as undo (the draft read again unless a slider is held).
  void refresh(bool enabled, WhiteBalance whiteBalance);

  const ShootingDevelopSettings& draft() const { return draft_; }
  bool isEditingSlider() const { return isEditingSlider_; }
  bool autoOptimizeBusy() const { return autoOptimizeBusy_; }
  ShootingHSLChannel hslChannel() const { return hslChannel_; }
  HistogramMode histogramMode() const { return histogramMode_; }
  // Histograms computed since the panel was made (the refresh delay merges bursts).
  int histogramComputations() const { return histogramComputations_; }
  // The long edge the last histogram computation read the preview at: 512 for a final preview, 256 for
  // an interactive render; 0 before the first.
  int histogramMaxEdge() const { return histogramMaxEdge_; }

  // The sections in panel order: histogram, automatic, white balance, light, colour, mixer.
  const std::array<ShootingInspectorDisclosure*, 6>& sections() const { return sections_; }
  // Exposure, contrast, highlights, shadows, whites, blacks, vibrance, saturation, hue, saturation and
  // luminance of the chosen channel.
  const std::vector<SliderRow>& sliders() const { return sliders_; }
  QToolButton* channelChip(ShootingHSLChannel channel) const;
  QPushButton* profileChip(ShootingDevelopAutoProfile profile) const;
  QPushButton* autoButton() const { return autoButton_; }
  QPushButton* resetAllButton() const { return resetAll_; }
  QToolButton* histogramModeButton(HistogramMode mode) const;
  DevelopHistogramView* histogramView() const { return histogramView_; }
  ShootingClippingLabels* clippingLabels() const { return clips_; }
  QWidget* editingContent(int section) const;

  // The stored profile; a text that names none reads as the default.
  ShootingDevelopAutoProfile autoProfile() const;
  void setAutoProfile(ShootingDevelopAutoProfile profile);
  void runAutoOptimize();

 protected:
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build(QWidget* whiteBalanceContent);
  QWidget* buildHistogramBlock();
  QWidget* buildAutoBlock();
  // The sliders of one section, in the table's order, below `above` when given.
  QWidget* buildSliderSection(std::size_t section, QWidget* above = nullptr);
  QWidget* buildMixerBlock();
  void addSlider(std::size_t index, QWidget* parent);

  std::optional<std::string> photoID() const;
  void syncFromService();
  void commit(const ShootingDevelopSettings& settings);
  void sendDraftPreview();
  void showDraft();
  void updateSections();
  ShootingInspectorDisclosure::Fields sectionFields(std::size_t index);
  double& field(ShootingDevelopSettings& settings, std::size_t slider) const;

  void scheduleHistogramRefresh();
  void cancelHistogramWork();
  void deliverHistogram(const ShootingDevelopHistogram& histogram, const std::string& photoID,
                        std::int64_t generation);
  void deliverAutoTone(const ShootingDevelopSettings& settings, const std::string& photoID,
                       std::int64_t generation);
  void showHistogram();
  void updateAutoControls();

  ShootingInspectorState& state_;
  bool enabled_ = true;
  WhiteBalance whiteBalance_;

  HistogramMode histogramMode_ = HistogramMode::rgb;
  ShootingDevelopHistogram histogram_;
  ShootingHSLChannel hslChannel_ = ShootingHSLChannel::red;
  ShootingDevelopSettings draft_;
  bool isEditingSlider_ = false;
  // The photo a running drag belongs to: a release after the selection moved on commits nothing.
  std::optional<std::string> dragPhotoID_;
  std::int64_t histogramGeneration_ = 0;
  bool autoOptimizeBusy_ = false;
  std::int64_t autoOptimizeGeneration_ = 0;
  int histogramComputations_ = 0;
  int histogramMaxEdge_ = 0;

  bool synced_ = false;
  std::optional<std::string> syncedPhotoID_;
  std::optional<ShootingDevelopSettings> seenStored_;
  std::optional<std::uint64_t> seenPreviewID_;
  bool showingDraft_ = false;

  std::array<ShootingInspectorDisclosure*, 6> sections_{};
  std::array<QWidget*, 6> contents_{};
  std::vector<SliderRow> sliders_;
  std::array<QToolButton*, 8> channelChips_{};
  std::array<QPushButton*, 3> profileChips_{};
  std::array<QToolButton*, 2> modeButtons_{};
  QPushButton* autoButton_ = nullptr;
  QPushButton* resetAll_ = nullptr;
  DevelopHistogramView* histogramView_ = nullptr;
  ShootingClippingLabels* clips_ = nullptr;
  QTimer* histogramTimer_ = nullptr;
  QPointer<QObject> lifetime_;
};

}  // namespace kelmora
