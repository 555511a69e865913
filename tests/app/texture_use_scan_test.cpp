// The texture-use scans on small game folders: stems per model and truck,
// budgets of one entry and of the whole list, errors, the part-model cache
// and the restart when the game data changes.

#include "app/texture_use_scan.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "tests/game/bin_writer.h"
#include "tests/game/game_fixtures.h"
#include "tests/game/truck_test_support.h"

namespace {

namespace fs = std::filesystem;
using bintest::BinWriter;
using fyapp::kNoScanDeadline;
using Names = std::vector<std::string>;
using fytest::bytesOf;

// A budget of zero microseconds; each call still scans one entry, so this budget advances a scan
// by exactly one entry.
constexpr std::chrono::microseconds kOneEntry{0};

// Builds model bytes with one texture record per name, in the given order and case, duplicates
// included.
fytest::Bytes modelWith(const Names& textures) {
  BinWriter w;
  w.scale(1.0);
  for (const std::string& t : textures) w.texture(t);
  return w.end().bytes();
}

// A keyframe model naming frame. KEY.BIN is later found under LEAF although only FRAME.BIN lists
// that texture, so a keyframe model counts with the stems of the model it names.
fytest::Bytes keyframeOf(const std::string& frame) {
  return BinWriter().keyframe(32, frame).bytes();
}

// Returns a new object on every call, so two calls with the same folder give different pointers.
std::shared_ptr<const fy::LookupLayers> layersWith(fs::path work) {
  auto layers = std::make_shared<fy::LookupLayers>();
  layers->workFolder = std::move(work);
  return layers;
}

// A game folder with models in a POD and loose, trucks, and a Work folder.
struct ScanGame {
  fytest::TempTree tree;
  // tree is declared first, so it exists before these members call makeFolder on it.
  fs::path game = tree.makeFolder("Game");
  fs::path work = tree.makeFolder("Work");

  ScanGame() {
    tree.write("Game/POD.INI", fytest::podIni(1, {"startup.pod"}));
    // TREE.BIN lists LEAF twice, in two cases, which must count once.
    tree.write(
        "Game/STARTUP.POD",
        fytest::makePod({{"MODELS\\TREE.BIN", modelWith({"bark.raw", "LEAF.RAW", "leaf.raw"})},
                         {"MODELS\\FRAME.BIN", modelWith({"LEAF.RAW"})}}));
    tree.write("Game/Models/key.bin", keyframeOf("FRAME.BIN"));
    tree.write("Game/Models/rock.bin", modelWith({"rock.v2.raw", "TIRE"}));
    tree.write("Game/Models/bad.bin", "not a model");
    tree.write("Work/MODELS/SHED.BIN", modelWith({"tire.tga"}));

    trucktest::TruckText rig;  // version 2: body, wheels, axle, driveshaft, shock, axle bar
    tree.write("Game/Truck/RIG.TRK", rig.text());
    tree.write("Game/Models/RIGBODY.BIN", modelWith({"BODY.RAW", "TIRE.RAW"}));
    tree.write("Game/Models/BIG16R.BIN", modelWith({"TIRE.RAW"}));
    tree.write("Game/Models/BIG16L.BIN", modelWith({"tire.raw", "HUB.RAW"}));
    tree.write("Game/Models/AXLE2.BIN", "broken axle");  // drvshaft.bin is absent

    trucktest::TruckText old;
    // A version-1 truck with its own body and wheel models.
    old.versionLine = "1";
    old.body = "oldbody";
    old.wheel = "big16r.bin";
    tree.write("Game/Truck/OLD.TRK", old.text());
    tree.write("Game/Models/OLDBODY.BIN", modelWith({"RUST.RAW"}));

    tree.write("Game/Truck/JUNK.TRK", "");
  }

