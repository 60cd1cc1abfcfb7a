/*
 * Tests a combo box through the UI fixture. SetUp builds a screen window holding a 200 x 30 box
 * with three language entries, then runs one frame so the button and list have pixel positions.
 * Tests drive the box with clicks, frames and direct calls, then check the list's visibility and
 * geometry, the selection, the change reports and the drawn entries. Open clicks the button and
 * then runs Settle's frames so transitions finish before anything is read. A second fixture loads
 * the shipped UI.ini from the directory named by WE_TEST_DATA and checks the real options layout.
 */
#include "WeUIComboBox.h"
#include "UIFixture.h"
#include "WeConfig.h"
#include "WeTimer.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{

// Report id given to onChanged; with no callback each selection change is only queued under this
// id, and the tests count those.
constexpr int32_t kChanged = 7;

// A 200 x 30 box at the top left of a screen window, with a 30-pixel button at its right end;
// entries open below it, 30 pixels each. Drawing is recorded.
class ComboBoxTest : public UIFixture
{
protected:
    void SetUp() override
    {
        // The 800 x 600 design size is set before UIFixture::SetUp runs, and the placements below
        // divide by these same numbers.
        WeConfig::GetInt("UI.Size.SrcW", 800) = 800;
        WeConfig::GetInt("UI.Size.SrcH", 600) = 600;
        UIFixture::SetUp();
        // Read under the box's style name TestCombo: a button 30 pixels wide, so it spans x
        // 170..200 of the 200-pixel box.
        WeConfig::GetString("UI.TestCombo.ButtonRelWidth", "") = "30";
        screen = uiMain.CreateComponent("ComboScreen", "Window:Root:");
        ASSERT_NE(screen, nullptr);
        screen->SetPlacement(0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0);
        box = dynamic_cast<WeUIComboBox*>(uiMain.CreateComponent("Lang", "ComboBox:ComboScreen:TestCombo"));
        ASSERT_NE(box, nullptr);
        // Width 200/800 and height 30/600 of the design give a 200 x 30 box on the 800 x 600
        // screen.
        box->SetPlacement(0, 0, 0, 0, 200.0f / 800.0f, 0, 30.0f / 600.0f, 0, 0, 0, 0, 0);
        WeList<WeString> strings;
        for (const char* s : {"English", "Deutsch", "Suomi"})
            strings.PushBack() = s;
        box->SetItems(strings);
        // A null callback leaves the report in the event queue, where CountEvents(kChanged) finds
        // it.
        box->onChanged = {kChanged, nullptr};
        Frame();
    }
    void Settle()
    {
        // Twenty frames give show and hide transitions time to finish before a test reads
        // visibility.
        for (int32_t i = 0; i < 20; ++i)
            Frame();
    }
    void Open()
    {
        // (185, 15) lies inside the button, which spans x 170..200 and y 0..30.
        Click(185, 15);
        Settle();
    }
    // The entries' texts and highlight bands drawn in one frame.
    std::vector<RecordedDraw> DrawnEntries()
    {
        // Clears the recording and renders once, then keeps draws below the box (y >= 30) and left
        // of the button (x < 170), dropping flushes, so only the entries' text and highlight bands
        // remain.
        painter.draws.clear();
        uiMain.Render();
        std::vector<RecordedDraw> entries;
        for (const RecordedDraw& d : painter.draws)
            if (d.kind != "flush" && d.y >= 30 && d.x < 170)
                entries.push_back(d);
        return entries;
    }
    WeUIComponent* screen = nullptr;
    WeUIComboBox* box = nullptr;
};

TEST_F(ComboBoxTest, TheButtonOpensAndClosesTheList)
{
    // 200 - 30: the button sits flush with the box's right end.
    EXPECT_EQ(box->button->x, 170);
    EXPECT_EQ(box->button->w, 30);
    EXPECT_FALSE(box->list->visible);
    Open();
    EXPECT_TRUE(box->list->visible);
    EXPECT_EQ(box->list->y, 30);
    // Three entries of 30 pixels each, opening directly below the 30-pixel box.
    EXPECT_EQ(box->list->h, 90);
    // A second click on the button toggles the list closed, and neither click changes the
    // selection.
    Open();
    EXPECT_FALSE(box->list->visible);
    EXPECT_EQ(CountEvents(kChanged), 0);
}

