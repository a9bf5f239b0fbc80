#pragma once

#include <functional>
#include <string>

#include "Mac/Depth/KelmoraDepthBokehRenderer.hpp"
#include "Mac/Workspace/ShootingWorkspaceDepthRecords.hpp"

namespace kelmora {

// What the assembled workspace sets as its depth hooks: the file reader and the CPU refocus renderer.
namespace ShootingWorkspaceDepthHooks {

// The photo file's depth as the workspace keeps it. Any thread (the workspace reads on its depth queue).
KelmoraDepthFileRead read(const std::string& path);

// Prepares the renderer's frame of the request's photo and preview; its own result is not used. Called
// on the workspace's depth-prepare queue.
void prepare(KelmoraDepthBokehRenderer& renderer, const DepthRenderRequest& request,
             const std::function<bool()>& stillCurrent, const std::function<void()>& onPyramid);

// Renders the request from the frame prepared for its photo (none: the empty result). Called on the
// workspace's depth-render queue, one request at a time.
DepthRenderResult render(KelmoraDepthBokehRenderer& renderer, const DepthRenderRequest& request);

}  // namespace ShootingWorkspaceDepthHooks

}  // namespace kelmora
