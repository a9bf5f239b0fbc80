#pragma once

#include <optional>
#include <string>

namespace kelmora {

// The computer name the user set in the system settings: systemd-hostnamed's pretty host name
// (`hostnamectl --pretty`, run with an argument vector and a bound of two seconds), else the kernel's
// host name. None when both are empty. Blocking; any thread.
std::optional<std::string> localizedHostName();

}  // namespace kelmora
