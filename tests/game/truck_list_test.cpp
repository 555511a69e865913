// The truck list of a game folder.

#include "game/truck_list.h"

#include <gtest/gtest.h>

#include "game/game_data.h"
#include "tests/game/game_fixtures.h"
#include "tests/game/truck_test_support.h"

namespace {

// Three files sit in TRUCK, and only the two .trk files are listed. The lower-case name comes back
// upper-cased, and EXAMPLE.TRK comes before TESTRIG.TRK. A truck that fails to parse keeps an
// empty truckName, and its label carries the parse error after the file name.
TEST(TruckList, LabelsNameEachTruckOrWhyItIsUnreadable) {
  fytest::TempTree tree;
  trucktest::TruckText rig;
  tree.write("TRUCK/TESTRIG.TRK", rig.text());
  // The second line, which holds the truck name, is empty, so parsing this file fails.
  tree.write("TRUCK/example.trk", std::string_view("2\n\nbody\n"));
  tree.write("TRUCK/notes.txt", std::string_view("not a truck"));
  const fy::GameData game(tree.root());
  const std::vector<fy::TruckListEntry> trucks = fy::listTrucks(game);
  ASSERT_EQ(trucks.size(), 2u);
  EXPECT_EQ(trucks[0].file, "EXAMPLE.TRK");
  EXPECT_EQ(trucks[0].truckName, "");
  EXPECT_EQ(trucks[0].label,
            "EXAMPLE.TRK  (unreadable: EXAMPLE.TRK: truck name line (line 2) is empty (the "
            "engine aborts with \"Hose name!\"))");
  EXPECT_EQ(trucks[1].file, "TESTRIG.TRK");
  EXPECT_EQ(trucks[1].truckName, "Test Rig");
  EXPECT_EQ(trucks[1].label, "Test Rig  (TESTRIG.TRK)");
}

TEST(TruckList, ListedFileThatCannotBeReadIsNotFound) {
  // Listed from the folder, but a name that is not UTF-8 is never looked up
  // on disk.
  fytest::TempTree tree;
  // The file name holds the single byte 0xff, so it is not valid UTF-8.
  tree.write("TRUCK/\xff.trk", trucktest::TruckText().text());
  const fy::GameData game(tree.root());
  const std::vector<fy::TruckListEntry> trucks = fy::listTrucks(game);
  ASSERT_EQ(trucks.size(), 1u);
  // The byte is kept as it is, and only the extension is upper-cased.
  EXPECT_EQ(trucks[0].file, "\xff.TRK");
  EXPECT_EQ(trucks[0].truckName, "");
  EXPECT_EQ(trucks[0].label, "\xff.TRK  (unreadable: not found)");
}

TEST(TruckList, TrucksInsideArchives) {
  fytest::TempTree tree;
  trucktest::TruckText rig;
  rig.name = "Pod Rig";
  tree.write("Game/System/truck.pod",
             fytest::makePod({{"TRUCK\\PODRIG.TRK", fytest::bytesOf(rig.text())}}));
  tree.write("Game/pod.ini", fytest::podIni(1, {"system\\truck.pod"}));
  // GameData opens the Game folder. pod.ini names the archive in lower case with a backslash,
  // while the file on disk is System/truck.pod.
  const fy::GameData game(tree.root() / "Game");
  ASSERT_TRUE(game.hasPods());
  const std::vector<fy::TruckListEntry> trucks = fy::listTrucks(game);
  ASSERT_EQ(trucks.size(), 1u);
  EXPECT_EQ(trucks[0].label, "Pod Rig  (PODRIG.TRK)");
}

}  // namespace
