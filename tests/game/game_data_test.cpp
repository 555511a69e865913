/*
 * Tests GameData, which mounts the archives listed in a game folder's pod.ini and answers reads
 * and listings of Art and other folder names from several layers. GameTree builds one shared game
 * folder whose pod.ini names mounted, missing and broken archives, and adds loose files, a Work
 * folder and a file outside the game. Each test mounts a fresh GameData, then sets layers and
 * preferLoose before reading. describe flattens a read into "bytes | source | shadowed", so one
 * string checks the content, the layer that won and the next layer that also held the name. The
 * cases show the order: located files, then the work folder, then the pods and loose files in the
 * order preferLoose picks.
 */
#include "game/game_data.h"

#include <gtest/gtest.h>

#include "tests/game/game_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fy::GameData;
using fy::LookupLayers;
using fytest::Bytes;
using fytest::bytesOf;
using fytest::makePod;
using fytest::TempTree;

// A game folder with three archives listed in pod.ini (one missing, one
// broken), loose files and a Work folder beside it.
struct GameTree {
  // Members are initialised in declaration order, so tree must stay first: game and work are made
  // inside its root.
  TempTree tree;
  fs::path game = tree.makeFolder("Game");
  fs::path work = tree.makeFolder("Work");

  GameTree() {
    // The count line says 5 and five entries follow, in mixed case and with both separators; the
    // mount test expects three mounted, one missing and one broken.
    tree.write("Game/POD.INI",
               fytest::podIni(5, {"system\\startup.pod", "System\\Truck.pod", "system\\missing.pod",
                                  "system\\broken.pod", "system/extra.pod"}));
    // On disk the name is upper case while pod.ini spells it in lower case, so mounting must match
    // without regard to case; the empty ART\SUB\X.PNG entry lies in a subfolder and is absent from
    // the ART listings below.
    tree.write("Game/System/STARTUP.POD", makePod({{"ART\\ROCK.RAW", bytesOf("pod1 rock")},
                                                   {"ART\\SAND.PNG", bytesOf("pod1 sand")},
                                                   {"ART\\SUB\\X.PNG", {}},
                                                   {"MODELS\\TREE.BIN", bytesOf("tree")}}));
    // This archive also holds ART\ROCK.RAW, so its copy is shadowed by the one in startup.pod,
    // which pod.ini lists first.
    tree.write("Game/System/truck.pod", makePod({{"ART\\ROCK.RAW", bytesOf("pod2 rock")},
                                                 {"ART\\WHEEL.TGA", bytesOf("wheel")}}));
    // Ten zero bytes are shorter than the 84-byte header makePod writes, which gives the "too
    // small" warning instead of a mount.
    tree.write("Game/System/broken.pod", Bytes(10, 0));
    // An archive with no files still counts as mounted, and its pod.ini entry uses "/" as the
    // separator.
    tree.write("Game/System/EXTRA.POD", makePod({}));
    tree.write("Game/Art/rock.raw", "loose rock");
    tree.write("Game/Art/Grass.PNG", "loose grass");
    tree.write("Game/Art/notes.txt", "t");
    // Lies outside the game folder, as the target of the unsafe names test.
    tree.write("outside.raw", "outside");
  }
  // Builds the path that the expected warning text names.
  fs::path brokenPath() const { return game / "System" / "broken.pod"; }
};

// The located map is keyed by upper-case file name; an empty work path leaves the work layer out,
// as the TREE.BIN case below relies on.
std::shared_ptr<const LookupLayers> layersWith(fs::path work,
                                               std::map<std::string, fs::path> located = {}) {
  auto layers = std::make_shared<LookupLayers>();
  layers->workFolder = std::move(work);
  layers->located = std::move(located);
  return layers;
}

// A sources-only lookup carries no bytes, so its text begins with " | ".
std::string describe(const std::optional<fy::AssetRead>& read) {
  if (!read) return "absent";
  std::string text = std::string(read->bytes.begin(), read->bytes.end()) + " | " + read->source;
  if (read->shadowed) text += " | " + *read->shadowed;
  return text;
}

