#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Library/ShootingLibraryCatalog.hpp"
#include "Mac/LiveShooting/ShootingTransferSheet.hpp"
#include "Mac/Overview/ShootingOverviewThumbnailModel.hpp"
#include "Mac/Overview/ShootingRowSizeSlot.hpp"
#include "Mac/Overview/ShootingsOverviewActions.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Platform/Observation/Signal.hpp"
#include "Platform/Observation/Subscription.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Overview/ShootingHistoryLiveSummary.hpp"
#include "Shared/Overview/ShootingsOverviewSections.hpp"

class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace kelmora {

class Defaults;
class NotificationCenter;
class ShootingOverviewDialogs;
class ShootingSessionGrid;
class ShootingSessionList;
class ShootingsOverviewControls;
class ShootingsOverviewHeader;
struct ShootingSessionRowItem;

// The shootings overview: the header, the controls, and the active library's shootings as day sections
// in a list or as a grid of cards, with the overview's dialogs. It reads its inputs when the host says
// they changed and keeps its own view state (search, status filter, pending delete, rename draft, the
// thumbnail model) for as long as it lives; the host makes a new one each time the overview comes into
// the window. Sections are worked out when the inputs change, rows' texts and pictures when the search,
// the filter, a thumbnail or a size changes; painting reads only those. Every effect beyond its own
// state is one of the host's actions; the layout choice alone it stores itself ("shootingOverviewLayout"
// in the user defaults). Main thread.
class ShootingsOverview : public QWidget {
  Q_OBJECT

 public:
  struct Inputs {
    std::vector<ShootingHistoryLiveSummary> liveSessions;
    std::optional<UUID> activeLiveSessionID;
    std::optional<UUID> openedSessionID;
    std::map<std::string, PhotoCropGeometry> openedCrops;
    std::optional<std::string> manageNotice;
    // The library catalog as published: its entries and the active library's name, place and kind.
    std::vector<ShootingLibraryCatalog::Entry> libraries;
    std::string activeLibraryName;
    std::optional<std::filesystem::path> activeLibraryURL;
    KelmoraLibraryVolumeKind activeLibraryKind = KelmoraLibraryVolumeKind::unknown;
    // A shooting's copy into another library, shown as a sheet over the screen while present.
    std::optional<ShootingTransferSheet> transfer;

    bool operator==(const Inputs&) const = default;
  };

  using Actions = ShootingsOverviewActions;
  // The host of a screen that only shows: every action does nothing. Tests that record a few actions
  // derive from it.
  class NoActions : public Actions {
   public:
    void openLive(const UUID&) override {}
    void newShooting() override {}
    void showPresets() override {}
    void duplicateLive(const UUID&) override {}
    void moveLive(const UUID&) override {}
    void moveLiveToLibrary(const UUID&, const UUID&) override {}
    void renameLibrary(const std::string&) override {}
    void revealLive(const UUID&) override {}
    void locateLive(const UUID&) override {}
    // Asked to delete, a screen that only shows answers at once that the Trash takes it.
    void planDeleteLive(const UUID&, std::function<void(const ShootingRemovalPlan&)> answer) override {
      answer(ShootingRemovalPlan{});
    }
    void deleteLive(const UUID&, bool, const std::vector<std::string>&) override {}
    void clearManageNotice() override {}
    void createLibrary() override {}
    void openLibrary() override {}
    void revealLibrary() override {}
    void activateLibrary(const UUID&) override {}
    void forgetLibrary(const UUID&) override {}
    void useLocalLibrary() override {}
    void cancelTransfer() override {}
    void revealTransfer() override {}
    void keepTransferred() override {}
    void deleteTransferred() override {}
    void dismissTransfer() override {}
  };

  struct Environment {
    std::function<Inputs()> inputs;
    // Sent (main queue) when the inputs may have changed; the screen reads them on the next turn.
    std::vector<const Signal<>*> changes;
    // The host's actions; none: a screen that only shows (tests of its looks).
    Actions* actions = nullptr;
    ShootingOverviewThumbnailModel::Sources thumbnails;
    std::optional<DispatchQueue> thumbnailQueue;   // none: the model's own
    NotificationCenter* notifications = nullptr;   // review-flag changes; none: the application's
    ShootingContainerSizeCache* sizes = nullptr;   // none: the shared cache
    ShootingRowSizeSlot::ContainerOf containerOf;  // the store's container folder of a shooting
    // Whether the active library still holds a listed shooting; asked again only for summaries that
    // changed. None: every listed summary counts.
    std::function<bool(const UUID&)> isBacked;
    std::shared_ptr<Defaults> defaults;  // none: the standard domain
    // The calendar days are counted in; none: the user's zone and locale, now.
    std::function<ShootingsOverviewCalendar()> calendar;
  };