TEST_F(ComboBoxTest, AClickOnAnEntrySelectsItClosesTheListAndReports)
{
    Open();
    // y 75 falls in the second entry, which spans y 60..90. The release is posted separately so
    // that it lands over the same entry.
    Press(50, 75); // the second entry
    uiMain.PostMouseUp(0);
    Frame();
    EXPECT_EQ(box->GetSelectedIndex(), 1);
    EXPECT_EQ(box->GetText(), "Deutsch");
    EXPECT_EQ(CountEvents(kChanged), 1);
    Settle();
    EXPECT_FALSE(box->list->visible);
}

TEST_F(ComboBoxTest, AReleaseOutsideTheBoxClosesTheList)
{
    Open();
    // (500, 400) is outside both the box and its open list.
    Click(500, 400);
    Settle();
    EXPECT_FALSE(box->list->visible);
    EXPECT_EQ(box->GetSelectedIndex(), -1);
}

TEST_F(ComboBoxTest, AReleaseInsideTheBoxLeavesTheListOpen)
{
    Open();
    // Released components that belong to the box, its own button and one of its entries, must not
    // count as a release outside it.
    box->OnMouseReleased(box->button);
    box->OnMouseReleased(box->FindItem(2));
    Settle();
    EXPECT_TRUE(box->list->visible);
}

TEST_F(ComboBoxTest, SelectionFallsBackAndSendsNoReport)
{
    // SelectItem(index, fallback) takes the index when it is in range, else the fallback: 3 of 3
    // entries falls back to 0, -1 falls back to 1, and with both out of range the selection is -1
    // with empty text.
    box->SelectItem(2, 0);
    EXPECT_EQ(box->GetSelectedIndex(), 2);
    box->SelectItem(3, 0);
    EXPECT_EQ(box->GetSelectedIndex(), 0);
    box->SelectItem(-1, 1);
    EXPECT_EQ(box->GetSelectedIndex(), 1);
    box->SelectItem(9, 9);
    EXPECT_EQ(box->GetSelectedIndex(), -1);
    EXPECT_EQ(box->GetText(), "");
    box->SelectItem(-5, -5);
    EXPECT_EQ(box->GetSelectedIndex(), -1);
    // The frame flushes any pending reports; selection made by call raises none.
    Frame();
    EXPECT_EQ(CountEvents(kChanged), 0);
}

TEST_F(ComboBoxTest, AnEmptyListHasNoHeightAndNothingToSelect)
{
    // A selection is made first, so that SetItems({}) can be seen to clear it.
    box->SelectItem(1, -1);
    box->SetItems({});
    Frame();
    EXPECT_EQ(box->GetItemCount(), 0);
    EXPECT_EQ(box->GetSelectedIndex(), -1);
    EXPECT_EQ(box->list->h, 0);
    box->SelectItem(0, 0);
    EXPECT_EQ(box->GetSelectedIndex(), -1);
}

TEST_F(ComboBoxTest, ARebuiltListNumbersItsEntriesFromZero)
{
    WeList<WeString> strings;
    strings.PushBack() = "A";
    strings.PushBack() = "B";
    box->SetItems(strings);
    EXPECT_EQ(box->GetItemCount(), 2);
    ASSERT_NE(box->FindItem(1), nullptr);
    // Entry names are the box name, then "$List$Item ", then the index, counted from zero in each
    // new list.
    EXPECT_EQ(box->FindItem(1)->name, "Lang$List$Item 1");
    EXPECT_EQ(box->FindItem(2), nullptr);
}

// An open list is drawn after the tree and hit before it; it must still go with its screen.
TEST_F(ComboBoxTest, AnOpenListIsNeitherDrawnNorHitWhileAnAncestorIsHidden)
{
    Open();
    ASSERT_FALSE(DrawnEntries().empty());
    struct Case
    {
        const char* hidden;
        WeUIComponent* component;
    };
    // Each ancestor is hidden in turn while the list stays open.
    for (const Case& c : {Case{"the screen", screen}, Case{"the box", box}})
    {
        c.component->visible = false;
        Frame();
        EXPECT_TRUE(DrawnEntries().empty()) << c.hidden;
        // Lands where the second entry was drawn, so it would select index 1 if the hidden list
        // still took the mouse.
        Click(50, 75);
        EXPECT_EQ(box->GetSelectedIndex(), -1) << c.hidden;
        EXPECT_EQ(CountEvents(kChanged), 0) << c.hidden;
        c.component->visible = true;
        Frame();
        // Hiding an ancestor may have closed the list, so it is reopened for the next case.
        if (!box->list->visible)
            Open();
    }
}

