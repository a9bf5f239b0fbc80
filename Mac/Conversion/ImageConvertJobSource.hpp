#pragma once
// One job of a conversion run: what the interface shows while it runs, where its output goes, and the
// function that makes the engine's input and converts it (called on the run's background thread).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Mac/Conversion/ImageConvertEngine.hpp"

namespace kelmora {

struct ImageConvertJobSource {
  using Build = std::function<ImageConvertEngine::Result(const std::function<bool()>& isCancelled,
                                                         const ImageConvertPhaseCallback& onPhase)>;
  // Renders a shooting photo; gives nothing when cancelled or when it cannot be rendered.
  using Render = std::function<ImageBitmapRef(const std::function<bool()>& isCancelled,
                                              const std::function<void(ImageConvertExportPhase)>& onPhase)>;
  // Renders a shooting photo at 16 bits per channel; gives nothing when the photo has no such render
  // (a rendered photo, an undevelopable RAW) or when cancelled.
  using DeepRender = std::function<Rgb16ImageRef(
      const std::function<bool()>& isCancelled, const std::function<void(ImageConvertExportPhase)>& onPhase)>;

  // Converts a shooting photo straight from its file into the output, its decode, edits and
  // compression in one pipeline, given the engine's job (names, metadata, settings): the result,
  // phases and file the photo's Render and the engine give, sooner. Nothing, having reported nothing,
  // when the photo and settings do not convert that way; the Render then runs.
  using StreamedConvert = std::function<std::optional<ImageConvertEngine::Result>(
      const ImageConvertEngine::Job& job, const std::function<bool()>& isCancelled,
      const ImageConvertPhaseCallback& onPhase)>;

  std::string displayName;
  std::optional<std::string> cameraOriginalFilename;
  ImageBitmapRef previewThumbnail;
  std::optional<std::string> photoID;
  std::filesystem::path destinationDirectory;
  ImageConvertOutputFormat outputFormat = ImageConvertOutputFormat::jpeg;
  std::optional<std::filesystem::path> standaloneURL;
  Build build;

  // Reports preparing, loads the file upright and converts it; decodeFailed when it does not load.
  static ImageConvertJobSource standalone(const std::filesystem::path& url,
                                          const std::filesystem::path& destination,
                                          const ImageConvertSettings& settings);

  // Renders through `render` and converts under the planned name (the export name when none is given);
  // the attributes are handed on only when the settings include them. For a format that keeps 16 bits
  // (PNG, TIFF) `deepRender` is tried first; `render` runs when it gives nothing. `streamed`, when
  // given, is tried before either.
  static ImageConvertJobSource shooting(std::string photoID, std::string exportFileName,
                                        std::optional<std::string> cameraOriginalFilename,
                                        ImageBitmapRef previewThumbnail, std::string sourceFilenameForEngine,
                                        std::filesystem::path destination, ImageConvertSettings settings,
                                        ImageConvertAttributePairs kelmoraAttributes,
                                        std::optional<ImageMetadata> sourceProperties,
                                        std::optional<std::string> plannedDestinationFileName, Render render,
                                        DeepRender deepRender = {}, StreamedConvert streamed = {});
};

}  // namespace kelmora
