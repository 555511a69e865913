// Keyframe models followed to frame 0, and the texture-name walk.

#include <gtest/gtest.h>

#include <map>

#include "game/bin_model.h"
#include "tests/game/bin_test_support.h"

namespace {

using bintest::BinWriter;
using bintest::errorOf;
using bintest::load;
using bintest::loadError;
using bintest::model;

// A lookup over a few named files.
struct Library {
  std::map<std::string, std::vector<std::uint8_t>> files;
  fy::FrameLookup lookup() const {
    // The lambda captures this, so the Library must outlive every lookup it hands out; each hit
    // returns its own copy of the bytes.
    return [this](std::string_view name) -> std::optional<std::vector<std::uint8_t>> {
      const auto found = files.find(std::string(name));
      if (found == files.end()) return std::nullopt;
      return found->second;
    };
  }
};

BinWriter triangleWith(const std::string& texture) {
  return model()
      .vertices(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})
      .texture(texture)
      .texturedFacet(14, {0, 1, 2})
      .end();
}

std::vector<std::string> namesOf(const BinWriter& w, const fy::FrameLookup& lookup = {}) {
  return fy::binTextureNames(w.bytes(), lookup);
}

TEST(BinKeyframes, FrameZeroIsLoadedWhole) {
  Library lib;
  lib.files["FRAME0"] = triangleWith("FLAG1").bytes();
  // Opcodes 32 and 65 both name frame 0, and both the load and the name walk follow it into
  // FRAME0.
  for (std::int32_t opcode : {32, 65}) {
    const fy::BinModel m = load(BinWriter().keyframe(opcode, "FRAME0"), lib.lookup());
    ASSERT_EQ(m.faces.size(), 1u) << opcode;
    EXPECT_EQ(m.textureNames, std::vector<std::string>{"FLAG1"});
    EXPECT_TRUE(m.simple);
    EXPECT_EQ(namesOf(BinWriter().keyframe(opcode, "FRAME0"), lib.lookup()),
              std::vector<std::string>{"FLAG1"});
  }
  // The long header holds names of up to 64 characters, the short one 16.
  lib.files[std::string(64, 'L')] = triangleWith("LONG").bytes();
  // Written with 70 characters, the name reaches the lookup as its first 64.
  EXPECT_EQ(load(BinWriter().keyframe(65, std::string(70, 'L')), lib.lookup()).textureNames,
            std::vector<std::string>{"LONG"});
  lib.files[std::string(16, 'S')] = triangleWith("SHORT").bytes();
  // Likewise the short header passes on only 16 of 17 characters.
  EXPECT_EQ(load(BinWriter().keyframe(32, std::string(17, 'S')), lib.lookup()).textureNames,
            std::vector<std::string>{"SHORT"});
}

TEST(BinKeyframes, HeaderErrors) {
  Library lib;
  // The frame file holds a lone opcode-2 record of four 4-byte words, 16 bytes, where 48 are
  // needed; it begins at offset 8, after the model() header.
  lib.files["BROKEN"] = model().words({2, 0, 3, 0}).bytes();
  BinWriter shortHeader;
  // Three 4-byte words are the 12 bytes that remain against the 344 an opcode-32 header needs.
  shortHeader.words({32, 0, 0});
  struct Case {
    const char* what;
    BinWriter file;
    std::string error;
  };
  const Case cases[] = {
      {"no name", BinWriter().keyframe(32, ""),
       "bin model: keyframe model's frame 0 has no name at offset 24"},
      {"not found", BinWriter().keyframe(32, "GONE"),
       "bin model: keyframe model's frame 0 \"GONE\" was not found at offset 24"},
      {"short header", shortHeader,
       "bin model: truncated record (opcode 32 needs 344 bytes, 12 remain) at offset 0"},
  };
  for (const Case& c : cases) {
    // Header errors read the same from the load and from the name walk.
    EXPECT_EQ(loadError(c.file, lib.lookup()), c.error) << c.what;
    EXPECT_EQ(errorOf([&] { namesOf(c.file, lib.lookup()); }), c.error) << c.what;
  }
  // Errors inside the frame model name it in the load, not in the name walk.
  const BinWriter broken = BinWriter().keyframe(32, "BROKEN");
  const std::string inner =
      "bin model: truncated record (opcode 2 needs 48 bytes, 16 remain) at offset 8";
  // Only the load puts the frame's name in front of an inner error.
  EXPECT_EQ(loadError(broken, lib.lookup()), "frame model BROKEN: " + inner);
  EXPECT_EQ(errorOf([&] { namesOf(broken, lib.lookup()); }), inner);
  // Without a lookup every frame is missing.
  EXPECT_EQ(loadError(BinWriter().keyframe(65, "FRAME0")),
            "bin model: keyframe model's frame 0 \"FRAME0\" was not found at offset 24");
}

