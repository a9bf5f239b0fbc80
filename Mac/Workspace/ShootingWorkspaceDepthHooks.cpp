/*
 * Translates between the workspace's depth records and the file reader and renderer that do the
 * work. Load times measured by a read come back in a render request and are copied into that
 * render's result.
 */
#include "Mac/Workspace/ShootingWorkspaceDepthHooks.hpp"

#include <utility>

#include "Platform/ImageIO/DepthFileReader.hpp"

namespace kelmora {

KelmoraDepthFileRead ShootingWorkspaceDepthHooks::read(const std::string& path) {
  MacDepthFileRead read = MacDepthFileReader::read(path);
  KelmoraDepthFileRead result;
  result.disparityPresent = read.disparityPresent;
  result.depthPresent = read.depthPresent;
  result.map = std::move(read.map);
  result.mattes = std::move(read.mattes);
  result.loadDepthMs = read.loadDepthMs;
  result.loadMattesMs = read.loadMattesMs;
  return result;
}

void ShootingWorkspaceDepthHooks::prepare(KelmoraDepthBokehRenderer& renderer,
                                          const DepthRenderRequest& request,
                                          const std::function<bool()>& stillCurrent,
                                          const std::function<void()>& onPyramid) {
  // Without a preview this returns before `onPyramid` can be called, so a caller must not wait for
  // that callback alone.
  if (!request.preview) return;
  (void)renderer.prepare(request.id, request.preview, request.map, request.mattes, stillCurrent, onPyramid);
}

DepthRenderResult ShootingWorkspaceDepthHooks::render(KelmoraDepthBokehRenderer& renderer,
                                                      const DepthRenderRequest& request) {
  // This empty result also lacks the reason and load times, which are filled in further down.
  if (!request.preview) return {};
  DepthRenderResult result =
      renderer.render(request.id, request.preview, request.map, request.mattes, request.edit, request.mode,
                      request.overlay, request.stressFocus);
  // The renderer is not given these three values, so they are added after it returns; set earlier,
  // they would be overwritten by its result.
  result.perf.loadDepthMs = request.loadDepthMs;
  result.perf.loadMattesMs = request.loadMattesMs;
  result.perf.reason = request.reason;
  return result;
}

}  // namespace kelmora
