#pragma once

#include <cstdint>
#include <memory>

#include <QWidget>

class QLabel;

namespace kelmora {

// The busy card over a viewer image, shown only once the image has been busy for 0.18 s without a
// break, so quick loads never flash it. Every request bumps a generation; a delayed reveal takes effect
// only while its generation is still current, and hiding the gate makes every pending reveal stale.
// Mouse events pass through. Main thread only; the delay runs on the main queue.
class ShootingViewerProcessingOverlayGate : public QWidget {
 public:
  explicit ShootingViewerProcessingOverlayGate(QWidget* parent = nullptr);

  // Schedules on a change of `isProcessing`; `loadingOriginalResolution` alone only switches the text.
  void setInputs(bool isProcessing, bool loadingOriginalResolution);
  bool revealed() const { return revealed_; }
  std::int64_t generation() const { return generation_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void schedule(bool busy);
  void setRevealed(bool revealed);
  void placeCard();

  bool isProcessing_ = false;
  bool loadingOriginalResolution_ = false;
  bool revealed_ = false;
  std::int64_t generation_ = 0;
  QWidget* card_ = nullptr;
  QLabel* message_ = nullptr;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kelmora
