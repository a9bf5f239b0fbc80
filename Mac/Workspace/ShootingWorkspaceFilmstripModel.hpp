#pragma once

#include <memory>

#include "Mac/Filmstrip/ShootingFilmstripModelView.hpp"

namespace kelmora {

class ShootingWorkspaceAssembly;

// The workspace's model and components as the filmstrip's views reach them. The answer holds the model
// and the components weakly (it keeps none of them alive) and calls the model's topics directly (their writes
// by the workspace's topics); main queue only.
std::shared_ptr<ShootingFilmstripModelView> makeShootingWorkspaceFilmstripModel(
    const ShootingWorkspaceAssembly& workspace);

}  // namespace kelmora