TEST(BinKeyframes, LookupErrorsPassThrough) {
  const fy::FrameLookup failing = [](std::string_view) -> std::optional<std::vector<std::uint8_t>> {
    throw std::runtime_error("POD x: entry vanished: MODELS\\A");
  };
  // A throwing lookup's message comes back unchanged, with no frame-model prefix.
  EXPECT_EQ(loadError(BinWriter().keyframe(32, "A"), failing), "POD x: entry vanished: MODELS\\A");
}

TEST(BinKeyframes, EmptyFrameFileIsFoundButUnreadable) {
  const fy::FrameLookup empty = [](std::string_view) {
    return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{});
  };
  // An empty vector is a found file, so the failure is the inner 4-byte read, prefixed with the
  // frame's name, not a not-found error.
  EXPECT_EQ(loadError(BinWriter().keyframe(32, "EMPTY"), empty),
            "frame model EMPTY: bin model: truncated: needs 4 bytes at offset 0");
}

TEST(BinKeyframes, ChainsStopAtTheFifthLevel) {
  Library lib;
  // K1 through K4 are keyframe models and K5 a plain one, so the top model plus K2..K4 makes four
  // levels, and starting at K1 makes five, failing while K4 is read.
  lib.files["K1"] = BinWriter().keyframe(32, "K2").bytes();
  lib.files["K2"] = BinWriter().keyframe(65, "K3").bytes();
  lib.files["K3"] = BinWriter().keyframe(32, "K4").bytes();
  lib.files["K4"] = BinWriter().keyframe(32, "K5").bytes();
  lib.files["K5"] = triangleWith("END").bytes();
  // Four keyframe levels above a plain model load.
  EXPECT_EQ(load(BinWriter().keyframe(32, "K2"), lib.lookup()).textureNames,
            std::vector<std::string>{"END"});
  // Five do not.
  EXPECT_EQ(loadError(BinWriter().keyframe(32, "K1"), lib.lookup()),
            "frame model K1: frame model K2: frame model K3: frame model K4: "
            "bin model: keyframe models nested too deeply at offset 0");
  // The name walk stops at the same depth but reports the bare error, without the chain of frame
  // names.
  EXPECT_EQ(errorOf([&] { namesOf(BinWriter().keyframe(32, "K1"), lib.lookup()); }),
            "bin model: keyframe models nested too deeply at offset 0");
  // A keyframe model naming itself ends the same way.
  lib.files["SELF"] = BinWriter().keyframe(32, "SELF").bytes();
  // SELF keeps naming itself until the same depth limit stops it.
  EXPECT_NE(loadError(BinWriter().keyframe(32, "SELF"), lib.lookup())
                .find("keyframe models nested too deeply"),
            std::string::npos);
}

TEST(BinTextureNames, OrderAndDuplicates) {
  const BinWriter w = model()
                          .texture("ROCK")
                          .texture("rock")
                          .texture("")
                          .longTexture("GRASS.PNG")
                          .texture("ROCK")
                          .textureList({"WATER1", "", "WATER2", "ROCK"})
                          .end();
  // Names keep first-seen order; the repeated ROCK and the empty names are dropped, while rock
  // stays since case counts, and long names and list entries join in turn.
  EXPECT_EQ(namesOf(w),
            (std::vector<std::string>{"ROCK", "rock", "GRASS.PNG", "WATER1", "WATER2"}));
}

TEST(BinTextureNames, CalledStretchesComeAfterTheMainRunLatestFirst) {
  BinWriter w = model();
  const std::int64_t callA = w.at();
  w.call(0);
  const std::int64_t callB = w.at();
  w.translateCall(0, {1, 0, 0});
  w.texture("MAIN").end();
  const std::int64_t partA = w.at();
  w.texture("A").end();
  const std::int64_t partB = w.at();
  w.texture("B").end();
  // Each call record is pointed at its own stretch after the stretches are written.
  w.retarget(callA, partA).retarget(callB, partB);
  // The name walk reads the main run through to its end, then the called stretches, the latest
  // call first.
  EXPECT_EQ(namesOf(w), (std::vector<std::string>{"MAIN", "B", "A"}));
  // The full load meets them in walk order.
  EXPECT_EQ(load(w).textureNames, (std::vector<std::string>{"A", "B", "MAIN"}));
}

