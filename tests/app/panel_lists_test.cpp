// The rows of the game panel's and textures panel's lists: search texts,
// filters, row texts, and the open model's texture lines.

#include "app/panels/panel_lists.h"

#include <gtest/gtest.h>

#include "app/app.h"

namespace {

using fyapp::ListRow;

// Collects the labels in row order, so one EXPECT_EQ compares a whole list, order included.
std::vector<std::string> labelsOf(const std::vector<ListRow>& rows) {
  std::vector<std::string> labels;
  for (const ListRow& row : rows) labels.push_back(row.label);
  return labels;
}

// Collects each row's index, which is the position of its source name in the input list: with the
// filter "tree", TREE.BIN and TREELINE.BIN give {0, 3}.
std::vector<int> indexesOf(const std::vector<ListRow>& rows) {
  std::vector<int> indexes;
  for (const ListRow& row : rows) indexes.push_back(row.index);
  return indexes;
}

// The search text matches anywhere in a name, whatever its case: "eLiNe" finds only TREELINE.BIN,
// "bin" finds all four, the empty filter keeps every row and "x" keeps none.
TEST(PanelLists, SearchTextsMatchWithoutRegardToCase) {
  const std::vector<std::string> models = {"TREE.BIN", "Rock1.bin", "BARN.BIN", "TREELINE.BIN"};
  struct Case {
    const char* filter;
    std::vector<int> indexes;
  };
  for (const Case& c : std::vector<Case>{{"", {0, 1, 2, 3}},
                                         {"tree", {0, 3}},
                                         {"ROCK", {1}},
                                         {"eLiNe", {3}},
                                         {"bin", {0, 1, 2, 3}},
                                         {"x", {}}}) {
    // Both list builders get the same cases; modelRows gets an empty work set, so no label carries
    // a mark here.
    EXPECT_EQ(indexesOf(fyapp::modelRows(models, c.filter, {})), c.indexes) << c.filter;
    EXPECT_EQ(indexesOf(fyapp::textureRows(models, c.filter)), c.indexes) << c.filter;
  }
}

TEST(PanelLists, WorkFolderCopiesAreMarked) {
  // Only BARN.BIN is in the work set, so only its label gains two spaces and "[work]", and the
  // order of the rows is unchanged.
  const std::vector<ListRow> rows = fyapp::modelRows({"TREE.BIN", "BARN.BIN"}, "", {"BARN.BIN"});
  EXPECT_EQ(labelsOf(rows), (std::vector<std::string>{"TREE.BIN", "BARN.BIN  [work]"}));
  // The mark is not part of what the search text sees.
  EXPECT_TRUE(fyapp::modelRows({"BARN.BIN"}, "[work]", {"BARN.BIN"}).empty());
}

TEST(PanelLists, NamesWithFormatAndIdCharactersAreShownAsTheyAre) {
  // Names holding '#', '%' and bytes beyond ASCII must come back as labels unchanged; "##" matches
  // A##B.PNG and x###y.tga, and "%" matches only 100%.png.
  const std::vector<std::string> names = {"A##B.PNG", "100%.png", "x###y.tga", "\xff\xfe.png"};
  EXPECT_EQ(labelsOf(fyapp::textureRows(names, "")), names);
  EXPECT_EQ(indexesOf(fyapp::textureRows(names, "##")), (std::vector<int>{0, 2}));
  EXPECT_EQ(indexesOf(fyapp::textureRows(names, "%")), (std::vector<int>{1}));
}

TEST(PanelLists, TruckRowsPassTheSearchTheFilterAndTheWorkMark) {
  // The expected labels show each entry's third field, with "  [work]" added for BRAVO.TRK, the
  // one truck in the work set.
  const std::vector<fy::TruckListEntry> trucks = {
      {"ALPHA.TRK", "Alpha", "Alpha  (ALPHA.TRK)"},
      {"BRAVO.TRK", "Bravo", "Bravo  (BRAVO.TRK)"},
      {"CHARLIE.TRK", "", "CHARLIE.TRK (unreadable: bad file)"}};
  const std::set<std::string> work = {"BRAVO.TRK"};
  EXPECT_EQ(labelsOf(fyapp::truckRows(trucks, nullptr, "", work)),
            (std::vector<std::string>{"Alpha  (ALPHA.TRK)", "Bravo  (BRAVO.TRK)  [work]",
                                      "CHARLIE.TRK (unreadable: bad file)"}));
  // "UNREAD" occurs only in CHARLIE.TRK's label, so the search covers that text and matches it
  // whatever its case.
  EXPECT_EQ(indexesOf(fyapp::truckRows(trucks, nullptr, "UNREAD", work)), (std::vector<int>{2}));

  // A non-null list keeps only the trucks it names; the rows still follow the truck list's order,
  // {1, 2}, not this list's order.
  const std::vector<std::string> using_ = {"CHARLIE.TRK", "BRAVO.TRK"};
  EXPECT_EQ(indexesOf(fyapp::truckRows(trucks, &using_, "", work)), (std::vector<int>{1, 2}));
  EXPECT_EQ(indexesOf(fyapp::truckRows(trucks, &using_, "bravo", work)), (std::vector<int>{1}));
  const std::vector<std::string> none;
  // An empty list differs from a null pointer: it keeps no truck at all.
  EXPECT_TRUE(fyapp::truckRows(trucks, &none, "", work).empty());
}

TEST(PanelLists, LoadingMessageNamesTheFile) {
  EXPECT_EQ(fyapp::loadingMessage("TREE.BIN"), "Loading TREE.BIN...");
}

// Builds a model whose only set fields are its face texture names and its cycle frames.
fy::BinModel modelUsing(std::vector<std::string> faces, std::vector<std::string> cycle = {}) {
  fy::BinModel model;
  model.textureNames = std::move(faces);
  model.cycleFrames = std::move(cycle);
  return model;
}

TEST(ModelTextureEntries, MissingTexturesCannotBePicked) {
  const std::vector<std::string> list = {"ROCK.RAW"};
  // rock.raw finds ROCK.RAW although the case differs, and the entry takes the list's spelling and
  // index 0; GONE.RAW has no copy in the list, so it shows its stem with " (missing)" and index
  // -1.
  const auto entries =
      fyapp::listModelTextureEntries(list, modelUsing({"rock.raw", "GONE.RAW"}), {});
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "ROCK.RAW");
  EXPECT_EQ(entries[0].index, 0);
  EXPECT_EQ(entries[1].text, "GONE (missing)");
  EXPECT_EQ(entries[1].index, -1);