  fy::GameData data() const {
    // Each call makes new layers, so each GameData has its own pointer.
    fy::GameData d(game);
    d.layers = layersWith(work);
    return d;
  }
};

TEST(ModelStemIndex, OneCallWithoutDeadlineScansEveryModel) {
  ScanGame g;
  const fy::GameData data = g.data();
  fyapp::ModelStemIndex index;
  // Without a deadline, one call lists and scans every model; names are upper-cased and sorted,
  // whether they come from the POD, loose files or Work.
  EXPECT_EQ(fyapp::modelsUsingStem(data, "leaf", index, kNoScanDeadline),
            (Names{"FRAME.BIN", "KEY.BIN", "TREE.BIN"}));
  EXPECT_TRUE(index.listed);
  EXPECT_EQ(index.models,
            (Names{"AXLE2.BIN", "BAD.BIN", "BIG16L.BIN", "BIG16R.BIN", "FRAME.BIN", "KEY.BIN",
                   "OLDBODY.BIN", "RIGBODY.BIN", "ROCK.BIN", "SHED.BIN", "TREE.BIN"}));
  EXPECT_EQ(index.cursor, index.models.size());
  // Stems end at the last dot; a name used twice, in any case, counts once.
  EXPECT_EQ(index.modelsByStem.at("ROCK.V2"), Names{"ROCK.BIN"});
  EXPECT_EQ(index.modelsByStem.at("BARK"), Names{"TREE.BIN"});
  EXPECT_EQ(index.modelsByStem.at("TIRE"),
            (Names{"BIG16L.BIN", "BIG16R.BIN", "RIGBODY.BIN", "ROCK.BIN", "SHED.BIN"}));
  // The stem is looked up whatever its case.
  EXPECT_EQ(fyapp::modelsUsingStem(data, "Tire", index, kNoScanDeadline).size(), 5u);
  EXPECT_EQ(fyapp::modelsUsingStem(data, "nothing", index, kNoScanDeadline), Names{});
  // Errors follow the sorted model order, each led by the model's name.
  ASSERT_EQ(index.errors.size(), 2u);
  EXPECT_EQ(index.errors[0].rfind("AXLE2.BIN: bin model: ", 0), 0u) << index.errors[0];
  EXPECT_EQ(index.errors[1].rfind("BAD.BIN: bin model: ", 0), 0u) << index.errors[1];
}

TEST(ModelStemIndex, ABudgetOfZeroScansOneModelPerCall) {
  ScanGame g;
  const fy::GameData data = g.data();
  fyapp::ModelStemIndex index;
  std::size_t calls = 0;
  Names answer;
  // The first call lists the models and scans one, and each later call scans one more, so the
  // cursor equals the number of calls.
  while (!index.listed || index.cursor < index.models.size()) {
    answer = fyapp::modelsUsingStem(data, "LEAF", index, kOneEntry);
    ++calls;
    EXPECT_EQ(index.cursor, calls);
    // After five calls AXLE2, BAD, BIG16L, BIG16R and FRAME have been scanned, and of these only
    // FRAME.BIN uses LEAF.
    if (calls == 5) {
      EXPECT_EQ(answer, Names{"FRAME.BIN"});  // partial: KEY.BIN is next
    }
  }
  EXPECT_EQ(calls, 11u);
  EXPECT_EQ(answer, (Names{"FRAME.BIN", "KEY.BIN", "TREE.BIN"}));
  fyapp::modelsUsingStem(data, "LEAF", index, kOneEntry);
  EXPECT_EQ(index.cursor, 11u);
  EXPECT_EQ(index.errors.size(), 2u);  // a complete index is not scanned again
}

TEST(ModelStemIndex, MissingModelsAreErrors) {
  ScanGame g;
  fy::GameData data = g.data();
  fyapp::ModelStemIndex index;
  // The list is taken in the first call, so BAD.BIN stays on it after the file is removed, and
  // scanning it reports it as not found.
  fyapp::advanceStemIndex(data, index, kOneEntry);  // lists, scans AXLE2.BIN
  fs::remove(g.game / "Models" / "bad.bin");
  fyapp::advanceStemIndex(data, index, kOneEntry);
  ASSERT_FALSE(index.errors.empty());
  EXPECT_EQ(index.errors.back(), "BAD.BIN: not found");
}

TEST(ModelStemIndex, StartsOverWhenTheGameDataChanges) {
  ScanGame g;
  fy::GameData data = g.data();
  const std::shared_ptr<const fy::LookupLayers> first = data.layers;
  fyapp::ModelStemIndex index;
  // The index records the layers pointer, preferLoose and the root it was built from.
  fyapp::advanceStemIndex(data, index, kNoScanDeadline);
  EXPECT_EQ(index.layers, first);

  struct Change {
    const char* what;
    std::function<void(fy::GameData&)> apply;
  };
  const Change changes[] = {
      {"prefer loose files", [](fy::GameData& d) { d.preferLoose = !d.preferLoose; }},
      {"new lookup layers, same content", [&](fy::GameData& d) { d.layers = layersWith(g.work); }},
      {"no Work folder", [](fy::GameData& d) { d.layers = layersWith({}); }},
      {"other root", [&](fy::GameData& d) { d.root = g.tree.root(); }},
  };
  // The changes pile up on data. Each one restarts the scan, so one more call leaves the cursor at
  // 1, and a new layers object with the same content counts as a change.
  for (const Change& c : changes) {
    c.apply(data);
    fyapp::advanceStemIndex(data, index, kOneEntry);
    EXPECT_EQ(index.cursor, 1u) << c.what;
    EXPECT_EQ(index.layers, data.layers) << c.what;
    EXPECT_EQ(index.preferLoose, data.preferLoose) << c.what;
    EXPECT_EQ(index.gameRoot, data.root) << c.what;
  }

  // reset also drops the layers, so the next call starts from an empty index.
  index.reset();
  EXPECT_FALSE(index.listed);
  EXPECT_EQ(index.layers, nullptr);
  EXPECT_TRUE(index.modelsByStem.empty() && index.errors.empty() && index.models.empty());
}

TEST(ModelStemIndex, WorkFolderAloneIsScanned) {
  ScanGame g;
  // With an empty root, only the Work folder is listed.
  fy::GameData workOnly{fs::path()};
  workOnly.layers = layersWith(g.work);
  fyapp::ModelStemIndex index;
  EXPECT_EQ(fyapp::modelsUsingStem(workOnly, "TIRE", index, kNoScanDeadline), Names{"SHED.BIN"});
  EXPECT_EQ(index.models, Names{"SHED.BIN"});
}

TEST(TruckStemIndex, TrucksUseTheStemsOfTheirPartsShocksAndAxleBars) {
  ScanGame g;
  const fy::GameData data = g.data();
  fyapp::TruckStemIndex index;
  // TIRE reaches both trucks through their models; JUNK.TRK cannot be read and uses no stem.
  EXPECT_EQ(fyapp::trucksUsingStem(data, "tire", index, kNoScanDeadline),
            (Names{"OLD.TRK", "RIG.TRK"}));
  EXPECT_EQ(index.trucks, (Names{"JUNK.TRK", "OLD.TRK", "RIG.TRK"}));
  EXPECT_EQ(index.cursor, 3u);
  Names rigStems, oldStems;
  for (const auto& [stem, trucks] : index.trucksByStem) {
    for (const std::string& t : trucks) (t == "RIG.TRK" ? rigStems : oldStems).push_back(stem);
    // BIG16L and BIG16R both give TIRE, yet a truck is listed only once under a stem.
    EXPECT_EQ(std::set<std::string>(trucks.begin(), trucks.end()).size(), trucks.size()) << stem;
  }
  // No model in the tree gives SHOCK2 or AXLEBAR2, so these are stems named by the truck itself.
  EXPECT_EQ(rigStems, (Names{"AXLEBAR2", "BODY", "HUB", "SHOCK2", "TIRE"}));
  EXPECT_EQ(oldStems, (Names{"RUST", "TIRE"}));  // version 1: no shock or axle-bar textures
  // Each part model once; an absent one gives no stems and no error.
  EXPECT_EQ(index.partModelStems.at("BIG16L.BIN"), (Names{"HUB", "TIRE"}));
  EXPECT_EQ(index.partModelStems.at("DRVSHAFT.BIN"), Names{});
  EXPECT_EQ(index.partModelStems.at("AXLE2.BIN"), Names{});
  // JUNK.TRK's error names the truck only once, and RIG.TRK's error leads with the truck, then the
  // broken part model.
  ASSERT_EQ(index.errors.size(), 2u);
  EXPECT_EQ(index.errors[0].rfind("JUNK.TRK: ", 0), 0u) << index.errors[0];
  EXPECT_EQ(index.errors[0].find("JUNK.TRK: JUNK.TRK"), std::string::npos) << index.errors[0];
  EXPECT_EQ(index.errors[1].rfind("RIG.TRK: AXLE2.BIN: bin model: ", 0), 0u) << index.errors[1];
}

TEST(TruckStemIndex, PartModelsAreReadOncePerIndex) {
  ScanGame g;
  const fy::GameData data = g.data();
  fyapp::TruckStemIndex index;
  fyapp::advanceTruckStemIndex(data, index, kOneEntry);  // JUNK.TRK
  fyapp::advanceTruckStemIndex(data, index, kOneEntry);  // OLD.TRK reads BIG16R.BIN
  EXPECT_EQ(index.cursor, 2u);
  // Rewriting BIG16R.BIN after OLD.TRK has read it changes nothing: RIG.TRK takes its stems from
  // partModelStems.
  g.tree.write("Game/Models/BIG16R.BIN", modelWith({"CHANGED.RAW"}));
  fyapp::advanceTruckStemIndex(data, index, kOneEntry);  // RIG.TRK takes it from the cache
  EXPECT_EQ(index.cursor, 3u);
  EXPECT_EQ(index.trucksByStem.count("CHANGED"), 0u);
  EXPECT_EQ(index.partModelStems.at("BIG16R.BIN"), Names{"TIRE"});
}

TEST(TruckStemIndex, StartsOverWhenPreferLooseChanges) {
  ScanGame g;
  fy::GameData data = g.data();
  fyapp::TruckStemIndex index;
  fyapp::advanceTruckStemIndex(data, index, kNoScanDeadline);
  // Changing preferLoose restarts the scan and empties the part-model cache. The one call scans
  // only JUNK.TRK, so no truck uses TIRE yet and JUNK.TRK's error is the only one.
  data.preferLoose = true;
  EXPECT_EQ(fyapp::trucksUsingStem(data, "TIRE", index, kOneEntry), Names{});
  EXPECT_EQ(index.cursor, 1u);
  EXPECT_TRUE(index.partModelStems.empty());  // JUNK.TRK has no parts
  EXPECT_EQ(index.errors.size(), 1u);
}

}  // namespace
