#include "Mac/Receive/Views/ReceiveIPhoneSelector.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "Mac/Foundation/Views/ShootingWrappingHStack.hpp"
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
  // The tiles wrap to a further row where the page ends: a strip that scrolls sideways without a scroll
  // bar hides the last tiles (the add tile among them) from a mouse, which has no sideways wheel.
  auto* strip = new QWidget(this);
  strip->setObjectName("receiveIPhoneTiles");
  auto* tiles = new ShootingWrappingHStack(10, strip);
  tiles->setContentsMargins(0, 1, 0, 1);
  for (const auto& item : items) {
    tiles->addWidget(new ReceiveDeviceTile(item.name, selected && *selected == item.id, item.connected(),
                                           !item.paired, item.awaitingAllowance, [select, id = item.id] {
                                             if (select) select(id);
                                           }));
  }
  tiles->addWidget(new AddDeviceTile(std::move(onConnect)));
  column->addWidget(strip);
}

}  // namespace kelmora
