// Guards the creation sheet's flow: a shooting started live without its guards (external library, then
// another live shooting), a live question asked before the attribute editor closed, a blank name that
// reaches the coordinator, a preset that vanished stopping the creation, and a path that loses the new
// shooting.
#include "Mac/Presets/ShootingCreateFlow.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelmora {
namespace {

using Situation = ShootingCreateFlow::Situation;
using Answer = ShootingCreateFlow::ExternalAnswer;

// A table row can list user actions as plain data; run() turns each one into the matching call on
// the flow.
enum class Step {
  create,
  attributesClosed,
  replaceYes,
  replaceNo,
  externalStart,
  externalLocal,
  externalCancel
};

// Stands in for the host the flow talks to. The plain fields set what it answers, and the vectors,
// counter and opened record what the flow asked of it. Tests keep it alive longer than the flows
// built on it and may change an answer between two flows.
struct Recorder final : ShootingCreateFlow::Host {
  std::vector<std::string> created;
  // Pairs of shooting and ending flag, in call order, so a duplicate or surplus activation shows
  // up as well as a wrong one.
  std::vector<std::pair<UUID, bool>> activations;
  // Holds the shootings that received a preset, not the presets themselves.
  std::vector<UUID> presetsApplied;
  int localSwitches = 0;
  std::optional<UUID> opened;
  std::optional<UUID> liveID;
  KelmoraLibraryVolumeKind kind = KelmoraLibraryVolumeKind::local;
  bool refuseCreation = false;
  bool presentable = true;
  std::optional<ShootingPreset> storedPreset;
  // Chosen before any creation, so a test can make the coming shooting the live one in advance.
  // Creations through one Recorder all return this same identifier.
  UUID madeID = UUID::random();

