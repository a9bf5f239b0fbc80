#pragma once

#include <string>

#include "Mac/Depth/KelmoraDepthBokehRenderer.hpp"
#include "Mac/Workspace/ShootingWorkspaceDepthRecords.hpp"

namespace kelmora {

// What the assembled workspace sets as its depth hooks: the file reader and the CPU refocus renderer.
namespace ShootingWorkspaceDepthHooks {

// The photo file's depth as the workspace keeps it. Any thread (the workspace reads on its depth queue).
KelmoraDepthFileRead read(const std::string& path);

// Prepares the request's photo when the renderer has no frame for its preview yet, then renders the
// request. Called on the workspace's depth-render queue, one request at a time.
DepthRenderResult render(KelmoraDepthBokehRenderer& renderer, const DepthRenderRequest& request);

}  // namespace ShootingWorkspaceDepthHooks

}  // namespace kelmora