// An empty root must neither throw nor invent content: no pods, no warnings, no read and no
// listing.
TEST(GameData, EmptyRootHasNothing) {
  GameData data{fs::path()};
  EXPECT_FALSE(data.hasPods());
  EXPECT_TRUE(data.warnings.empty());
  EXPECT_FALSE(data.read("ART", "ROCK.RAW"));
  EXPECT_TRUE(data.list("ART", "").empty());
}

// podNames keeps each entry as pod.ini spells it, not as the file on disk is spelled; the broken
// archive shows up only as a warning.
TEST(GameData, MountsTheListedArchivesWithoutRegardToCase) {
  GameTree t;
  GameData data(t.game);
  EXPECT_EQ(data.podNames, (std::vector<std::string>{"system\\startup.pod", "System\\Truck.pod",
                                                     "system/extra.pod"}));
  EXPECT_EQ(data.missingPods, std::vector<fs::path>{"system\\missing.pod"});
  EXPECT_EQ(data.warnings, std::vector<std::string>{"POD " + t.brokenPath().string() +
                                                    ": too small to be a .POD (truncated?)"});
  EXPECT_TRUE(data.hasPods());
}

// podListEntryPath returns the on-disk spelling of an entry that exists, found without regard to
// case, and an empty path when nothing matches.
TEST(GameData, PodListEntriesOnThisFileSystem) {
  GameTree t;
  t.tree.write("Elsewhere/Other.pod", makePod({}));
  const std::string absolute = (t.tree.root() / "elsewhere" / "OTHER.POD").string();
  EXPECT_EQ(fy::podListEntryPath(t.game, "system\\game.pod"), fs::path());
  EXPECT_EQ(fy::podListEntryPath(t.game, "SYSTEM\\STARTUP.POD"), t.game / "System/STARTUP.POD");
  EXPECT_EQ(fy::podListEntryPath(t.game, absolute), t.tree.root() / "Elsewhere/Other.pod");
  // A folder beside the game whose name begins with the game folder's.
  t.tree.write("Game2/Next.pod", makePod({}));
  // Game2 begins with the same characters as Game, and the entry still resolves to its own folder.
  EXPECT_EQ(fy::podListEntryPath(t.game, (t.tree.root() / "Game2" / "next.pod").string()),
            t.tree.root() / "Game2/Next.pod");
  EXPECT_EQ(fy::podListEntryPath(t.game, "..\\elsewhere\\other.pod"),
            t.game / ".." / "Elsewhere/Other.pod");
  EXPECT_TRUE(fy::podListEntryPath(t.game, "C:\\Other\\extra.pod").empty());
  EXPECT_TRUE(fy::podListEntryPath(t.game, "").empty());
}

// Located files beat the work folder, which beats the pods; a located name whose file is gone
// reads as absent rather than falling through.
TEST(GameData, LayerPrecedenceWithSourceAndShadowedLabels) {
  GameTree t;
  t.tree.write("Work/ART/Rock.Raw", "work rock");
  t.tree.write("Work/art/only.png", "work only");
  const fs::path located = t.tree.write("picked/mine.raw", "located rock");
  const fs::path lone = t.tree.write("picked/lone.png", "located lone");
  GameData data(t.game);
  data.layers =
      layersWith(t.work, {{"ROCK.RAW", located}, {"LONE.PNG", lone}, {"GONE.PNG", "/no/such"}});

  const struct {
    const char* folder;
    const char* name;
    const char* expected;
  } cases[] = {
      {"ART", "ROCK.RAW", "located rock | located | work"},
      {"art", "rock.raw", "located rock | located | work"},
      {"ART", "LONE.PNG", "located lone | located"},
      {"ART", "ONLY.PNG", "work only | work"},
      {"Art", "Sand.png", "pod1 sand | system\\startup.pod"},
      {"ART", "WHEEL.TGA", "wheel | System\\Truck.pod"},
      {"MODELS", "rock.raw", "absent"},
      {"ART", "GONE.PNG", "absent"},
  };
  // Folder and name are matched without regard to case, as the "art"/"rock.raw" row shows.
  for (const auto& c : cases)
    EXPECT_EQ(describe(data.read(c.folder, c.name)), c.expected) << c.name;

  // With no located files, the work copy wins; it is found under Work/ART/Rock.Raw despite the
  // different case.
  data.layers = layersWith(t.work);
  EXPECT_EQ(describe(data.read("ART", "ROCK.RAW")), "work rock | work | system\\startup.pod");
  // The located file is for ROCK.RAW, yet the TREE.BIN read in MODELS comes from the pod, like the
  // absent MODELS/rock.raw row above.
  data.layers = layersWith({}, {{"TREE.BIN", located}});
  EXPECT_EQ(describe(data.read("MODELS", "TREE.BIN")), "tree | system\\startup.pod");
}

