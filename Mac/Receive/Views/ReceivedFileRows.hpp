#pragma once

#include <map>
#include <memory>
#include <vector>

#include <QAbstractListModel>
#include <QImage>
#include <QListView>
#include <QString>

#include "Mac/ImagePipeline/MediaThumbnailLoader.hpp"
#include "Mac/Receiver/ReceivedTransferRecord.hpp"

class QMenu;
class QTimer;

namespace kelmora {

class MacReceiverService;

// The received files of one folder of today, one row each, in the order `setRecords` gives them. A change
// is told as what it is: a new file is one inserted row, a gone one one removed row, a file with other
// facts (a size learnt later) one changed row; the rows are reset only when the kept ones changed their
// order, which the day's order never does. So a view over it repaints the rows that changed or moved, not
// all of them. Each row's texts are made once, when its file comes. Main thread.
class ReceivedFileRowsModel : public QAbstractListModel {
 public:
  enum Role { sizeTextRole = Qt::UserRole + 1, timeTextRole };

  using QAbstractListModel::QAbstractListModel;

  void setRecords(const std::vector<ReceivedTransferRecord>& records);
  const ReceivedTransferRecord& record(int row) const {
    return rows_.at(static_cast<std::size_t>(row)).record;
  }
  // The row of the file `id`, or -1.
  int rowOf(const UUID& id) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  // Display: the file name; the size and time texts (roles above); tooltip: the file's path as it stands;
  // accessible text: name, size and time; accessible description: what a click does.
  QVariant data(const QModelIndex& index, int role) const override;
  // A file without a path is listed but not enabled.
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Row {
    ReceivedTransferRecord record;
    QString name;
    QString size;
    QString time;
    QString toolTip;
    QString accessibleText;
  };
  static Row makeRow(const ReceivedTransferRecord& record);

  std::vector<Row> rows_;
};

// Today's files of one folder as the folder's card shows them: per row the thumbnail, the name, the size
// and the time of day, with a line between rows, drawn by one view instead of a widget per row. As tall as
// its rows: the page around it scrolls, the list never does. A click shows the file in the file manager
// (held back for the double-click interval, so a double-click does not also bring it up), a double-click
// opens it in its application, Space shows it as a click does, and the context menu offers both;
// a file without a path does nothing. Everything goes through the receiver, which runs the file manager
// and the application off the main queue and raises the missing-file alert for a file that is gone.
// Thumbnails load for the rows painted, while the list is shown: hiding it cancels them, and the next
// showing starts from the placeholders again. Main thread; the receiver outlives the view.
class ReceivedFileRowsView : public QListView {
 public:
  static constexpr int thumbnailPoints = 28;
  static constexpr int rowHeight = 38;     // the thumbnail and 5 points above and below it
  static constexpr int dividerHeight = 3;  // below every row but the last, its line in the middle

  ReceivedFileRowsView(MacReceiverService& receiver, QWidget* parent);
  // The loader the thumbnails ask; the process's shared one unless a test gives its own.
  ReceivedFileRowsView(MacReceiverService& receiver, MediaThumbnailLoader& loader, QWidget* parent);
  ~ReceivedFileRowsView() override;

  void setRecords(const std::vector<ReceivedTransferRecord>& records);
  const ReceivedFileRowsModel& rows() const { return *model_; }
  ReceivedFileRowsModel& rows() { return *model_; }
  // Whether row `row` shows its file's picture (not the placeholder).
  bool hasThumbnail(int row) const;
  // The context menu, once it was asked for (it is kept for the next time); null before.
  QMenu* contextMenu() const { return menu_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;

 private:
  class Delegate;
  struct Thumbnail {
    QImage image;
    std::shared_ptr<MediaThumbnailLoader::Ticket> ticket;
  };

  // The picture of `record` once loaded, else null; asks for it the first time.
  QImage thumbnail(const ReceivedTransferRecord& record);
  void forgetThumbnail(const UUID& id);
  void forgetThumbnails();
  const ReceivedTransferRecord* usableRecord(const QModelIndex& index) const;
  void revealLater(const ReceivedTransferRecord& record);
  void reveal(const ReceivedTransferRecord& record);
  void open(const ReceivedTransferRecord& record);
  int contentHeight() const;

  MacReceiverService& receiver_;
  MediaThumbnailLoader& loader_;
  ReceivedFileRowsModel* model_ = nullptr;
  std::map<UUID, Thumbnail> thumbnails_;
  QTimer* pendingReveal_ = nullptr;
  ReceivedTransferRecord pendingRecord_;
  QPersistentModelIndex pressed_;
  QMenu* menu_ = nullptr;
  ReceivedTransferRecord menuRecord_;
};

}  // namespace kelmora
