// Shadowing texts, texture stem comparisons and the lines of the open model's
// texture list.

#include "game/texture_list_text.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

// A work copy shadowing anything notes that preview and game differ; loose over a POD says the POD
// wins in game; a POD over loose says loose is overridden; other pairs name the winner; no
// shadowed source gives an empty text.
TEST(DescribeShadowing, Table) {
  const std::string tree = "MODELS\\TREE.BIN";
  const struct {
    const char* source;
    std::optional<std::string> shadowed;
    const char* text;
  } cases[] = {
      {"work", "system\\game.pod",
       "MODELS\\TREE.BIN is in both work and system\\game.pod; in the preview the work copy "
       "wins; in game the system\\game.pod copy is used"},
      {"work", "loose",
       "MODELS\\TREE.BIN is in both work and loose; in the preview the work copy wins; in game "
       "the loose copy is used"},
      {"loose", "system\\game.pod",
       "showing loose MODELS\\TREE.BIN; in game the system\\game.pod copy wins"},
      {"system\\game.pod", "loose", "loose MODELS\\TREE.BIN is overridden by system\\game.pod"},
      {"located", "work", "MODELS\\TREE.BIN is in both located and work; located wins"},
      {"system\\a.pod", "system\\b.pod",
       "MODELS\\TREE.BIN is in both system\\a.pod and system\\b.pod; system\\a.pod wins"},
      {"work", std::nullopt, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fy::describeShadowing(tree, c.source, c.shadowed), c.text) << c.source;
}

// Each name's stem is its upper-cased text before the last dot, so WALL.FINAL matches
// Wall.final.PNG, WALL does not, and a name without a dot is its own stem.
TEST(TextureStems, ContainsAndSame) {
  const Names names{"rock.raw", "Wall.final.PNG", "plain"};
  EXPECT_TRUE(fy::containsTextureStem(names, "ROCK"));
  EXPECT_TRUE(fy::containsTextureStem(names, "WALL.FINAL"));
  EXPECT_TRUE(fy::containsTextureStem(names, "PLAIN"));
  EXPECT_FALSE(fy::containsTextureStem(names, "rock"));  // the key is taken as passed
  EXPECT_FALSE(fy::containsTextureStem(names, "WALL"));

  // sameTextureStem ignores case on both sides but needs the whole stem; an empty key or an empty
  // stem never matches.
  const struct {
    const char* key;
    const char* name;
    bool same;
  } cases[] = {
      {"rock", "ROCK.RAW", true}, {"ROCK", "rock.png", true}, {"ROCK", "ROCKS.RAW", false},
      {"", "ROCK.RAW", false},    {"ROCK", "", false},        {"", ".RAW", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fy::sameTextureStem(c.key, c.name), c.same) << c.key << " / " << c.name;
}

// A key counts as used when it matches a face texture's or a cycle frame's stem without case;
// otherwise the note names it upper-cased.
TEST(UnusedTextureNote, FaceTexturesAndCycleFramesCount) {
  fy::BinModel model;
  model.textureNames = {"ROCK.RAW"};
  model.cycleFrames = {"flag2.raw"};
  EXPECT_EQ(fy::unusedTextureNote(model, "rock"), "");
  EXPECT_EQ(fy::unusedTextureNote(model, "FLAG2"), "");
  EXPECT_EQ(fy::unusedTextureNote(model, "wall"), "this model doesn't use WALL");
}

// The open model's texture list over a shown list of file names.
struct ListFixture {
  Names list{"ROCK.PNG", "rock.raw", "WALL.TGA", "FLAG2.RAW"};
  // Maps each upper-case stem to the list indices of its files; ROCK has two, a PNG and a RAW.
  std::map<std::string, std::vector<int>> positions{
      {"ROCK", {0, 1}}, {"WALL", {2}}, {"FLAG2", {3}}};
  // Gives the file the game loads for a stem; only the list file of that name, matched without
  // case or folder, is marked in game, so rock.raw is and ROCK.PNG is not.
  std::map<std::string, std::string> gameFiles{{"ROCK", "ART\\ROCK.RAW"}, {"FLAG2", "FLAG2.RAW"}};
  fy::TextureListContext context{list, positions, gameFiles, {}, {}};
};

// Each call adds one entry per list file of the name's stem; a stem without files adds one
// upper-cased entry with index -1 marked missing, a cycle frame whose stem a face texture already
// added adds nothing, and an empty name adds nothing.
TEST(AppendTextureListEntries, ListFilesMissingStemsAndCycleFrames) {
  ListFixture f;
  fy::appendTextureListEntries(f.context, "rock.raw", false);
  fy::appendTextureListEntries(f.context, "WALL.RAW", false);
  fy::appendTextureListEntries(f.context, "GONE.RAW", false);
  fy::appendTextureListEntries(f.context, "ROCK.RAW", true);  // already listed as a face texture
  fy::appendTextureListEntries(f.context, "FLAG2.RAW", true);
  fy::appendTextureListEntries(f.context, "FLAG3.RAW", true);
  fy::appendTextureListEntries(f.context, "", false);
  const struct {
    const char* name;
    int index;
    bool inGame;
    bool cycleFrame;
    const char* text;
  } expected[] = {
      {"ROCK.PNG", 0, false, false, "ROCK.PNG"},
      {"rock.raw", 1, true, false, "rock.raw  <- in game"},
      {"WALL.TGA", 2, false, false, "WALL.TGA"},
      {"GONE", -1, false, false, "GONE (missing)"},
      {"FLAG2.RAW", 3, true, true, "FLAG2.RAW  <- in game  (cycle frame)"},
      {"FLAG3", -1, false, true, "FLAG3 (missing)  (cycle frame)"},
  };
  ASSERT_EQ(f.context.entries.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const fy::TextureListEntry& e = f.context.entries[i];
    EXPECT_EQ(e.name, expected[i].name) << i;
    EXPECT_EQ(e.index, expected[i].index) << i;
    EXPECT_EQ(e.inGame, expected[i].inGame) << i;
    EXPECT_EQ(e.cycleFrame, expected[i].cycleFrame) << i;
    EXPECT_EQ(e.text, expected[i].text) << i;
  }
}

// A count of zero adds no line; others add the count, a space and the label.
TEST(AppendCount, OnlyCountsAboveZero) {
  std::vector<std::string> lines;
  fy::appendCount(lines, 3, "shiny");
  fy::appendCount(lines, 0, "cutout");
  fy::appendCount(lines, 12, "lit");
  EXPECT_EQ(lines, (Names{"3 shiny", "12 lit"}));
}

}  // namespace
