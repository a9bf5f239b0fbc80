#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Observation/Subscription.hpp"
#include "Shared/Foundation/UUID.hpp"

class QComboBox;
class QListWidget;
class QListWidgetItem;

namespace kelmora {

// A plain filmstrip for workspace view tests that do not build the application's: the review-filter list
// above a list of the visible photos (file name and thumbnail), whose highlight follows the model's
// selection. A click selects (Ctrl adds or removes, Shift extends); the context menu offers trash, Open With
// and the group entries where they are installed. Main thread only.
class ShootingInterimFilmstrip : public ShootingFilmstripPart {
 public:
  ShootingInterimFilmstrip(ShootingLiveViewContext& context, QWidget* parent);
  ~ShootingInterimFilmstrip() override;
  void setStrip(FilmstripPlacement placement, double extent, int columnsPreference, bool live) override;
  // A plain list: one column, no rows to step between, and it scrolls to the selection itself.
  int effectiveColumns() const override { return 1; }
  std::optional<int> rowDelta(int) const override { return std::nullopt; }
  void revealSelection() override {}

  // The view's photo actions its context menu offers (each hidden while unset).
  std::function<void(const std::set<std::string>& ids)> onExportOriginals;
  std::function<void(const std::set<std::string>& ids)> onConvert;
  std::function<void(const std::set<std::string>& ids)> onTransfer;

  QListWidget* list() const { return list_; }
  QComboBox* filters() const { return filters_; }
  // The photo IDs listed, in order.
  std::vector<std::string> listedIDs() const;
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pressed(QListWidgetItem* item);
  void showContextMenu(const QPoint& at);
  // Each listed photo's thumbnail reaches its row through the thumbnails' cell handler.
  void observeThumbnails();
  void forgetThumbnails();

  ShootingLiveViewContext& context_;
  QComboBox* filters_ = nullptr;
  QListWidget* list_ = nullptr;
  std::vector<Subscription> subscriptions_;
  std::map<std::string, UUID> thumbTokens_;
  bool refreshing_ = false;
};

}  // namespace kelmora
