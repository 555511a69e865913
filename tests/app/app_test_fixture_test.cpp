// The fixture's own way of pressing a widget: a mouse click where the frame
// draws it, which presses an enabled button once and never a disabled one.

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

}  // namespace
