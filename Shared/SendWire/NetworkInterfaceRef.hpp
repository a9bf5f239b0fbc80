#pragma once

#include <cstdint>
#include <string>

namespace kelmora {

// One network interface an advertisement was seen on, by name and kernel index.
struct NetworkInterfaceRef {
  std::string name;  // e.g. "wlan0"
  std::uint32_t index = 0;

  friend bool operator==(const NetworkInterfaceRef&, const NetworkInterfaceRef&) = default;
};

}  // namespace kelmora
