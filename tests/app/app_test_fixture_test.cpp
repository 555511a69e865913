// The fixture's own way of pressing a widget: a mouse click where the frame
// draws it, which presses an enabled button once and never a disabled one;
// and its reading of the drawn characters, with or without the spaces.

#include "tests/app/app_test_fixture.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using PressItemTest = apptest::AppTest;

TEST_F(PressItemTest, PressesAnEnabledButtonOnceAndNeverADisabledOne) {
  start();
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "disabled" : "enabled");
    int presses = 0;
    ownFrame = [&] {
      soloFrame("own", ImVec2(300, 200), [&] {
        ImGui::BeginDisabled(disabled);
        if (ImGui::Button("Press me")) ++presses;
        ImGui::EndDisabled();
      });
    };
    EXPECT_EQ(pressItem("own", {"Press me"}), !disabled);
    EXPECT_EQ(presses, disabled ? 0 : 1);
  }
}

using DrawnTextTest = apptest::AppTest;

TEST_F(DrawnTextTest, WordsKeepOneSpaceBetweenThemAndLinesBreak) {
  start();
  ownFrame = [this] {
    soloFrame("own", ImVec2(400, 200), [] {
      ImGui::TextUnformatted("Run it  from a terminal.");
      ImGui::TextUnformatted("(x) Folder...");
    });
  };
  frame();
  EXPECT_EQ(drawnWords("own"), "Run it from a terminal.\n(x) Folder...");
  EXPECT_EQ(drawnText("own"), "Runitfromaterminal.\n(x)Folder...");
}

}  // namespace