// preferLoose false puts the pods first and true puts the loose folder first; with no layers set,
// read and readGame give the same answer for every case.
TEST(GameData, GameLayerOrderAndPreferLoose) {
  GameTree t;
  t.tree.write("Game/art/SAND.png", "loose sand");
  GameData data(t.game);
  const struct {
    bool preferLoose;
    const char* name;
    const char* expected;
  } cases[] = {
      {false, "ROCK.RAW", "pod1 rock | system\\startup.pod | System\\Truck.pod"},
      {true, "ROCK.RAW", "loose rock | loose | system\\startup.pod"},
      {false, "SAND.PNG", "pod1 sand | system\\startup.pod | loose"},
      {true, "sand.png", "loose sand | loose | system\\startup.pod"},
      {false, "GRASS.PNG", "loose grass | loose"},
  };
  // The shadowed label is the next source holding the name: for ROCK.RAW with pods first it is the
  // second pod, not the loose file.
  for (const auto& c : cases) {
    data.preferLoose = c.preferLoose;
    EXPECT_EQ(describe(data.read("ART", c.name)), c.expected) << c.name;
    EXPECT_EQ(describe(data.readGame("ART", c.name)), c.expected) << c.name;
  }
  // readGamePodsFirst keeps the pods first even while preferLoose is set.
  data.preferLoose = true;
  EXPECT_EQ(describe(data.readGamePodsFirst("ART", "SAND.PNG")),
            "pod1 sand | system\\startup.pod | loose");
  // With these arguments the lookup gives the labels with empty bytes.
  const auto sourcesOnly = data.lookupGame("ART", "SAND.PNG", true, false);
  EXPECT_EQ(describe(sourcesOnly), " | loose | system\\startup.pod");
}

// AssetRead::file names the file on disk a read came from, and stays empty when the bytes came
// from a POD entry.
TEST(GameData, AReadNamesTheFileOnDiskOfItsSource) {
  GameTree t;
  const fs::path work = t.tree.write("Work/Art/sand.png", "work sand");
  const fs::path located = t.tree.write("picked/mine.raw", "located rock");
  GameData data(t.game);
  const fs::path loose = t.game / "Art" / "rock.raw";
  const struct {
    std::shared_ptr<const LookupLayers> layers;
    bool preferLoose;
    const char* name;
    fs::path file;  // empty for a POD entry
  } cases[] = {
      {nullptr, false, "ROCK.RAW", {}},
      {nullptr, true, "ROCK.RAW", loose},
      {layersWith(t.work), false, "SAND.PNG", work},
      {layersWith({}, {{"ROCK.RAW", located}}), false, "ROCK.RAW", located},
  };
  for (const auto& c : cases) {
    data.layers = c.layers;
    data.preferLoose = c.preferLoose;
    const std::optional<fy::AssetRead> read = data.read("ART", c.name);
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ(read->file, c.file) << c.name << " from " << read->source;
  }
  data.preferLoose = true;
  EXPECT_EQ(data.lookupGame("ART", "ROCK.RAW", true, false)->file, loose);
}

