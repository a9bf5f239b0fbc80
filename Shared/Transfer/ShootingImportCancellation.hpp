#pragma once

#include "Shared/Foundation/CancelFlag.hpp"

namespace kelmora {

// The cancel switch shared by the caller and one running file import or photo transfer; the run looks at
// it between files and between copied chunks.
using ShootingImportCancellation = CancelFlag;

}  // namespace kelmora