  std::optional<LiveShootingSession> createDormant(std::string_view name, Date) override {
    // A refusal returns before recording, so created counts successful creations only.
    if (refuseCreation) return std::nullopt;
    created.emplace_back(name);
    LiveShootingSession s;
    s.sessionID = madeID;
    s.name = std::string(name);
    return s;
  }
  std::optional<ShootingPreset> preset(const UUID& id) override {
    // Only the stored identifier is found; any other one behaves like a preset deleted after it
    // was chosen.
    if (storedPreset && storedPreset->presetID == id) return storedPreset;
    return std::nullopt;
  }
  bool applyPreset(const UUID& id, const ShootingPreset&) override {
    presetsApplied.push_back(id);
    return true;
  }
  std::optional<LiveShootingSession> session(const UUID&) override { return std::nullopt; }
  // Showing and marking are separate calls: with presentable false, opened must stay empty.
  bool presentOpened(const LiveShootingSession&) override { return presentable; }
  void markOpened(const UUID& id) override { opened = id; }
  std::optional<UUID> liveSessionID() override { return liveID; }
  KelmoraLibraryVolumeKind libraryKind() override { return kind; }
  void activate(const UUID& id, bool ending) override { activations.emplace_back(id, ending); }
  void useLocalLibrary() override { ++localSwitches; }
};

void run(ShootingCreateFlow& flow, Step step) {
  switch (step) {
    case Step::create:
      flow.create();
      break;
    case Step::attributesClosed:
      flow.finishAfterAttributes();
      break;
    case Step::replaceYes:
      flow.answerReplace(true);
      break;
    case Step::replaceNo:
      flow.answerReplace(false);
      break;
    case Step::externalStart:
      flow.answerExternal(Answer::startAnyway);
      break;
    case Step::externalLocal:
      flow.answerExternal(Answer::useLocalLibrary);
      break;
    case Step::externalCancel:
      flow.answerExternal(Answer::cancel);
      break;
  }
}

TEST(ShootingCreateFlow, EveryPathOfTheSheet) {
  // same means the shooting about to be created is already the live one, which calls for no
  // replace question.
  enum class Live { none, other, same };
  // The expected activate() calls: no call, one with ending false, or one with ending true.
  enum class Activation { none, plain, endingCurrent };
  // One walk through the sheet. The defaults describe a valid name on a local library with nothing
  // live, so a row names only what differs. Designated initializers must follow the order of these
  // fields, and steps and situations must have equal length.
  struct Case {
    const char* what;
    std::string name = "Wedding";
    bool editAttributes = false;
    bool startLive = false;
    bool allowsLiveStart = true;
    KelmoraLibraryVolumeKind kind = KelmoraLibraryVolumeKind::local;
    Live live = Live::none;
    std::vector<Step> steps;
    std::vector<Situation> situations;  // after each step
    Activation activation = Activation::none;
    int created = 1;
  };
  using K = KelmoraLibraryVolumeKind;
  // In "attributes first, then live" the first replaceYes arrives while the editor is open and
  // must change nothing: the situation stays attributeEditor. Closing the editor raises the
  // replace question, and the second replaceYes closes the sheet. The single expected activation
  // proves the early answer was not acted on.
  const Case cases[] = {
      {.what = "no further choice closes", .steps = {Step::create}, .situations = {Situation::closed}},
      {.what = "a blank name creates nothing",
       .name = " \n ",
       .steps = {Step::create},
       .situations = {Situation::form},
       .created = 0},
      {.what = "live with nothing live",
       .startLive = true,
       .steps = {Step::create},
       .situations = {Situation::closed},
       .activation = Activation::plain},
      {.what = "live, this one already live",
       .startLive = true,
       .live = Live::same,
       .steps = {Step::create},
       .situations = {Situation::closed},
       .activation = Activation::plain},
      {.what = "another live: replace",
       .startLive = true,
       .live = Live::other,
       .steps = {Step::create, Step::replaceYes},
       .situations = {Situation::replaceConfirmation, Situation::closed},
       .activation = Activation::endingCurrent},
      {.what = "another live: cancel keeps it dormant",
       .startLive = true,
       .live = Live::other,
       .steps = {Step::create, Step::replaceNo},
       .situations = {Situation::replaceConfirmation, Situation::closed}},
      {.what = "external library first, then replace",
       .startLive = true,
       .kind = K::external,
       .live = Live::other,
       .steps = {Step::create, Step::externalStart, Step::replaceYes},
       .situations = {Situation::externalConfirmation, Situation::replaceConfirmation, Situation::closed},
       .activation = Activation::endingCurrent},
      {.what = "network library, start anyway",
       .startLive = true,
       .kind = K::network,
       .steps = {Step::create, Step::externalStart},
       .situations = {Situation::externalConfirmation, Situation::closed},
       .activation = Activation::plain},
      {.what = "external library: use the local one, the sheet stays",
       .startLive = true,
       .kind = K::external,
       .steps = {Step::create, Step::externalLocal},
       .situations = {Situation::externalConfirmation, Situation::form}},
      {.what = "external library: cancel",
       .startLive = true,
       .kind = K::external,
       .steps = {Step::create, Step::externalCancel},
       .situations = {Situation::externalConfirmation, Situation::closed}},
      {.what = "unknown volume needs no question",
       .startLive = true,
       .kind = K::unknown,
       .steps = {Step::create},
       .situations = {Situation::closed},
       .activation = Activation::plain},
      {.what = "attributes first, then live",
       .editAttributes = true,
       .startLive = true,
       .live = Live::other,
       .steps = {Step::create, Step::replaceYes, Step::attributesClosed, Step::replaceYes},
       .situations = {Situation::attributeEditor, Situation::attributeEditor, Situation::replaceConfirmation,
                      Situation::closed},
       .activation = Activation::endingCurrent},
      {.what = "attributes only",
       .editAttributes = true,
       .steps = {Step::create, Step::attributesClosed},
       .situations = {Situation::attributeEditor, Situation::closed}},
      {.what = "no live start offered",
       .startLive = true,
       .allowsLiveStart = false,
       .steps = {Step::create},
       .situations = {Situation::closed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder r;
    r.kind = c.kind;
    if (c.live == Live::other) r.liveID = UUID::random();
    // Matches what createDormant will return, so the flow finds its own new shooting live.
    if (c.live == Live::same) r.liveID = r.madeID;
    ShootingCreateFlow flow(r, c.name, Date::fromSecondsSince1970(1'700'000'000), c.allowsLiveStart);
    // The fallback must not replace the row's name. With " \n " it would otherwise turn the
    // blank-name row into a successful creation.
    flow.appear("fallback");
    flow.editAttributes = c.editAttributes;
    flow.startLive = c.startLive;
    // The loop below indexes situations by step, so unequal lengths stop the test here.
    ASSERT_EQ(c.steps.size(), c.situations.size());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      run(flow, c.steps[i]);
      EXPECT_EQ(flow.situation(), c.situations[i]) << "after step " << i;
    }
    EXPECT_EQ(static_cast<int>(r.created.size()), c.created);
    if (c.created == 1) {
      EXPECT_EQ(r.created[0], "Wedding");
      // Holds for cancelled live starts too: declining the question gives up going live, not the
      // shooting.
      EXPECT_EQ(r.opened, r.madeID) << "every path opens the new shooting";
    }
    switch (c.activation) {
      case Activation::none:
        EXPECT_TRUE(r.activations.empty());
        break;
      case Activation::plain:
        // Comparing the whole list also rejects a second activation.
        EXPECT_EQ(r.activations, (std::vector<std::pair<UUID, bool>>{{r.madeID, false}}));
        break;
      case Activation::endingCurrent:
        EXPECT_EQ(r.activations, (std::vector<std::pair<UUID, bool>>{{r.madeID, true}}));
        break;
    }
    // Only the row ending in externalLocal may switch libraries, and exactly once; back() needs
    // each row to have at least one step.
    EXPECT_EQ(r.localSwitches, c.steps.back() == Step::externalLocal ? 1 : 0);
  }
}

// The flows below share one Recorder, so its records add up from block to block and the order of
// the blocks matters.
TEST(ShootingCreateFlow, AppearanceAndPresets) {
  Recorder r;
  ShootingCreateFlow flow(r, "   ", Date::fromSecondsSince1970(1000), true);
  flow.appear("fallback");
  EXPECT_EQ(flow.name, "   ") << "a default of blanks stays in the field";
  EXPECT_FALSE(flow.canCreate());
  flow.name = "Typed";
  flow.date = Date::fromSecondsSince1970(5);
  flow.appear("fallback");
  EXPECT_EQ(flow.name, "Typed") << "a typed name survives the next appearance";
  EXPECT_EQ(flow.date, Date::fromSecondsSince1970(1000)) << "the date is always the default";

  // Unlike the three blanks above, a truly empty default gives way to the fallback.
  ShootingCreateFlow empty(r, "", Date::fromSecondsSince1970(1000), true);
  empty.appear("fallback");
  EXPECT_EQ(empty.name, "fallback");

  // A chosen preset is applied; one deleted meanwhile is skipped and the shooting is made anyway.
  ShootingPreset preset;
  preset.presetID = UUID::random();
  r.storedPreset = preset;
  ShootingCreateFlow withPreset(r, "A", Date::fromSecondsSince1970(1000), true);
  withPreset.selectedPresetID = preset.presetID;
  withPreset.appear("fallback");
  withPreset.create();
  EXPECT_EQ(r.presetsApplied, std::vector<UUID>{r.madeID});
  ShootingCreateFlow vanished(r, "B", Date::fromSecondsSince1970(1000), true);
  vanished.selectedPresetID = UUID::random();
  vanished.appear("fallback");
  vanished.create();
  // Still the one entry from "A": the random identifier matches no stored preset, yet "B" is
  // created, which makes two creations.
  EXPECT_EQ(r.presetsApplied.size(), 1u);
  EXPECT_EQ(r.created.size(), 2u);

  // A refused creation keeps the form; a shooting that cannot be shown is not marked opened.
  r.refuseCreation = true;
  ShootingCreateFlow refused(r, "C", Date::fromSecondsSince1970(1000), true);
  refused.appear("fallback");
  refused.create();
  EXPECT_EQ(refused.situation(), Situation::form);
  r.refuseCreation = false;
  r.presentable = false;
  // Creating "A" and "B" left madeID here; without the reset the check below would see that old
  // value.
  r.opened.reset();
  ShootingCreateFlow hidden(r, "D", Date::fromSecondsSince1970(1000), true);
  hidden.appear("fallback");
  hidden.create();
  EXPECT_FALSE(r.opened);
  // Failing to show the shooting does not hold the sheet open, unlike a refused creation.
  EXPECT_EQ(hidden.situation(), Situation::closed);
}

// The moment is 14 November 2023, 22:13:20 UTC. Local time anywhere falls on the 14th or 15th, so
// month and year hold in every time zone, while the day and hour would not.
TEST(ShootingCreateFlow, TheFallbackNameIsTheMediumDateAndShortTime) {
  const std::string name =
      ShootingCreateFlow::defaultSessionName(Date::fromSecondsSince1970(1'700'000'000), "en_US");
  EXPECT_NE(name.find("2023"), std::string::npos) << name;
  EXPECT_NE(name.find("Nov"), std::string::npos) << name;
}

}  // namespace
}  // namespace kelmora
