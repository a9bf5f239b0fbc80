#include "Shared/Selection/PhotoSelectionCursor.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

void to_json(nlohmann::json& j, const PhotoSelectionCursor& c) {
  JsonObjectWriter w(j);
  w.field("id", c.id);
  w.optional("groupID", c.groupID);
  w.field("round", c.round);
  w.field("phase", c.phase);
  w.optional("favoriteID", c.favoriteID);
  w.field("queue", c.queue);
  w.field("decisions", c.decisions);
  w.field("archive", c.archive);
  w.field("participants", c.participants);
  w.field("contenders", c.contenders);
  w.field("eliminated", c.eliminated);
  w.field("arrivals", c.arrivals);
  w.field("roundSize", c.roundSize);
  w.field("startedAt", c.startedAt);
  w.field("updatedAt", c.updatedAt);
}

void from_json(const nlohmann::json& j, PhotoSelectionCursor& c) {
  JsonObjectReader r(j);
  c = PhotoSelectionCursor{};
  r.required("id", c.id);
  r.optional("groupID", c.groupID);
  r.required("round", c.round);
  r.required("phase", c.phase);
  r.optional("favoriteID", c.favoriteID);
  r.optional("queue", c.queue);
  r.optional("decisions", c.decisions);
  r.optional("archive", c.archive);
  r.optional("participants", c.participants);
  r.optional("contenders", c.contenders);
  r.optional("eliminated", c.eliminated);
  r.optional("arrivals", c.arrivals);
  // Cursors written before the round size was stored counted the queue.
  c.roundSize = static_cast<std::int64_t>(c.queue.size());
  r.optional("roundSize", c.roundSize);
  r.required("startedAt", c.startedAt);
  r.required("updatedAt", c.updatedAt);
}

}  // namespace kelmora
