#include "Shared/Selection/PhotoSelectionDecision.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

void to_json(nlohmann::json& j, const PhotoSelectionDecision& d) {
  JsonObjectWriter w(j);
  w.field("id", d.id);
  w.field("round", d.round);
  w.field("favoriteID", d.favoriteID);
  w.field("challengerID", d.challengerID);
  w.field("kind", d.kind);
  w.field("date", d.date);
  w.field("favoriteBefore", d.favoriteBefore);
  w.field("challengerBefore", d.challengerBefore);
  w.field("favoriteIDBefore", d.favoriteIDBefore);
  // Every reader of the file requires "queueBefore". The compact form writes the one photo of it that
  // it knows, the challenger at its head, and says that it is compact; it has no lists to write.
  if (d.isCompact()) {
    w.field("compact", true);
    w.field("queueBefore", std::vector<std::string>{d.challengerID});
  } else {
    w.field("queueBefore", d.queueBefore);
    w.field("contendersBefore", d.contendersBefore);
    w.field("eliminatedBefore", d.eliminatedBefore);
  }
  w.field("phaseBefore", d.phaseBefore);
  w.field("roundSizeBefore", d.roundSizeBefore);
  w.optional("selectionsBefore", d.selectionsBefore);
  w.optional("favoriteIndexBefore", d.favoriteIndexBefore);
}

void from_json(const nlohmann::json& j, PhotoSelectionDecision& d) {
  JsonObjectReader r(j);
  d = PhotoSelectionDecision{};
  r.required("id", d.id);
  r.required("round", d.round);
  r.required("favoriteID", d.favoriteID);
  r.required("challengerID", d.challengerID);
  r.required("kind", d.kind);
  r.required("date", d.date);
  r.required("favoriteBefore", d.favoriteBefore);
  r.required("challengerBefore", d.challengerBefore);
  r.required("favoriteIDBefore", d.favoriteIDBefore);
  r.optional("queueBefore", d.queueBefore);
  r.required("phaseBefore", d.phaseBefore);
  r.required("roundSizeBefore", d.roundSizeBefore);
  r.optional("contendersBefore", d.contendersBefore);
  r.optional("eliminatedBefore", d.eliminatedBefore);
  r.optional("selectionsBefore", d.selectionsBefore);
  r.optional("favoriteIndexBefore", d.favoriteIndexBefore);
  // Compact: marked so, or without a queue (as earlier builds wrote it). Its undo reads neither list,
  // so none is kept.
  bool marked = false;
  r.optional("compact", marked);
  if (marked || d.queueBefore.empty()) {
    d.queueBefore.clear();
    d.contendersBefore.clear();
    d.eliminatedBefore.clear();
  }
}

}  // namespace kelmora
