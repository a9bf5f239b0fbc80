/*
 * Packs everything one conversion needs into a job whose `build` closure does the work later, when
 * it is called with a cancel check and a phase callback. A standalone file goes straight to the
 * engine's file conversion. A shooting photo tries up to three routes in order: streamed, 16-bit
 * render, plain render. Failures come back as a Result with an error.
 */
#include "Mac/Conversion/ImageConvertJobSource.hpp"

namespace kelmora {
namespace {
ImageConvertEngine::Result failed(ImageConvertError error) {
  return ImageConvertEngine::Result{std::nullopt, 0, 0, 0, error, std::nullopt};
}
}  // namespace

ImageConvertJobSource ImageConvertJobSource::standalone(const std::filesystem::path& url,
                                                        const std::filesystem::path& destination,
                                                        const ImageConvertSettings& settings) {
  ImageConvertJobSource job;
  job.displayName = url.filename().string();
  job.destinationDirectory = destination;
  job.outputFormat = settings.format;
  job.standaloneURL = url;
  // Captures copies, so the closure does not depend on the caller's arguments still being alive.
  // The engine job gets no image or metadata here, because convertFile reads them from `url`.
  job.build = [url, destination, settings](const std::function<bool()>& isCancelled,
                                           const ImageConvertPhaseCallback& onPhase) {
    if (isCancelled()) return failed(ImageConvertError::cancelled);
    if (onPhase) onPhase(ImageConvertExportPhase::preparing, std::nullopt, std::nullopt);
    ImageConvertEngine::Job engineJob;
    engineJob.sourceFilename = url.filename().string();
    engineJob.destinationDirectory = destination;
    engineJob.settings = settings;
    return ImageConvertEngine::convertFile(url, std::move(engineJob), isCancelled, onPhase);
  };
  return job;
}

ImageConvertJobSource ImageConvertJobSource::shooting(
    std::string photoID, std::string exportFileName, std::optional<std::string> cameraOriginalFilename,
    ImageBitmapRef previewThumbnail, std::string sourceFilenameForEngine, std::filesystem::path destination,
    ImageConvertSettings settings, ImageConvertAttributePairs kelmoraAttributes,
    std::optional<ImageMetadata> sourceProperties, std::optional<std::string> plannedDestinationFileName,
    Render render, DeepRender deepRender, StreamedConvert streamed) {
  ImageConvertJobSource job;
  job.displayName = exportFileName;
  job.cameraOriginalFilename = std::move(cameraOriginalFilename);
  job.previewThumbnail = std::move(previewThumbnail);
  job.photoID = std::move(photoID);
  // Copied here because the engine job takes `destination` by move below; the format is likewise
  // read before `settings` is moved.
  job.destinationDirectory = destination;
  job.outputFormat = settings.format;
  ImageConvertEngine::Job engineJob;
  engineJob.sourceFilename = std::move(sourceFilenameForEngine);
  engineJob.sourceProperties = std::move(sourceProperties);
  if (settings.includeKelmoraAttributes) engineJob.kelmoraAttributes = std::move(kelmoraAttributes);
  engineJob.destinationDirectory = std::move(destination);
  // The engine job thus has a planned name in either case, so `exportFileName` must also be a
  // single path component or the engine fails with writeFailed.
  engineJob.plannedDestinationFileName = plannedDestinationFileName
                                             ? std::move(plannedDestinationFileName)
                                             : std::optional<std::string>(exportFileName);
  engineJob.settings = std::move(settings);
  job.build = [engineJob = std::move(engineJob), render = std::move(render),
               deepRender = std::move(deepRender),
               streamed = std::move(streamed)](const std::function<bool()>& isCancelled,
                                               const ImageConvertPhaseCallback& onPhase) mutable {
    if (isCancelled()) return failed(ImageConvertError::cancelled);
    if (streamed) {
      // An empty answer means this route does not apply and rendering goes on; a returned Result
      // is final, even one holding an error.
      if (auto result = streamed(engineJob, isCancelled, onPhase)) return *result;
    }
    const auto phase = [&](ImageConvertExportPhase p) {
      if (onPhase) onPhase(p, std::nullopt, std::nullopt);
    };
    // The rendered pictures go into a copy, so the captured job does not hold on to them after the
    // run.
    ImageConvertEngine::Job j = engineJob;
    // For PNG the deep render runs first, and the plain one only if it gives nothing; for JPEG the
    // deep render is skipped.
    if (deepRender && ImageConvertEngine::keepsSixteenBits(j.settings.format)) {
      j.deepImage = deepRender(isCancelled, phase);
      // A cancelled deep render may return nothing, which would otherwise start the plain render.
      if (isCancelled()) return failed(ImageConvertError::cancelled);
    }
    // With a deep picture `image` stays null, and the engine makes it from the deep one when
    // needed.
    if (!j.deepImage) {
      j.image = render ? render(isCancelled, phase) : nullptr;
      // No picture can mean a cancelled render, a failed one or no render function, so the cancel
      // check is asked again to pick the error.
      if (!j.image)
        return failed(isCancelled() ? ImageConvertError::cancelled : ImageConvertError::decodeFailed);
    }
    return ImageConvertEngine::convert(j, isCancelled, onPhase);
  };
  return job;
}

}  // namespace kelmora
