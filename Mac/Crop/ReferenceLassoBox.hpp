#pragma once

#include "Shared/Crop/StandardizationLassoDraft.hpp"

namespace kelmora {

// The lasso outline a reference edge surface shows, shared by the surface and its host: the host
// changes the draft and raises `tick`; the surface moves an anchor only while it is dragged.
struct ReferenceLassoBox {
  StandardizationLassoDraft draft;
  int tick = 0;
};

}  // namespace kelmora