TEST(BinTextureNames, SharedSubModelsAreWalkedOnceByTheNameWalk) {
  BinWriter w = model();
  std::vector<std::int64_t> calls;
  // Three call records all point at one part that holds a triangle and a texture.
  for (int i = 0; i < 3; ++i) {
    calls.push_back(w.at());
    w.call(0);
  }
  w.end();
  const std::int64_t part = w.at();
  w.vertices(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).texture("TREE").texturedFacet(14, {0, 1, 2});
  w.end();
  for (std::int64_t c : calls) w.retarget(c, part);
  const fy::BinModel m = load(w);
  // The load copies the part once per call, 3 × 3 positions and 3 faces, while the name walk reads
  // it once.
  EXPECT_EQ(m.positions.size(), 9u);
  EXPECT_EQ(m.faces.size(), 3u);
  EXPECT_EQ(namesOf(w), std::vector<std::string>{"TREE"});
}

TEST(BinTextureNames, JumpCyclesEndTheRun) {
  BinWriter w = model();
  const std::int64_t loop = w.at();
  w.texture("SPIN").jump(loop);
  EXPECT_EQ(namesOf(w), std::vector<std::string>{"SPIN"});
  // The name walk stops when the jump returns to a record it has read; the load reports a loop.
  EXPECT_EQ(loadError(w), "bin model: call/jump loop at offset " + std::to_string(loop + 24));

  // Calls that call each other end too, once every stretch was visited.
  BinWriter pair = model();
  const std::int64_t first = pair.at();
  pair.call(0).texture("ONE").end();
  const std::int64_t second = pair.at();
  pair.call(0).texture("TWO").end();
  // Each call is aimed at the other's record, so the two stretches call each other: the name walk
  // reads each once, while the load recurses until its call depth is exceeded.
  pair.retarget(first, second).retarget(second, first);
  EXPECT_EQ(namesOf(pair), (std::vector<std::string>{"ONE", "TWO"}));
  EXPECT_EQ(loadError(pair),
            "bin model: sub-calls nested too deeply at offset " + std::to_string(second));
}

TEST(BinTextureNames, OverlappingStretchesAreCappedInNames) {
  // Calls into every record of one long run of texture lists: each stretch
  // is new, so the walk offers the same names again and again.
  const int lists = 1500;
  BinWriter w = model();
  std::vector<std::int64_t> calls;
  for (int i = 0; i < lists; ++i) {
    calls.push_back(w.at());
    w.call(0);
  }
  w.end();
  // Call i is aimed at list i, so stretch i runs from list i to the end and offers 4 × (1500 - i)
  // names, about 4.5 million in total.
  for (int i = 0; i < lists; ++i) {
    w.retarget(calls[static_cast<std::size_t>(i)], w.at());
    w.textureList({"A", "B", "C", "D"});
  }
  w.end();
  const std::string error = errorOf([&] { namesOf(w); });
  // The walk fails with a model-too-large error rather than returning names.
  EXPECT_EQ(error.rfind("bin model: model too large at offset ", 0), 0u) << error;
}

TEST(BinTextureNames, FramingErrorsMatchTheLoad) {
  const BinWriter bad = model().texture("OK").words({19});
  // A record the walk cannot frame fails it with the load's message.
  EXPECT_EQ(errorOf([&] { namesOf(bad); }), "bin model: unknown opcode 19 at offset 32");
  // A file whose first record is not opcode 20 is refused from the start.
  EXPECT_EQ(errorOf([&] { namesOf(BinWriter().facet(7, {})); }),
            "bin model: bad model: first opcode is 7, expected 20 at offset 0");
  EXPECT_EQ(errorOf([&] {
              // The record at offset 8 with operand 100 aims at 108, 100 past its own offset,
              // beyond the file's end.
              namesOf(model().words({18, 100}));
            }),
            "bin model: call/jump target 108 is outside the file at offset 8");
}

}  // namespace
