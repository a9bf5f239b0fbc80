/*
 * Translates colour tags and review filters to their stored names and back. Both directions of a
 * type use one table, so they cannot drift apart, and changing a name there changes what stored
 * data is understood. Only the colour tag gets JSON conversion here.
 */
#include "Shared/Versions/ShootingColorTag.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

namespace {
// A new enumerator needs a row here; without one it has no name to write or to read back.
constexpr EnumName<ShootingColorTag> kTagNames[] = {{ShootingColorTag::red, "red"},
                                                    {ShootingColorTag::yellow, "yellow"},
                                                    {ShootingColorTag::green, "green"},
                                                    {ShootingColorTag::blue, "blue"},
                                                    {ShootingColorTag::purple, "purple"}};
// The colour names also occur in the tag table, but the lookups are separate: "red" is both a tag
// and a filter.
constexpr EnumName<ShootingReviewFilter> kFilterNames[] = {
    {ShootingReviewFilter::all, "all"},           {ShootingReviewFilter::picks, "picks"},
    {ShootingReviewFilter::rejected, "rejected"}, {ShootingReviewFilter::unrated, "unrated"},
    {ShootingReviewFilter::atLeast1, "atLeast1"}, {ShootingReviewFilter::atLeast2, "atLeast2"},
    {ShootingReviewFilter::atLeast3, "atLeast3"}, {ShootingReviewFilter::atLeast4, "atLeast4"},
    {ShootingReviewFilter::exactly5, "exactly5"}, {ShootingReviewFilter::red, "red"},
    {ShootingReviewFilter::yellow, "yellow"},     {ShootingReviewFilter::green, "green"},
    {ShootingReviewFilter::blue, "blue"},         {ShootingReviewFilter::purple, "purple"}};
}  // namespace

std::string_view rawValue(ShootingColorTag tag) {
  // A value without a row gives empty text instead of failing.
  return enumName(kTagNames, tag).value_or("");
}

std::optional<ShootingColorTag> shootingColorTagFromRaw(std::string_view text) {
  return enumFromName(kTagNames, text);
}

std::string_view rawValue(ShootingReviewFilter filter) {
  return enumName(kFilterNames, filter).value_or("");
}

std::optional<ShootingReviewFilter> shootingReviewFilterFromRaw(std::string_view text) {
  return enumFromName(kFilterNames, text);
}

KELMORA_JSON_ENUM(ShootingColorTag, kTagNames)

}  // namespace kelmora
