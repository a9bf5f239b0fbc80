/*
 * Maps the render mode, reason and overlay enums to raw texts and back, and turns two GPU times
 * into whole milliseconds. Each enum has one constant table that both rawText and its parser scan,
 * so a text written for a value in the table parses back to that value. The tables are the only
 * data here, and nothing changes them.
 */
#include "Shared/Depth/KelmoraDepthRenderRecords.hpp"

#include <array>
#include <cmath>
#include <utility>

namespace kelmora {

namespace {

// A new enumerator needs a row here and a higher count. A count above the number of rows still
// compiles, but fills the rest with entries pairing enumerator 0 with an empty text, which parse
// would then accept.
constexpr std::array<std::pair<KelmoraDepthRenderMode, std::string_view>, 4> kModes{{
    {KelmoraDepthRenderMode::depthOnly, "depthOnly"},
    {KelmoraDepthRenderMode::depthAware, "depthAware"},
    {KelmoraDepthRenderMode::depthAwareMetal, "depthAwareMetal"},
    {KelmoraDepthRenderMode::depthPlusMattes, "depthPlusMattes"},
}};

constexpr std::array<std::pair<KelmoraDepthRenderReason, std::string_view>, 5> kReasons{{
    {KelmoraDepthRenderReason::initialLoad, "initialLoad"},
    {KelmoraDepthRenderReason::focusChange, "focusChange"},
    {KelmoraDepthRenderReason::apertureChange, "apertureChange"},
    {KelmoraDepthRenderReason::modeChange, "modeChange"},
    {KelmoraDepthRenderReason::blurStrengthChange, "blurStrengthChange"},
}};

constexpr std::array<std::pair<KelmoraDepthDebugOverlay, std::string_view>, 17> kOverlays{{
    {KelmoraDepthDebugOverlay::none, "none"},
    {KelmoraDepthDebugOverlay::original, "original"},
    {KelmoraDepthDebugOverlay::disparity, "disparity"},
    {KelmoraDepthDebugOverlay::coc, "coc"},
    {KelmoraDepthDebugOverlay::nearCoc, "nearCoc"},
    {KelmoraDepthDebugOverlay::farCoc, "farCoc"},
    {KelmoraDepthDebugOverlay::focusBand, "focusBand"},
    {KelmoraDepthDebugOverlay::alignment, "alignment"},
    {KelmoraDepthDebugOverlay::depthEdge, "depthEdge"},
    {KelmoraDepthDebugOverlay::portrait, "portrait"},
    {KelmoraDepthDebugOverlay::hair, "hair"},
    {KelmoraDepthDebugOverlay::skin, "skin"},
    {KelmoraDepthDebugOverlay::glasses, "glasses"},
    {KelmoraDepthDebugOverlay::subject, "subject"},
    {KelmoraDepthDebugOverlay::boundary, "boundary"},
    {KelmoraDepthDebugOverlay::finalEdge, "finalEdge"},
    {KelmoraDepthDebugOverlay::blurAmount, "blurAmount"},
}};

// Scans from the front and gives an empty view for a value without a row. The view points at a
// string literal, so it stays valid for the whole run.
template <typename Table, typename Value>
std::string_view textOf(const Table& table, Value value) {
  for (const auto& [v, text] : table) {
    if (v == value) return text;
  }
  return {};
}

// Value stands first because it appears only in the return type: callers name it and the compiler
// deduces Table.
template <typename Value, typename Table>
std::optional<Value> parse(const Table& table, std::string_view text) {
  for (const auto& [v, name] : table) {
    if (name == text) return v;
  }
  return std::nullopt;
}

}  // namespace

std::string_view rawText(KelmoraDepthRenderMode mode) {
  return textOf(kModes, mode);
}
std::string_view rawText(KelmoraDepthRenderReason reason) {
  return textOf(kReasons, reason);
}
std::string_view rawText(KelmoraDepthDebugOverlay overlay) {
  return textOf(kOverlays, overlay);
}

std::optional<KelmoraDepthRenderMode> parseDepthRenderMode(std::string_view text) {
  return parse<KelmoraDepthRenderMode>(kModes, text);
}
std::optional<KelmoraDepthRenderReason> parseDepthRenderReason(std::string_view text) {
  return parse<KelmoraDepthRenderReason>(kReasons, text);
}
std::optional<KelmoraDepthDebugOverlay> parseDepthDebugOverlay(std::string_view text) {
  return parse<KelmoraDepthDebugOverlay>(kOverlays, text);
}

std::int64_t KelmoraDepthMetalTiming::gpuMilliseconds(double start, double end) {
  const double ms = (end - start) * 1000.0;
  // Written as a negation so that NaN also gives 0 and never reaches the integer cast, where it
  // would be undefined.
  if (!(ms > 0)) return 0;
  // The cast drops the fraction, so 2.5 ms counts as 2 and anything under 1 ms as 0.
  return static_cast<std::int64_t>(ms);
}

}  // namespace kelmora
