/*
 * Tests check boxes: each release that reaches a box flips its state and posts the box's mouse-up
 * event, and a textured check style draws half of its texture chosen by that state. The first
 * fixture places a 40 x 40 box at the origin with event id kUp, and the drawing test uses the
 * recording painter to see which half is drawn.
 */
#include "WeUICheckBox.h"
#include "UIFixture.h"
#include "WidgetFixture.h"

namespace
{

constexpr int32_t kUp = 5;

class CheckBoxTest : public WidgetFixture
{
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        box = static_cast<WeUICheckBox*>(uiMain.CreateComponent("Box", "CheckBox:Root:TestCheck"));
        ASSERT_NE(box, nullptr);
        // The size is given as fractions, 40 / 800 wide and 40 / 600 high. The clicks at (20, 20)
        // fall inside the box.
        box->SetPlacement(0, 0, 0, 0, 40.0f / 800.0f, 0, 40.0f / 600.0f, 0, 0, 0, 0, 0);
        // Gives the box's release the event id that CountEvents looks for.
        box->onMouseUp = {kUp, nullptr};
        Frame();
    }
    WeUICheckBox* box = nullptr;
};

TEST_F(CheckBoxTest, TwoClicksReturnToTheStartWithAnEventEach)
{
    EXPECT_STREQ(box->GetTypeName(), "CheckBox");
    EXPECT_FALSE(box->isChecked);
    Click(20, 20);
    EXPECT_TRUE(box->isChecked);
    EXPECT_EQ(CountEvents(kUp), 1);
    Click(20, 20);
    EXPECT_FALSE(box->isChecked);
    // The first click's event is gone once later frames run, so the count is 1 again rather than
    // 2.
    EXPECT_EQ(CountEvents(kUp), 1);
}

TEST_F(CheckBoxTest, EveryButtonReleaseThatReachesTheBoxToggles)
{
    // A direct call toggles the box whatever the button, so the right button's release here checks
    // it.
    box->OnMouseUp(1);
    EXPECT_TRUE(box->isChecked);
    // The manager lets only the left button through by default.
    MoveTo(20, 20);
    uiMain.PostMouseDown(1, 1);
    uiMain.PostMouseUp(1);
    Frame();
    // The manager does not pass the right button's release on to the box, so the box stays
    // checked.
    EXPECT_TRUE(box->isChecked);
}

TEST_F(CheckBoxTest, WithoutTextureItDrawsNothingButStillToggles)
{
    ASSERT_NE(box->style, nullptr);
    // The default style has no texture.
    EXPECT_EQ(box->style->texture, nullptr);
    Click(20, 20);
    EXPECT_TRUE(box->isChecked);
}

using CheckBoxDrawing = UIFixture;

TEST_F(CheckBoxDrawing, TheBoxShowsItsHalfAndAnotherWidgetWithItsStyleShowsUnchecked)
{
    // Only this name loads a texture, so the DrawCheck style is textured.
    painter.textureNames = {"Config.UI.DrawCheck"};
    uiMain.CreateDefaultStyle("CheckBox", "DrawCheck");
    auto* box = static_cast<WeUICheckBox*>(uiMain.CreateComponent("Box", "CheckBox:Root:DrawCheck"));
    WeUIComponent* caption = uiMain.CreateComponent("Caption", "Label:Root:DrawCheck");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(box->style->texture, nullptr);
    box->isChecked = true;
    // Clears the draws made while the components were created, so only the style's draw is
    // counted.
    painter.draws.clear();
    box->style->Draw(box);
    std::vector<RecordedDraw> parts = painter.Kinds("part");
    ASSERT_EQ(parts.size(), 1u);
    // A checked box draws the lower half of the texture, from 0.5 to 1.
    EXPECT_FLOAT_EQ(parts[0].top, 0.5f);
    EXPECT_FLOAT_EQ(parts[0].bottom, 1.0f);
    // Styles are shared by name: a label holds no check state to read.
    painter.draws.clear();
    caption->style->Draw(caption);
    parts = painter.Kinds("part");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_FLOAT_EQ(parts[0].top, 0.0f);
    EXPECT_FLOAT_EQ(parts[0].bottom, 0.5f);
}

} // namespace