  // The search still finds the missing entry, and its row keeps index -1.
  const std::vector<ListRow> rows = fyapp::textureEntryRows(entries, "gone");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].index, -1);
  EXPECT_EQ(rows[0].label, "GONE (missing)");
}

TEST(ModelTextureEntries, BothCopiesOfAStemAreListedAndTheLoadedOneMarked) {
  const std::vector<std::string> list = {"BARK.PNG", "BARK.RAW", "LEAF.TGA"};
  // The third argument maps a stem to the file the game uses; its ART\\BARK.RAW marks BARK.RAW,
  // not BARK.PNG, with "  <- in game", and LEAF.TGA, named only as a cycle frame, is marked "
  // (cycle frame)".
  const auto entries = fyapp::listModelTextureEntries(list, modelUsing({"BARK.RAW"}, {"LEAF.TGA"}),
                                                      {{"BARK", "ART\\BARK.RAW"}});
  std::vector<std::string> texts;
  for (const auto& entry : entries) texts.push_back(entry.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"BARK.PNG", "BARK.RAW  <- in game",
                                             "LEAF.TGA  (cycle frame)"}));
  EXPECT_EQ(entries[1].index, 1);
  EXPECT_EQ(entries[2].index, 2);
}

TEST(ModelTextureEntries, GeneratedMapsInTheListAreNotOffered) {
  const std::vector<std::string> list = {"ROCK_N.PNG", "ROCK.RAW"};
  // ROCK_N.PNG is in both the list and the model, yet it is shown as missing, while the face named
  // ROCK, which has no extension, finds ROCK.RAW.
  const auto entries = fyapp::listModelTextureEntries(list, modelUsing({"ROCK_N.PNG", "ROCK"}), {});
  std::vector<std::string> texts;
  for (const auto& entry : entries) texts.push_back(entry.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"ROCK_N (missing)", "ROCK.RAW"}));
}

TextureSlot slotOf(const std::string& name, const std::string& displayName) {
  TextureSlot slot;
  slot.name = name;
  slot.texture.displayName = displayName;
  return slot;
}

TEST(ModelTextureEntries, GameFilesComeFromTheSlotsThenTheCycleFrames) {
  // Keys are the upper-cased stems of the slot names, so rock.raw gives ROCK and Bark gives BARK.
  // ROCK is also in the second map, and the expected value is that map's ART\\ROCK.PNG, so its
  // entries override the slots'.
  const auto model =
      fyapp::modelGameFiles({slotOf("rock.raw", "ART\\ROCK.RAW"), slotOf("Bark", "ART\\BARK.PNG")},
                            {{"ROCK", "ART\\ROCK.PNG"}, {"LEAF", "ART\\LEAF.TGA"}});
  EXPECT_EQ(model,
            (std::map<std::string, std::string>{
                {"ROCK", "ART\\ROCK.PNG"}, {"BARK", "ART\\BARK.PNG"}, {"LEAF", "ART\\LEAF.TGA"}}));

  const std::map<std::string, TextureSlot> slots = {
      {"TIRE.RAW", slotOf("TIRE.RAW", "ART\\TIRE.RAW")}};
  // The empty TextureSlot and the empty map add nothing; the map's slot and the single slot each
  // give one stem.
  EXPECT_EQ(
      fyapp::truckGameFiles(slots, slotOf("shock2.raw", "ART\\SHOCK2.RAW"), TextureSlot{}, {}),
      (std::map<std::string, std::string>{{"TIRE", "ART\\TIRE.RAW"},
                                          {"SHOCK2", "ART\\SHOCK2.RAW"}}));
}

}  // namespace
