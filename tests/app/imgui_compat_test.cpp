// The newer Dear ImGui calls the panels use, and the panels' fitting of a
// text to a width, run in a headless ImGui context (no renderer: frames are
// built and their windows inspected).

#include "app/imgui_compat.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

#include "app/panels/panel_widgets.h"

namespace {

// One ImGui context with a built font atlas and a display, for frames
// that are laid out but never drawn.
class HeadlessImGui : public testing::Test {
 protected:
  // NewFrame needs a built font atlas, so its pixels are fetched once and left unused. With
  // IniFilename null, no settings file is read or written.
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // One frame with the window "w" holding what body submits.
  void frame(const std::function<void()>& body) {
    // The window is pinned at the top left corner at 400 by 300, so items land in the same place
    // every frame. Render ends the frame with nothing drawn.
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("w");
    body();
    ImGui::End();
    ImGui::Render();
  }
  // Active holds only in a frame that began the tooltip window, so a window left over from an
  // earlier frame does not count.
  bool tooltipShown() const {
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    return tip != nullptr && tip->Active;
  }
};

// The button is disabled, but SetItemTooltip comes after EndDisabled, and the test expects the
// tooltip to show on hover anyway.
TEST_F(HeadlessImGui, TooltipShowsOverAnItemDisabledBefore) {
  ImVec2 centre;
  const auto body = [&] {
    ImGui::BeginDisabled();
    ImGui::Button("Forget located");
    ImGui::EndDisabled();
    centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                    (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    ImGui::SetItemTooltip("Located files last for this session only.");
  };
  frame(body);
  EXPECT_FALSE(tooltipShown());
  ImGui::GetIO().MousePos = centre;
  // Two frames over the button are run before the tooltip is expected.
  frame(body);
  frame(body);
  EXPECT_TRUE(tooltipShown());
  // This point is inside the window but off the button, so the tooltip must go.
  ImGui::GetIO().MousePos = ImVec2(390, 290);
  frame(body);
  EXPECT_FALSE(tooltipShown());
}

TEST_F(HeadlessImGui, SeparatorTextTakesOneLine) {
  float before = 0, after = 0, x = 0, lineStep = 0;
  frame([&] {
    before = ImGui::GetCursorPosY();
    ImGui::SeparatorText("Models");
    after = ImGui::GetCursorPosY();
    x = ImGui::GetCursorPosX();
    lineStep = ImGui::GetTextLineHeightWithSpacing();
  });
  // SeparatorText moves the cursor down exactly one line with spacing and puts it back at the
  // window padding.
  EXPECT_FLOAT_EQ(after - before, lineStep);
  EXPECT_FLOAT_EQ(x, ImGui::GetStyle().WindowPadding.x);
}

TEST_F(HeadlessImGui, ChildFlagsGiveBordersPaddingAndFrames) {
  struct Seen {
    float border = -1;
    ImVec2 padding;
  };
  Seen plain, bordered, framed;
  const auto child = [](const char* id, ImGuiChildFlags flags, Seen& seen) {
    ImGui::BeginChild(id, ImVec2(100, 50), flags);
    seen.border = ImGui::GetCurrentWindow()->WindowBorderSize;
    seen.padding = ImGui::GetCurrentWindow()->WindowPadding;
    ImGui::EndChild();
  };
  // A frame border of 2 tells the framed child's border apart from ChildBorderSize, which is 1.
  ImGui::GetStyle().FrameBorderSize = 2;
  frame([&] {
    child("plain", ImGuiChildFlags_None, plain);
    child("bordered", ImGuiChildFlags_Borders, bordered);
    child("framed", ImGuiChildFlags_FrameStyle, framed);
  });
  const ImGuiStyle& style = ImGui::GetStyle();
  EXPECT_EQ(plain.border, 0);
  EXPECT_EQ(plain.padding.x, 0);  // no border, no padding
  EXPECT_EQ(bordered.border, style.ChildBorderSize);
  EXPECT_EQ(bordered.padding.x, style.WindowPadding.x);
  EXPECT_EQ(framed.border, 2);
  EXPECT_EQ(framed.padding.x, style.FramePadding.x);
  EXPECT_EQ(style.ChildBorderSize, 1);  // the style is restored
}

// Both buttons use texture 7, so only their string ids can tell the two items apart.
TEST_F(HeadlessImGui, ImageButtonsOfOneTextureHaveTheirOwnIds) {
  ImGuiID first = 0, second = 0;
  frame([&] {
    ImGui::ImageButton("thumb1", fyapp::textureId(7), ImVec2(16, 16));
    first = ImGui::GetItemID();
    ImGui::ImageButton("thumb2", fyapp::textureId(7), ImVec2(16, 16));
    second = ImGui::GetItemID();
  });
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
}

TEST_F(HeadlessImGui, FitToWidthCutsWholeCharactersAndEndsInAnEllipsis) {
  const std::string text = "caf\xc3\xa9 \xc3\xa9t\xc3\xa9 na\xc3\xafve";  // two-byte characters
  frame([&] {
    const float whole = fyapp::textWidth(text);
    EXPECT_EQ(fyapp::fitToWidth(text, whole), text);
    // Every width from that of "..." up to just under the whole text is tried in steps of one
    // pixel.
    for (float width = fyapp::textWidth("..."); width < whole; width += 1.0f) {
      SCOPED_TRACE(width);
      const std::string fitted = fyapp::fitToWidth(text, width);
      ASSERT_GE(fitted.size(), 3u);
      const std::string start = fitted.substr(0, fitted.size() - 3);
      EXPECT_EQ(fitted.substr(start.size()), "...");
      // What comes before the ellipsis must be a prefix of the text.
      EXPECT_EQ(text.rfind(start, 0), 0u);
      // The cut never falls between the two bytes of a character.
      EXPECT_NE(static_cast<unsigned char>(text[start.size()]) & 0xC0, 0x80);
      EXPECT_LE(fyapp::textWidth(fitted), width);
    }
  });
}

TEST(TextureId, CarriesTheGlTextureName) {
  // The whole 32-bit name comes back from the id unchanged.
  EXPECT_EQ((std::uintptr_t)fyapp::textureId(0xFFFFFFFFu), 0xFFFFFFFFu);
}

}  // namespace
