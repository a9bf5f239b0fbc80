#include "Platform/Media/VideoFrameReader.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Platform/ImageIO/ImageTransform.hpp"
#include "Platform/Media/MediaLibraryLog.hpp"
#include "Platform/Media/VideoFrameConverter.hpp"

namespace kelmora {
namespace {

// Only the QuickTime/MP4 demuxer may read our files, and only from the file itself: other demuxers
// (playlists, concatenation lists) would follow references to further files or network addresses.
constexpr const char* kFormatWhitelist = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr const char* kProtocolWhitelist = "file";

struct FormatCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

using Format = std::unique_ptr<AVFormatContext, FormatCloser>;

struct OpenVideo {
  Format format;
  int streamIndex = -1;
  VideoInfo info;
};

bool exceeds(std::int64_t width, std::int64_t height, std::uint64_t maxPixels) {
  if (width <= 0 || height <= 0) return true;
  return static_cast<std::uint64_t>(width) > maxPixels / static_cast<std::uint64_t>(height);
}

// The clockwise quarter turns a player applies, from the stream's display matrix; mirroring matrices
// are shown unmirrored (players differ on them, and phones do not write them).
int orientationOf(const AVStream& stream) {
  std::size_t size = 0;
  const auto* matrix = reinterpret_cast<const std::int32_t*>(
      av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
  if (matrix == nullptr || size < 9 * sizeof(std::int32_t)) return 1;
  const double counterClockwise = av_display_rotation_get(matrix);
  if (std::isnan(counterClockwise)) return 1;
  long quarters = std::lround(-counterClockwise / 90.0) % 4;
  if (quarters < 0) quarters += 4;
  static constexpr int kOrientation[4] = {1, 6, 3, 8};
  return kOrientation[quarters];
}

// The container's header read, nothing more.
std::expected<Format, ImageIOError> openContainer(const std::filesystem::path& path) {
  // What FFmpeg says about a damaged file goes to our log, never to standard error.
  MediaLibraryLog::routeToLog();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
  av_dict_set(&options, "protocol_whitelist", kProtocolWhitelist, 0);
  AVFormatContext* raw = nullptr;
  // The "file:" prefix keeps a name with a colon from being read as another protocol.
  const std::string url = "file:" + path.string();
  const int status = avformat_open_input(&raw, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (status < 0) {
    return std::unexpected(status == AVERROR(ENOENT) || status == AVERROR(EACCES) || status == AVERROR(EISDIR)
                               ? ImageIOError::io
                               : ImageIOError::unsupported);
  }
  return Format(raw);
}

std::expected<OpenVideo, ImageIOError> openVideo(const std::filesystem::path& path,
                                                 std::uint64_t maxSourcePixels) {
  auto container = openContainer(path);
  if (!container) return std::unexpected(container.error());
  AVFormatContext* raw = container->get();
  OpenVideo opened{std::move(*container), -1, {}};
  if (avformat_find_stream_info(raw, nullptr) < 0) return std::unexpected(ImageIOError::unreadable);
  opened.streamIndex = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (opened.streamIndex < 0) return std::unexpected(ImageIOError::unsupported);
  const AVStream& stream = *raw->streams[opened.streamIndex];
  VideoInfo& info = opened.info;
  info.storedWidth = stream.codecpar->width;
  info.storedHeight = stream.codecpar->height;
  if (exceeds(info.storedWidth, info.storedHeight, maxSourcePixels)) {
    return std::unexpected(info.storedWidth > 0 && info.storedHeight > 0 ? ImageIOError::tooLarge
                                                                         : ImageIOError::unreadable);
  }
  info.orientation = orientationOf(stream);
  const bool quarter = info.orientation == 6 || info.orientation == 8;
  info.width = quarter ? info.storedHeight : info.storedWidth;
  info.height = quarter ? info.storedWidth : info.storedHeight;
  if (raw->duration != AV_NOPTS_VALUE && raw->duration > 0) {
    info.durationSeconds = static_cast<double>(raw->duration) / AV_TIME_BASE;
  } else if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
    info.durationSeconds = static_cast<double>(stream.duration) * av_q2d(stream.time_base);
  }
  return opened;
}

// The first frame the decoder gives from the start of the stream.
std::expected<std::unique_ptr<AVFrame, FrameFree>, ImageIOError> firstFrame(AVFormatContext& format,
                                                                            int index,
                                                                            AVCodecContext& codec) {
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  if (!packet || !frame) return std::unexpected(ImageIOError::decodeFailed);
  bool draining = false;
  while (true) {
    const int received = avcodec_receive_frame(&codec, frame.get());
    if (received == 0) return frame;
    if (received != AVERROR(EAGAIN) || draining) return std::unexpected(ImageIOError::decodeFailed);
    const int read = av_read_frame(&format, packet.get());
    if (read < 0) {
      draining = true;
      avcodec_send_packet(&codec, nullptr);
      continue;
    }
    if (packet->stream_index == index) {
      const int sent = avcodec_send_packet(&codec, packet.get());
      av_packet_unref(packet.get());
      if (sent < 0 && sent != AVERROR(EAGAIN)) return std::unexpected(ImageIOError::decodeFailed);
    } else {
      av_packet_unref(packet.get());
    }
  }
}

}  // namespace

std::expected<VideoInfo, ImageIOError> VideoFrameReader::probe(const std::filesystem::path& path,
                                                               std::uint64_t maxSourcePixels) {
  auto opened = openVideo(path, maxSourcePixels);
  if (!opened) return std::unexpected(opened.error());
  return opened->info;
}

std::expected<double, ImageIOError> VideoFrameReader::longestFrameGap(const std::filesystem::path& path) {
  auto container = openContainer(path);
  if (!container) return std::unexpected(container.error());
  AVFormatContext& format = **container;
  const int index = av_find_best_stream(&format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return std::unexpected(ImageIOError::unsupported);
  AVStream* stream = format.streams[index];
  // The QuickTime demuxer lists every sample of the track from its header, in decoding order, at its
  // decoding time: the differences are the samples' durations, which is how long each picture stands.
  std::vector<std::int64_t> times;
  const int count = avformat_index_get_entries_count(stream);
  times.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
    if (entry != nullptr && (entry->flags & AVINDEX_DISCARD_FRAME) == 0) times.push_back(entry->timestamp);
  }
  if (times.empty()) return std::unexpected(ImageIOError::unreadable);
  std::sort(times.begin(), times.end());
  std::int64_t longest = 0;
  for (std::size_t i = 1; i < times.size(); ++i) longest = std::max(longest, times[i] - times[i - 1]);
  // The last picture stands until the track ends: the first sample's time plus the track's duration.
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    longest = std::max(longest, times.front() + stream->duration - times.back());
  }
  return static_cast<double>(longest) * av_q2d(stream->time_base);
}

std::expected<ImageBitmapRef, ImageIOError> VideoFrameReader::posterFrame(const std::filesystem::path& path,
                                                                          std::int32_t maxPixel,
                                                                          std::uint64_t maxSourcePixels) {
  auto opened = openVideo(path, maxSourcePixels);
  if (!opened) return std::unexpected(opened.error());
  AVFormatContext& format = *opened->format;
  const AVStream& stream = *format.streams[opened->streamIndex];
  const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
  if (decoder == nullptr) return std::unexpected(ImageIOError::unsupported);
  std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), stream.codecpar) < 0) {
    return std::unexpected(ImageIOError::decodeFailed);
  }
  codec->thread_count = 1;
  if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return std::unexpected(ImageIOError::decodeFailed);
  // Time 0 is the start of the stream; a file that cannot seek is read from where it opened, which is
  // the start as well.
  (void)av_seek_frame(&format, opened->streamIndex,
                      stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time, AVSEEK_FLAG_BACKWARD);
  auto frame = firstFrame(format, opened->streamIndex, *codec);
  if (!frame) return std::unexpected(frame.error());
  const AVFrame& picture = **frame;
  // The decoder may report another size than the container did; the limit holds for what it made.
  if (exceeds(picture.width, picture.height, maxSourcePixels)) return std::unexpected(ImageIOError::tooLarge);

  // The box is square, so fitting before the turn fits after it as well.
  const int longEdge = std::max(picture.width, picture.height);
  const double scale = maxPixel > 0 && longEdge > maxPixel ? static_cast<double>(maxPixel) / longEdge : 1.0;
  const int outWidth = std::max(1, static_cast<int>(std::lround(picture.width * scale)));
  const int outHeight = std::max(1, static_cast<int>(std::lround(picture.height * scale)));
  const std::size_t stride = static_cast<std::size_t>(outWidth) * 4;
  std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(outHeight));
  // The conversion a playing frame takes as well, so the poster shows the clip's own colours.
  VideoFrameConverter converter;
  if (!converter.convertCoded(picture.format, picture.data, picture.linesize, picture.width, picture.height,
                              picture.colorspace, picture.color_range,
                              {pixels.data(), static_cast<int>(stride), outWidth, outHeight})) {
    return std::unexpected(ImageIOError::decodeFailed);
  }
  auto bitmap = ImageBitmap::fromPremultipliedBGRA(outWidth, outHeight, stride, std::move(pixels), {}, false);
  if (!bitmap) return std::unexpected(bitmap.error());
  return ImageTransform::applyOrientation(*bitmap, opened->info.orientation);
}

}  // namespace kelmora
