// Encode and decode of 10,000 records of 20 fields through the strict record layer, beside the same
// work written against nlohmann/json's plain API, measured in the same run. Prints each figure and the
// ratio ours / plain.
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Json/JsonCoding.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <cstdio>

#include <map>
#include <string>
#include <vector>

namespace kelmora {
namespace {

// records() casts i % 3 straight to this type, so the values must stay 0, 1 and 2 without gaps:
// record 4 gives 1, livePhoto.
enum class BenchKind { photo, livePhoto, video };
// Read in both directions: enumName turns a kind into text in plainEncode, enumFromName turns it
// back in plainDecode. Every enumerator needs an entry, since plainEncode dereferences the lookup
// result directly.
inline constexpr EnumName<BenchKind> kBenchKindNames[] = {
    {BenchKind::photo, "photo"}, {BenchKind::livePhoto, "livePhoto"}, {BenchKind::video, "video"}};
KELMORA_JSON_ENUM(BenchKind, kBenchKindNames)

struct BenchRecord {
  UUID id;
  std::string name;
  std::optional<std::string> caption;
  Date createdAt;
  Date updatedAt;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int64_t fileSize = 0;
  double exposure = 0;
  std::int32_t iso = 0;
  double focalLength = 0;
  std::int32_t rating = 0;
  bool favorite = false;
  bool hidden = false;
  std::vector<std::string> tags;
  BenchKind kind = BenchKind::photo;
  std::string deviceName;
  std::int64_t sequence = 0;
  std::optional<double> latitude;
  std::optional<double> longitude;
};

// nlohmann/json finds this and from_json by argument-dependent lookup, so both must stay in
// BenchRecord's namespace. The keys must match those in plainEncode and plainDecode, or the two
// sides stop doing the same work.
void to_json(nlohmann::json& j, const BenchRecord& r) {
  JsonObjectWriter w(j);
  w.field("id", r.id);
  w.field("name", r.name);
  w.optional("caption", r.caption);
  w.field("createdAt", r.createdAt);
  w.field("updatedAt", r.updatedAt);
  w.field("width", r.width);
  w.field("height", r.height);
  w.field("fileSize", r.fileSize);
  w.field("exposure", r.exposure);
  w.field("iso", r.iso);
  w.field("focalLength", r.focalLength);
  w.field("rating", r.rating);
  w.field("favorite", r.favorite);
  w.field("hidden", r.hidden);
  w.field("tags", r.tags);
  w.field("kind", r.kind);
  w.field("deviceName", r.deviceName);
  w.field("sequence", r.sequence);
  w.optional("latitude", r.latitude);
  w.optional("longitude", r.longitude);
}

void from_json(const nlohmann::json& j, BenchRecord& r) {
  JsonObjectReader rd(j);
  rd.required("id", r.id);
  rd.required("name", r.name);
  rd.optional("caption", r.caption);
  rd.required("createdAt", r.createdAt);
  rd.required("updatedAt", r.updatedAt);
  rd.required("width", r.width);
  rd.required("height", r.height);
  rd.required("fileSize", r.fileSize);
  rd.required("exposure", r.exposure);
  rd.required("iso", r.iso);
  rd.required("focalLength", r.focalLength);
  rd.required("rating", r.rating);
  rd.required("favorite", r.favorite);
  rd.required("hidden", r.hidden);
  rd.required("tags", r.tags);
  rd.required("kind", r.kind);
  rd.required("deviceName", r.deviceName);
  rd.required("sequence", r.sequence);
  rd.optional("latitude", r.latitude);
  rd.optional("longitude", r.longitude);
}

// The reference: the same record written against the plain nlohmann API (no kind or range checks,
// no key paths), with the same UUID and date text conversions.
nlohmann::json plainEncode(const BenchRecord& r) {
  // Starts as null and becomes an object at the first keyed assignment.
  nlohmann::json j;
  j["id"] = r.id.string();
  j["name"] = r.name;
  // An empty optional leaves its key out instead of writing null; plainDecode relies on that and
  // tests only for the key's presence.
  if (r.caption) j["caption"] = *r.caption;
  j["createdAt"] = r.createdAt.iso8601String();
  j["updatedAt"] = r.updatedAt.iso8601String();
  j["width"] = r.width;
  j["height"] = r.height;
  j["fileSize"] = r.fileSize;
  j["exposure"] = r.exposure;
  j["iso"] = r.iso;
  j["focalLength"] = r.focalLength;
  j["rating"] = r.rating;
  j["favorite"] = r.favorite;
  j["hidden"] = r.hidden;
  j["tags"] = r.tags;
  j["kind"] = std::string(*enumName(kBenchKindNames, r.kind));
  j["deviceName"] = r.deviceName;
  j["sequence"] = r.sequence;
  if (r.latitude) j["latitude"] = *r.latitude;
  if (r.longitude) j["longitude"] = *r.longitude;
  return j;
}

BenchRecord plainDecode(const nlohmann::json& j) {
  BenchRecord r;
  // A missing key or a value that is not a string throws from at() or get(), while text that does
  // not parse as a UUID falls back to a default one. The two dates below follow the same pattern.
  r.id = UUID::parse(j.at("id").get<std::string>()).value_or(UUID());
  r.name = j.at("name").get<std::string>();
  // The contains() test has to come first, because operator[] on a const json object must not be
  // given an absent key.
  if (j.contains("caption")) r.caption = j["caption"].get<std::string>();
  r.createdAt = Date::parseISO8601(j.at("createdAt").get<std::string>()).value_or(Date());
  r.updatedAt = Date::parseISO8601(j.at("updatedAt").get<std::string>()).value_or(Date());
  r.width = j.at("width").get<std::int32_t>();
  r.height = j.at("height").get<std::int32_t>();
  r.fileSize = j.at("fileSize").get<std::int64_t>();
  r.exposure = j.at("exposure").get<double>();
  r.iso = j.at("iso").get<std::int32_t>();
  r.focalLength = j.at("focalLength").get<double>();
  r.rating = j.at("rating").get<std::int32_t>();
  r.favorite = j.at("favorite").get<bool>();
  r.hidden = j.at("hidden").get<bool>();
  r.tags = j.at("tags").get<std::vector<std::string>>();
  // An unknown kind name becomes photo instead of failing the decode.
  r.kind = enumFromName(kBenchKindNames, j.at("kind").get<std::string>()).value_or(BenchKind::photo);
  r.deviceName = j.at("deviceName").get<std::string>();
  r.sequence = j.at("sequence").get<std::int64_t>();
  if (j.contains("latitude")) r.latitude = j["latitude"].get<double>();
  if (j.contains("longitude")) r.longitude = j["longitude"].get<double>();
  return r;
}

// Sets the data size and also the item counts, so items per second means records, not fields.
constexpr int kRecordCount = 10000;

// Built on the first call and kept for the whole process, so both encoders work on identical
// records, including the random ids. Apart from those ids, everything derives from the index and
// is the same in each run.
const std::vector<BenchRecord>& records() {
  static const std::vector<BenchRecord> all = [] {
    std::vector<BenchRecord> list;
    list.reserve(kRecordCount);
    for (int i = 0; i < kRecordCount; ++i) {
      BenchRecord r;
      r.id = UUID::random();
      r.name = fmt::format("IMG_{:04}.HEIC", i);
      // Optional fields vary the record shape: record 0 has all 20 keys, while record 1 has no
      // caption, latitude or longitude and encodes 17. Captions fall on the same indexes as the
      // photo kind, since both depend on i % 3.
      if (i % 3 == 0) r.caption = fmt::format("Session/North take {}", i);
      r.createdAt = Date::fromSecondsSince1970(1700000000 + i);
      r.updatedAt = Date::fromSecondsSince1970(1700005000 + i);
      r.width = 4032;
      r.height = 3024;
      r.fileSize = 2'500'000 + i * 37;
      // Cycles from 1/60 to 1/259, giving mostly fractions with long decimal text, which makes
      // number formatting and parsing part of the measured work.
      r.exposure = 1.0 / (60 + i % 200);
      r.iso = 100 + i % 3200;
      r.focalLength = 26.0 + (i % 50) * 0.5;
      r.rating = i % 6;
      r.favorite = i % 7 == 0;
      r.hidden = i % 11 == 0;
      r.tags = {"studio", fmt::format("set-{}", i % 20)};
      r.kind = static_cast<BenchKind>(i % 3);
      r.deviceName = "iPhone 15 Pro";
      // Needs a 64-bit literal: the value is far beyond the 32-bit range, so the sequence field
      // exercises wide integers.
      r.sequence = 9'000'000'000'000LL + i;
      // Latitude and longitude are set together or not at all, on even indexes. Record 1000 gets
      // 52.521 and 13.404.
      if (i % 2 == 0) {
        r.latitude = 52.52 + i * 1e-6;
        r.longitude = 13.405 - i * 1e-6;
      }
      list.push_back(std::move(r));
    }
    return list;
  }();
  return all;
}

// Encoded once and cached. BM_DecodeOurs fetches it before its loop, which keeps the encoding out
// of the decode time.
const std::string& ourText() {
  static const std::string text = encodeJson(records()).value();
  return text;
}

const std::string& plainText() {
  static const std::string text = [] {
    // Created explicitly as an array, because a default json value is null and an empty list would
    // then dump as null instead of [].
    nlohmann::json array = nlohmann::json::array();
    for (const auto& r : records()) array.push_back(plainEncode(r));
    return array.dump();
  }();
  return text;
}

void BM_EncodeOurs(benchmark::State& state) {
  for (auto _ : state) {
    auto text = encodeJson(records());
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * kRecordCount);
}

void BM_EncodePlain(benchmark::State& state) {
  for (auto _ : state) {
    // Building the json tree and dumping it to text are both inside the timed loop, so the figure
    // covers the full path from records to string.
    nlohmann::json array = nlohmann::json::array();
    for (const auto& r : records()) array.push_back(plainEncode(r));
    auto text = array.dump();
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * kRecordCount);
}

void BM_DecodeOurs(benchmark::State& state) {
  const std::string& text = ourText();
  for (auto _ : state) {
    auto decoded = decodeJson<std::vector<BenchRecord>>(text);
    // A failed decode marks the run as an error; RatioReporter then skips it, and no Decode ratio
    // is printed.
    if (!decoded) state.SkipWithError(decoded.error().description().c_str());
    benchmark::DoNotOptimize(decoded);
  }
  state.SetItemsProcessed(state.iterations() * kRecordCount);
}

void BM_DecodePlain(benchmark::State& state) {
  const std::string& text = plainText();
  for (auto _ : state) {
    const auto array = nlohmann::json::parse(text);
    std::vector<BenchRecord> decoded;
    decoded.reserve(array.size());
    for (const auto& j : array) decoded.push_back(plainDecode(j));
    benchmark::DoNotOptimize(decoded);
  }
  state.SetItemsProcessed(state.iterations() * kRecordCount);
}

// The unit also sets the scale of the times RatioReporter stores. printRatios labels them "ms", so
// a different unit here needs a new label there.
BENCHMARK(BM_EncodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePlain)->Unit(benchmark::kMillisecond);

// Collects the mean real time per benchmark so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Stores the times, then hands the same runs to the base class, which still prints the usual
  // table.
  void ReportRuns(const std::vector<Run>& runs) override {
    // With --benchmark_repetitions the mean stands for the benchmark.
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      // Without repetitions there is one iteration run and no mean, so that run is used. With five
      // repetitions, the single runs, median and deviation are passed over and only the mean is
      // stored.
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      // Keyed by the bare function name, without any suffix for arguments or repetitions, so that
      // it matches the names printRatios builds, such as BM_EncodeOurs.
      if (single || mean) times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatios() const {
    for (const char* what : {"Encode", "Decode"}) {
      const auto ours = times_.find(fmt::format("BM_{}Ours", what));
      const auto plain = times_.find(fmt::format("BM_{}Plain", what));
      // Either half may be absent, for example when a benchmark filter selects only the decoders;
      // that pair is then left out.
      if (ours == times_.end() || plain == times_.end()) continue;
      // A ratio above 1 means the record layer is slower: 12 ms against 10 ms prints 1.20.
      fmt::print("{} {} records x 20 fields: ours {:.2f} ms, plain nlohmann {:.2f} ms, ratio {:.2f}\n", what,
                 kRecordCount, ours->second, plain->second, ours->second / plain->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace
}  // namespace kelmora

int main(int argc, char** argv) {
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", kelmora::ProcessInfo::activeProcessorCount());
  // Removes the flags the library recognises from argv, so the check that follows sees only
  // leftovers and ends the program with 1 if there are any.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  kelmora::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Must follow the run, since the times are collected while the benchmarks report.
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