// Parent steps, absolute paths and drive paths are refused for both the name and the folder, even
// though outside.raw exists.
TEST(GameData, UnsafeNamesNeverReachTheFileSystemLayers) {
  GameTree t;
  t.tree.write("Work/Art/x.raw", "work");
  GameData data(t.game);
  data.layers = layersWith(t.work);
  const std::string outside = (t.tree.root() / "outside.raw").string();
  for (const std::string& name : {std::string("..\\..\\outside.raw"), std::string("../outside.raw"),
                                  outside, std::string("C:\\outside.raw")}) {
    EXPECT_FALSE(data.read("ART", name)) << name;
    EXPECT_FALSE(data.read("..", "outside.raw")) << name;
  }
  // "../Art/x.raw" from "art" would land on an existing work file, yet the lookup still returns
  // nothing.
  EXPECT_TRUE(fy::findInWorkFolder(data.layers, "art", "../Art/x.raw").empty());
  EXPECT_TRUE(fy::findChildNoCase(t.game, "..").empty());

  // A name that is not UTF-8 still comes from an archive that holds it.
  t.tree.write("Game/System/EXTRA.POD", makePod({{"ART\\BAD\xff.RAW", bytesOf("pod bad")}}));
  t.tree.write("Game/Art/bad\xff.raw", "loose bad");
  // A new GameData is needed because the rewritten archive is read only when mounted.
  GameData again(t.game);
  // No shadowed label appears, although a loose file of the same bytes exists.
  EXPECT_EQ(describe(again.read("ART", "bad\xff.raw")), "pod bad | system/extra.pod");
}

// The directory is kept from mounting, so a read after the archive shrinks throws a runtime_error
// that names the archive path and the entry.
TEST(GameData, ReadFailuresNameTheSource) {
  GameTree t;
  GameData data(t.game);
  // The archive shrank after it was mounted.
  t.tree.write("Game/System/STARTUP.POD", makePod({}));
  try {
    data.read("ART", "SAND.PNG");
    FAIL() << "read succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "POD " + (t.game / "System/STARTUP.POD").string() + ": short read of ART\\SAND.PNG");
  }
  try {
    // readLabelledFile puts the caller's label and the path in front of the failure text.
    fy::readLabelledFile(t.work / "none.raw", "work file");
    FAIL() << "read succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "work file " + (t.work / "none.raw").string() + ": cannot be opened for reading");
  }
}

// Extensions match with or without a dot and in any case; names come back upper-cased, sorted and
// without duplicates, and only from the folder itself.
TEST(GameData, ListsMergeEveryLayerSortedAndUnique) {
  GameTree t;
  t.tree.write("Work/art/Extra.png", "w");
  t.tree.write("Work/art/sand.png", "w");
  const fs::path located = t.tree.write("picked/mine.png", "l");
  GameData data(t.game);
  const std::vector<std::string> gamePng = {"GRASS.PNG", "SAND.PNG"};
  for (const char* extension : {"png", ".PNG", "PNG"})
    EXPECT_EQ(data.list("art", extension), gamePng);
  EXPECT_EQ(data.listGame("ART", {"png", "tga"}),
            (std::vector<std::string>{"GRASS.PNG", "SAND.PNG", "WHEEL.TGA"}));
  EXPECT_EQ(data.list("ART", ""), (std::vector<std::string>{"GRASS.PNG", "NOTES.TXT", "ROCK.RAW",
                                                            "SAND.PNG", "WHEEL.TGA"}));
  // The work folder's sand.png merges with the pods' SAND.PNG into one name; GONE.PNG points at no
  // file and is left out.
  data.layers = layersWith(t.work, {{"MINE.PNG", located}, {"GONE.PNG", t.work / "gone.png"}});
  EXPECT_EQ(data.list("ART", "png"),
            (std::vector<std::string>{"EXTRA.PNG", "GRASS.PNG", "MINE.PNG", "SAND.PNG"}));
  EXPECT_EQ(data.list("MODELS", "bin"), std::vector<std::string>{"TREE.BIN"});
}

// normaliseExtensions adds the dot and upper-cases, leaving an empty extension empty; toUpper
// changes only ASCII letters, so bytes from 0x80 up stay as they are.
TEST(GameData, HelperRules) {
  EXPECT_EQ(fy::normaliseExtensions({"png", ".tga", "", "Raw"}),
            (std::vector<std::string>{".PNG", ".TGA", "", ".RAW"}));
  EXPECT_TRUE(fy::endsWith("ROCK.RAW", ".RAW"));
  EXPECT_TRUE(fy::endsWith("ROCK.RAW", ""));
  EXPECT_FALSE(fy::endsWith("AW", ".RAW"));
  EXPECT_EQ(fy::toUpper("art\\r\xe9ock.raw"), "ART\\R\xe9OCK.RAW");
  EXPECT_EQ(fy::toUpper(std::string_view("models\\b\xc3\xa4r.bin")), "MODELS\\B\xc3\xa4R.BIN");
}

}  // namespace
