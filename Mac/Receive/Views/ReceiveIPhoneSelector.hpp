#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "Mac/Receive/DashboardDeviceItem.hpp"

namespace kelmora {

// The "iPhones" row of the receive section: one tile per dashboard item in its order, then the add
// tile, in a horizontal strip without scroll bars. A tile's click hands its item's id to `select`; the
// selection itself belongs to the window. Built anew at each rebuild. Main thread.
class ReceiveIPhoneSelector : public QWidget {
 public:
  ReceiveIPhoneSelector(const std::vector<DashboardDeviceItem>& items,
                        const std::optional<std::string>& selected,
                        std::function<void(const std::string&)> select, std::function<void()> onConnect,
                        QWidget* parent);
};

}  // namespace kelmora
