#pragma once

#include <QString>

#include <string>
#include <vector>

#include "Mac/Overview/Views/ShootingSessionScrollArea.hpp"

namespace kelmora {

// The overview's list: one header per day above that day's rows, a divider (indented 12 points) between
// rows of a day, 22 points between days. A click on no row gives the list keyboard focus. Main thread.
class ShootingSessionList : public ShootingSessionScrollArea {
  Q_OBJECT

 public:
  struct Section {
    std::string id;
    QString title;
    std::vector<ShootingSessionRowItem> rows;
  };

  explicit ShootingSessionList(QWidget* parent = nullptr);

  void setSections(std::vector<Section> sections);
  // The shown day titles, in order.
  std::vector<QString> headers() const;
  // A row's day, then its status, time, kind and counts.
  QString accessibleDescription(const ShootingSessionRowItem& item) const override;

 protected:
  double layoutItems(double width) override;
  void paintItem(QPainter& painter, const QRectF& frame, const ShootingSessionRowItem& item,
                 bool hovered) override;
  QRectF itemActionsRect(const QRectF& frame) const override;
  void paintDecorations(QPainter& painter, const QRectF& visible) override;
  void backgroundClicked() override;

 private:
  struct Header {
    QRectF frame;
    QString title;
  };

  std::vector<std::size_t> sectionSizes_;
  std::vector<QString> titles_;
  std::vector<Header> headers_;
  std::vector<QRectF> dividers_;
};

}  // namespace kelmora
