// Texture-list sources, folder listings, loose model and truck sets, and the
// game folder and POD of a model.

#include "game/texture_list.h"

#include <gtest/gtest.h>

#include "tests/game/game_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fytest::TempTree;
using Names = std::vector<std::string>;

// Source 0 gives the game art folder as passed; 1 gives the work folder's art sub folder, found
// without case, or an empty path when it is a file, missing or the work path is empty; 2 gives the
// textures folder; other numbers give an empty path.
TEST(TextureSourceFolder, EachSourceNamesItsFolder) {
  TempTree tree;
  const fs::path gameArt = tree.makeFolder("Game/Art");
  const fs::path workArt = tree.makeFolder("Work/art");
  tree.write("Bare/ART", std::string_view("a file, not a folder"));
  const fs::path textures = tree.makeFolder("Textures");
  const struct {
    int source;
    fs::path work;
    fs::path expected;
  } cases[] = {
      {0, tree.root() / "Work", gameArt},
      {1, tree.root() / "Work", workArt},
      {1, tree.root() / "Bare", {}},
      {1, tree.root() / "NoSuchFolder", {}},
      {1, {}, {}},
      {2, tree.root() / "Work", textures},
      {3, tree.root() / "Work", {}},
      {-1, tree.root() / "Work", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fy::textureSourceFolder(c.source, gameArt, c.work, textures), c.expected)
        << "source " << c.source << " work " << c.work;
}

// A given override folder wins (checked for sources 0 and 2); otherwise sources 0 and 1 give their
// art folder only when style is true, source 2 gives the textures folder either way, and unknown
// sources give nothing.
TEST(ExportFolderForSource, OverrideThenStyleThenTextureFolder) {
  TempTree tree;
  const fs::path gameArt = tree.makeFolder("Game/ART");
  const fs::path work = tree.root() / "Work";
  const fs::path workArt = tree.makeFolder("Work/Art");
  const fs::path textures = tree.makeFolder("Textures");
  const fs::path chosen = tree.root() / "Chosen";
  const struct {
    int source;
    fs::path overrideFolder;
    bool style;
    fs::path expected;
  } cases[] = {
      {0, {}, true, gameArt},   {0, {}, false, {}},        {0, chosen, false, chosen},
      {1, {}, true, workArt},   {1, {}, false, {}},        {2, {}, true, textures},
      {2, {}, false, textures}, {2, chosen, true, chosen}, {7, {}, true, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        fy::exportFolderForSource(c.source, gameArt, work, textures, c.overrideFolder, c.style),
        c.expected)
        << "source " << c.source << " style " << c.style;
}

// Only files with PNG, TGA, JPG, JPEG or RAW extensions in any case are kept, sorted without case;
// generated maps, other extensions, extensionless names, folders and a missing folder give
// nothing.
TEST(ListImageFiles, KeepsSourceImagesInListOrder) {
  TempTree tree;
  for (const char* name :
       {"b.png", "A.png", "rock_N.png", "notes.txt", "a.tga", "rock.final.png", "wall_ao.TGA",
        "noext", "photo.JPEG", "pic.jpg", "T.RAW", "_N.PNG", "pal.act"})
    tree.write(std::string("Art/") + name, std::string_view("x"));
  tree.makeFolder("Art/folder.png");
  EXPECT_EQ(fy::listImageFiles(tree.root() / "Art"),
            (Names{"A.png", "a.tga", "b.png", "photo.JPEG", "pic.jpg", "rock.final.png", "T.RAW"}));
  EXPECT_EQ(fy::listImageFiles(tree.root() / "Missing"), Names{});
}

// Names equal but for case tie-break by their bytes, so 'A' (0x41) comes before 'a' (0x61).
TEST(ListImageFiles, NamesEqualButForCaseOrderByTheirBytes) {
  TempTree tree;
  tree.write("Art/a.PNG", std::string_view("x"));
  tree.write("Art/A.png", std::string_view("x"));
  EXPECT_EQ(fy::listImageFiles(tree.root() / "Art"), (Names{"A.png", "a.PNG"}));
}

// Compares upper-cased text first and falls back to bytes only on a tie, so "AB" comes before "ab"
// and a prefix such as "a" before "ab".
TEST(LessNoCase, Table) {
  const struct {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {
      {"A.png", "a.PNG", true}, {"a.PNG", "A.png", false}, {"a", "B", true},  {"b", "A", false},
      {"ab", "AB", false},      {"AB", "ab", true},        {"a", "ab", true}, {"x", "x", false},
      {"_", "a", false},  // "_" sorts after "A" once both are upper-cased
  };
  for (const auto& c : cases) EXPECT_EQ(fy::lessNoCase(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// A name counts as generated when its text before the last dot ends in _N or _AO in any case, so
// rock_N.x.png and rock_nx.png do not, while rock_n without a dot does.
TEST(IsGeneratedMapName, Table) {
  const std::pair<const char*, bool> cases[] = {
      {"ROCK_N.PNG", true}, {"rock_ao.tga", true},   {"ROCK.PNG", false},    {"_N.PNG", true},
      {"rock_n", true},     {"rock_N.x.png", false}, {"rock_nx.png", false}, {"", false},
  };
  for (const auto& [name, generated] : cases)
    EXPECT_EQ(fy::isGeneratedMapName(name), generated) << name;
}

// The sub folder is found without case and the extension may be passed with or without its dot;
// upper-cased names of files whose last extension matches are returned, skipping folders and
// extensionless names.
TEST(ListLooseFilesByExtension, UpperCaseNamesOfOneSubFolder) {
  TempTree tree;
  for (const char* name : {"tree.bin", "TREE.OLD.BIN", "notes.txt", "binary"})
    tree.write(std::string("Work/Models/") + name, std::string_view("x"));
  tree.makeFolder("Work/Models/sub.bin");
  tree.write("Work/Truck/rig.trk", std::string_view("x"));
  const fs::path work = tree.root() / "Work";
  const std::set<std::string> models{"TREE.BIN", "TREE.OLD.BIN"};
  EXPECT_EQ(fy::listLooseFilesByExtension(work, "MODELS", "BIN"), models);
  EXPECT_EQ(fy::listLooseFilesByExtension(work, "models", ".bin"), models);
  EXPECT_EQ(fy::listLooseFilesByExtension(work, "TRUCK", "TRK"), std::set<std::string>{"RIG.TRK"});
  EXPECT_TRUE(fy::listLooseFilesByExtension(work, "SOUNDS", "WAV").empty());
  EXPECT_TRUE(fy::listLooseFilesByExtension({}, "MODELS", "BIN").empty());
}

// Takes the nearest ancestor folder named models in any case and returns its parent, so
// /games/models/Hex/models/tree.bin gives /games/models/Hex; no such folder gives an empty path.
TEST(GameRootOfModelPath, ParentOfTheNearestModelsFolder) {
  const std::pair<fs::path, fs::path> cases[] = {
      {"/games/Hex/Models/Sub/tree.bin", "/games/Hex"},
      {"/games/Hex/MODELS/tree.bin", "/games/Hex"},
      {"/games/models/Hex/models/tree.bin", "/games/models/Hex"},
      {"/games/Hex/art/tree.bin", {}},
      {"/tree.bin", {}},
      {"tree.bin", {}},
  };
  for (const auto& [file, root] : cases) EXPECT_EQ(fy::gameRootOfModelPath(file), root) << file;
}

// The POD name is returned as pod.ini writes it, for names matched without case, whether loose
// files are preferred or a loose copy also exists; a model that is only loose or nowhere gives
// nullopt.
TEST(ModelPodSource, ThePodTheGameLoadsTheModelFrom) {
  TempTree tree;
  tree.write("Game/pod.ini", fytest::podIni(1, {"system\\models.pod"}));
  tree.write("Game/System/MODELS.POD",
             fytest::makePod({{"MODELS\\PODONLY.BIN", fytest::bytesOf("p")},
                              {"MODELS\\BOTH.BIN", fytest::bytesOf("p")}}));
  tree.write("Game/Models/looseonly.bin", std::string_view("l"));
  tree.write("Game/Models/BOTH.BIN", std::string_view("l"));
  fy::GameData game(tree.root() / "Game");
  for (const bool preferLoose : {false, true}) {
    game.preferLoose = preferLoose;
    EXPECT_EQ(fy::modelPodSource(game, "podonly.bin"), "system\\models.pod");
    EXPECT_EQ(fy::modelPodSource(game, "BOTH.BIN"), "system\\models.pod");
    EXPECT_EQ(fy::modelPodSource(game, "LOOSEONLY.BIN"), std::nullopt);
    EXPECT_EQ(fy::modelPodSource(game, "NONE.BIN"), std::nullopt);
  }
}

}  // namespace
