#pragma once

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Json/JsonEnum.hpp"
#include "Shared/Selection/PhotoComparisonDefinition.hpp"
#include "Shared/Selection/PhotoComparisonFilterSpec.hpp"

#include <cstdint>

namespace kelmora {

enum class PhotoComparisonResumeStatus {
  ready,     // defined, culling not started
  running,   // its cursor is running
  finished,  // its cursor exists and is not running
};

inline constexpr EnumName<PhotoComparisonResumeStatus> kPhotoComparisonResumeStatusNames[] = {
    {PhotoComparisonResumeStatus::ready, "ready"},
    {PhotoComparisonResumeStatus::running, "running"},
    {PhotoComparisonResumeStatus::finished, "finished"}};

// One entry of the list of comparisons a user can resume. Identified by `comparisonID`.
struct PhotoComparisonResumeItem {
  UUID comparisonID;
  PhotoComparisonOrigin origin = PhotoComparisonOrigin::attributeFilter;
  Date createdAt;
  Date updatedAt;  // the definition's, not the cursor's
  std::int64_t participantCount = 0;
  std::int64_t progressDone = 0;
  std::int64_t progressTotal = 0;  // at least participantCount
  PhotoComparisonResumeStatus status = PhotoComparisonResumeStatus::ready;
  PhotoComparisonFilterSpec filter;

  const UUID& id() const { return comparisonID; }
  friend bool operator==(const PhotoComparisonResumeItem&, const PhotoComparisonResumeItem&) = default;
};

}  // namespace kelmora
