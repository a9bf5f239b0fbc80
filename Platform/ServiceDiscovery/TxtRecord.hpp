#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kelmora {

// The key/value pairs of a DNS-SD TXT record, in the order they are written. A key is ASCII without
// "="; a value is any text (empty allowed). Each "key=value" entry must fit 255 bytes.
using TxtRecord = std::vector<std::pair<std::string, std::string>>;

}  // namespace kelmora