TEST_F(ComboBoxTest, TheEntryUnderTheMouseShowsItsHighlight)
{
    Open();
    // A colour with alpha 0 on the third entry, so the test can show that highlighting only raises
    // the alpha.
    box->FindItem(2)->colour2 = {0.3f, 0.5f, 0.7f, 0.0f};
    const struct
    {
        int32_t mouseY;
        int32_t highlighted; // -1: none
    } steps[] = {{45, 0}, {75, 1}, {105, 2}, {300, -1}};
    for (const auto& step : steps)
    {
        MoveTo(50, step.mouseY);
        Frame();
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(box->FindItem(i)->colour2.a, i == step.highlighted ? 1.0f : 0.0f)
                << "entry " << i << ", mouse at " << step.mouseY;
        std::vector<int32_t> bands; // the tops of the highlight bands drawn
        for (const RecordedDraw& d : DrawnEntries())
            if (d.kind == "rect" && d.texture == nullptr)
                bands.push_back(d.y);
        // A band's top is 30 + 30 x index, for example 90 for entry 2, and no band is drawn when
        // nothing is under the mouse.
        EXPECT_EQ(bands, step.highlighted < 0 ? std::vector<int32_t>{}
                                              : std::vector<int32_t>{30 + 30 * step.highlighted})
            << "mouse at " << step.mouseY;
    }
    // Only the alpha changes; the colour stays as drawn, in bytes.
    const WeColor third = box->FindItem(2)->colour2;
    // 0.3, 0.5 and 0.7 of 255 are 76.5, 127.5 and 178.5; the stored channels come out as the bytes
    // 0x4D, 0x80 and 0xB3.
    EXPECT_EQ(WeUIColourToArgb({third.r, third.g, third.b, 1.0f}), 0xFF4D80B3u);
    EXPECT_FLOAT_EQ(third.r, 77.0f / 255.0f);
    // Entry 0 is no longer highlighted: its alpha byte is back to 0 while its colour bytes stay.
    EXPECT_EQ(WeUIColourToArgb(box->FindItem(0)->colour2), 0x000000FFu);
}

// The shipped options screen, laid out on an 800 x 600 screen: its language box opens only
// through the button at its right end, so that button must have a size.
class ShippedOptionsCombo : public UIFixture
{
protected:
    void SetUp() override
    {
        // The variable must name the test data root; without it the test fails here instead of
        // reading a bad path.
        const char* data = std::getenv("WE_TEST_DATA");
        ASSERT_NE(data, nullptr);
        // Read in binary and whole through istreambuf_iterator; an empty result means the file is
        // missing or unreadable.
        std::ifstream file(std::filesystem::path(data) / "Packages/Config/Main/UI.ini", std::ios::binary);
        const std::string shipped{std::istreambuf_iterator<char>(file), {}};
        ASSERT_FALSE(shipped.empty());
        // The shipped text is loaded before the fixture's own SetUp and the Options components.
        LoadUI(shipped);
        UIFixture::SetUp();
        uiMain.LoadComponents("Options");
    }
};

TEST_F(ShippedOptionsCombo, TheLanguageBoxOpensWithAClickOnItsButton)
{
    auto* box = dynamic_cast<WeUIComboBox*>(uiMain.GetComponent("OptionsLanguageCombo"));
    ASSERT_NE(box, nullptr);
    WeList<WeString> names;
    names.PushBack() = "English";
    names.PushBack() = "Deutsch";
    box->SetItems(names);
    for (int32_t i = 0; i < 20; ++i)
        Frame();
    const WeUIComponent& button = *box->button;
    // The button needs a positive width and the box's full height, and must end at the box's right
    // edge.
    ASSERT_GT(button.w, 0);
    EXPECT_EQ(button.h, box->h);
    EXPECT_EQ(button.x + button.w, box->x + box->w);
    // A click at the button's centre must open the list at once, without extra frames.
    Click(button.x + button.w / 2, button.y + button.h / 2);
    EXPECT_TRUE(box->list->visible);
}

} // namespace