  // The stored layout choice: only exactly "grid" shows the grid.
  static constexpr std::string_view kLayoutKey = "shootingOverviewLayout";

  explicit ShootingsOverview(Environment environment, QWidget* parent = nullptr);
  ~ShootingsOverview() override;

  // Reads the inputs now (otherwise on the event-loop turn after a change).
  void reload();

  const Inputs& inputs() const { return inputs_; }
  const std::vector<ShootingsOverviewSection>& sections() const { return sections_; }
  const std::vector<ShootingsOverviewSection>& filteredSections() const { return filtered_; }
  const std::string& searchText() const { return searchText_; }
  OverviewStatusFilter statusFilter() const { return statusFilter_; }
  std::vector<ShootingsOverviewRow> ordered() const;
  ShootingOverviewThumbnailModel& thumbnailModel() const { return *thumbnails_; }
  // The content piece shown now: the list, the grid, the empty state or the no-results state.
  QWidget* content() const;
  ShootingsOverviewHeader* header() const { return header_; }
  ShootingOverviewDialogs& dialogs() const { return *dialogs_; }
  // The row menu shown now, if any.
  QMenu* rowMenu() const;
  ShootingsOverviewControls* controls() const { return controls_; }
  ShootingSessionList* list() const { return list_; }
  ShootingSessionGrid* grid() const { return grid_; }
  bool showsGrid() const;
  // How many times the thumbnails were refreshed.
  int thumbnailRefreshes() const { return thumbnailRefreshes_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void setSearchText(const std::string& text);
  void setStatusFilter(OverviewStatusFilter filter);
  void setGridLayout(bool grid);
  void showRenameLibrary();
  void scheduleReload();
  void scheduleItems();
  void recomputeSections();
  void refreshThumbnails();
  void rebuildContent();
  std::vector<ShootingSessionRowItem> itemsOf(const ShootingsOverviewSection& section);
  void ensureSizeSlot(const ShootingsOverviewRow& row);
  void select(const ShootingsOverviewRow& row);
  void showRowMenu(const ShootingsOverviewRow& row, const QPoint& globalPosition);

  Environment environment_;
  Actions& actions_;  // the environment's, else one that does nothing
  Inputs inputs_;
  bool loaded_ = false;
  bool reloadQueued_ = false;
  bool itemsQueued_ = false;
  std::shared_ptr<Defaults> defaults_;
  std::shared_ptr<ShootingOverviewThumbnailModel> thumbnails_;
  std::string thumbnailToken_;
  int thumbnailRefreshes_ = 0;

  std::vector<ShootingsOverviewSection> sections_;
  std::vector<ShootingsOverviewSection> filtered_;
  std::map<UUID, std::pair<ShootingHistoryLiveSummary, bool>> backed_;
  struct SizeSlot {
    std::shared_ptr<ShootingRowSizeSlot> slot;
    std::string identity;
    Subscription subscription;
  };
  std::map<UUID, SizeSlot> sizes_;
  // Each row's texts as last made, with the size they show: made again only when either changes.
  struct Texts {
    std::optional<std::int64_t> bytes;
    std::shared_ptr<const ShootingSessionRowItem> item;
  };
  std::map<UUID, Texts> texts_;

  std::string searchText_;
  OverviewStatusFilter statusFilter_ = OverviewStatusFilter::all;

  ShootingOverviewDialogs* dialogs_ = nullptr;
  QMenu* rowMenu_ = nullptr;
  ShootingsOverviewHeader* header_ = nullptr;
  ShootingsOverviewControls* controls_ = nullptr;
  QWidget* contentArea_ = nullptr;
  ShootingSessionList* list_ = nullptr;
  ShootingSessionGrid* grid_ = nullptr;
  QWidget* emptyState_ = nullptr;
  QWidget* noResultsState_ = nullptr;
  std::vector<Subscription> subscriptions_;
  // Works the sections out again when the day changes, so "Today" does not wait for the next input.
  std::shared_ptr<DispatchWorkItem> midnight_;
};

}  // namespace kelmora
