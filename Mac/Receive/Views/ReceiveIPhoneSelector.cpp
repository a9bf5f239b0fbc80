#include "Mac/Receive/Views/ReceiveIPhoneSelector.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Mac/Receive/Views/ReceiveDeviceTile.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"

namespace kelmora {

using namespace ReceiveWidgets;

ReceiveIPhoneSelector::ReceiveIPhoneSelector(const std::vector<DashboardDeviceItem>& items,
                                             const std::optional<std::string>& selected,
                                             std::function<void(const std::string&)> select,
                                             std::function<void()> onConnect, QWidget* parent)
    : QWidget(parent) {
  setObjectName("receiveIPhoneSelector");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  QLabel* title = plainLabel(catalogText("mac.devices.section"), this);
  styleFont(title, 1.1, true);
  column->addWidget(title);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFixedHeight(68);
  auto* strip = new QWidget;
  auto* tiles = new QHBoxLayout(strip);
  tiles->setContentsMargins(0, 1, 0, 1);
  tiles->setSpacing(10);
  for (const auto& item : items) {
    tiles->addWidget(new ReceiveDeviceTile(item.name, selected && *selected == item.id, item.connected(),
                                           !item.paired, item.awaitingAllowance, [select, id = item.id] {
                                             if (select) select(id);
                                           }));
  }
  tiles->addWidget(new AddDeviceTile(std::move(onConnect)));
  tiles->addStretch(1);
  scroll->setWidget(strip);
  scroll->setWidgetResizable(true);
  column->addWidget(scroll);
}

}  // namespace kelmora
