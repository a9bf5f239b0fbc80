#pragma once

#include <string>

#include "Shared/Foundation/Date.hpp"

namespace kelmora {

// A photo's file changed on disk while an outside editor had it: which photo (the filmstrip ID; empty
// when only the path is known), its file, and when the change was seen.
struct ShootingExternalEditChange {
  std::string photoID;
  std::string path;
  Date eventAt;
};

}  // namespace kelmora
