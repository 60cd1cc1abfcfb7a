/*
 * Tests an edit box. The fixture makes a 200 x 30 box with report ids for key down, key up, Enter
 * and Escape, then clears the event queue so each test counts only its own reports. Characters go
 * to OnKeyDown as negated code points and other keys as positive key codes, with Shift and Ctrl
 * set on the shared input state just for that call. The clipboard helpers write and read CF_TEXT
 * through Win32 calls. The tests check text bytes, cursor and selection as byte offsets, the
 * reports raised, the clipboard contents and what the style draws.
 */
#include "WeUIEditBox.h"
#include "UIFixture.h"
#include "WeInput.h"
#include "WeRenderDevice.h"
#include "WeSubsystemParts.h"
#include "win32/Win32Clipboard.h"

#include <cstring>
#include <string>

namespace
{

// Report ids set on the box; CountEvents counts queued events by these ids.
constexpr int32_t kKeyDownId = 7, kKeyUpId = 8, kEnterId = 41, kEscapeId = 42;
// Key codes passed to OnKeyDown as positive values, unlike typed characters, which are negated.
constexpr int32_t kBackspace = 14, kEnter = 28, kX = 45, kC = 46, kV = 47, kHome = 199, kLeft = 203,
                  kRight = 205, kEnd = 207, kDelete = 211;

// Copies the string with its terminating zero into a moveable global block and sets that block as
// CF_TEXT.
void SetClipboard(const std::string& value)
{
    ASSERT_TRUE(win32::OpenClipboard(nullptr));
    win32::EmptyClipboard();
    win32::HGLOBAL block = win32::GlobalAlloc(win32::GMEM_MOVEABLE, value.size() + 1);
    ASSERT_NE(block, nullptr);
    std::memcpy(win32::GlobalLock(block), value.c_str(), value.size() + 1);
    win32::GlobalUnlock(block);
    EXPECT_NE(win32::SetClipboardData(win32::CF_TEXT, block), nullptr);
    win32::CloseClipboard();
}

// Returns "<closed>" when the clipboard cannot be opened and an empty string when it has no text,
// so either case fails a comparison with real content.
std::string Clipboard()
{
    std::string out;
    if (!win32::OpenClipboard(nullptr))
        return "<closed>";
    if (win32::HANDLE data = win32::GetClipboardData(win32::CF_TEXT))
    {
        out = static_cast<const char*>(win32::GlobalLock(data));
        win32::GlobalUnlock(data);
    }
    win32::CloseClipboard();
    return out;
}

class EditBoxTest : public UIFixture
{
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        box = static_cast<WeUIEditBox*>(uiMain.CreateComponent("Edit", "EditBox:Root:TestEdit"));
        ASSERT_NE(box, nullptr);
        box->SetPlacement(0, 0, 0, 0, 200.0f / 800.0f, 0, 30.0f / 600.0f, 0, 0, 0, 0, 0);
        box->onKeyDown = {kKeyDownId, nullptr};
        box->onKeyUp = {kKeyUpId, nullptr};
        box->enterReport = {kEnterId, nullptr};
        box->escapeReport = {kEscapeId, nullptr};
        Frame();
        uiMain.events.Clear();
    }
    void TearDown() override
    {
        // The modifiers are shared input state; clearing them keeps one test's Ctrl or Shift from
        // reaching the next.
        input.ctrl = input.shift = input.alt = false;
        UIFixture::TearDown();
    }
    void Type(const std::string& chars)
    {
        // Each byte is sent as one character, so only single-byte text types as written.
        for (unsigned char c : chars)
            box->OnKeyDown(-static_cast<int32_t>(c));
    }
    void Key(int32_t key, bool shift = false, bool ctrl = false)
    {
        input.shift = shift;
        input.ctrl = ctrl;
        box->OnKeyDown(key);
        // Modifiers stay set only for this one key, so they never leak into a later Type call.
        input.shift = input.ctrl = false;
    }
    // What the box's style draws of that kind.
    std::vector<RecordedDraw> Drawn(const char* kind)
    {
        // Runs the box's style alone, not the whole UI, and returns only draws of the given kind.
        painter.draws.clear();
        box->style->Draw(box);
        return painter.Kinds(kind);
    }
    void SetText(const char* value)
    {
        box->text = value;
        // The cursor is a byte offset; the byte length puts it after the last character.
        box->cursor = box->text.GetLength();
        box->Refresh(true);
    }
    // Built from the data and the byte length, so multi-byte text compares byte for byte.
    std::string Text() const { return {box->text.GetData(), static_cast<size_t>(box->text.GetLength())}; }
    static int32_t CountEvents(int32_t id)
    {
        int32_t count = 0;
        for (const WeUIEvent& event : uiMain.events)
            count += event.id == id ? 1 : 0;
        return count;
    }
    WeUIEditBox* box = nullptr;
};

TEST_F(EditBoxTest, IsMadeByTheFactoryWithItsStyle)
{
    EXPECT_STREQ(box->GetTypeName(), "EditBox");
    EXPECT_NE(dynamic_cast<WeUIDefaultEditBoxStyle*>(box->style), nullptr);
    // A box made by the factory starts with a limit of 30 characters.
    EXPECT_EQ(box->maxLength, 30);
}

TEST_F(EditBoxTest, TypingStopsAtTheLimitButEveryCharacterIsReported)
{
    box->maxLength = 3;
    Type("abcd");
    EXPECT_EQ(Text(), "abc");
    EXPECT_EQ(box->cursor, 3);
    // The fourth character is dropped at the limit but still reported: four characters give four
    // key-down reports.
    EXPECT_EQ(CountEvents(kKeyDownId), 4);
    Type("\t");
    // Neither a tab nor a positive key code adds text or raises a key-down report.
    box->OnKeyDown(30); // a key code, not a character
    EXPECT_EQ(Text(), "abc");
    EXPECT_EQ(CountEvents(kKeyDownId), 4);
}

TEST_F(EditBoxTest, TheLimitCountsCharactersNotBytes)
{
    box->maxLength = 2;
    // é (2 bytes) and € (3 bytes) make two characters but five bytes, so 'z' is the one refused at
    // the limit of 2.
    box->OnKeyDown(-0xE9);
    box->OnKeyDown(-0x20AC);
    box->OnKeyDown(-'z');
    EXPECT_EQ(Text(), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(box->cursor, 5);
}

TEST_F(EditBoxTest, ASelectionIsReplacedEvenAtTheLimit)
{
    box->maxLength = 4;
    SetText("abcd");
    // As used here, ResetCursor leaves the whole text selected, so typing replaces all of it even
    // though the box is full.
    box->ResetCursor();
    Type("x");
    EXPECT_EQ(Text(), "x");
    SetText("abcd");
    Key(kLeft, true);
    Key(kLeft, true);
    // From the end at 4, two Shift+Left presses select bytes 2..4 ("cd"), which "Z" then replaces.
    EXPECT_EQ(box->SelectionLow(), 2);
    EXPECT_EQ(box->SelectionHigh(), 4);
    Type("Z");
    EXPECT_EQ(Text(), "abZ");
    EXPECT_EQ(box->cursor, 3);
    EXPECT_FALSE(box->HasSelection());
}

TEST_F(EditBoxTest, MovingWithoutShiftCollapsesTheSelectionToItsEnds)
{
    SetText("abcdef");
    Key(kLeft, true);
    Key(kLeft, true);
    // The selection is 4..6; plain Left drops it at its low end, 4.
    Key(kLeft);
    EXPECT_EQ(box->cursor, 4);
    EXPECT_FALSE(box->HasSelection());
    Key(kHome, true);
    // Shift+Home selects 0..4; plain Right drops it at its high end, 4.
    Key(kRight);
    EXPECT_EQ(box->cursor, 4);
    Key(kHome);
    Key(kEnd, true);
    EXPECT_EQ(box->SelectionLow(), 0);
    EXPECT_EQ(box->SelectionHigh(), 6);
}

TEST_F(EditBoxTest, EditingKeysActOnWholeCharactersAndStopAtTheEnds)
{
    // Bytes: a at 0, é at 1..2, z at 3; the cursor starts at 4.
    SetText("a\xC3\xA9z");
    Key(kLeft);
    Key(kLeft);
    // The second Left skips both bytes of é, going from 3 to 1.
    EXPECT_EQ(box->cursor, 1);
    Key(kDelete);
    EXPECT_EQ(Text(), "az");
    Key(kBackspace);
    // The second Backspace is at offset 0 and does nothing; Delete at the end does the same below.
    Key(kBackspace);
    EXPECT_EQ(Text(), "z");
    EXPECT_EQ(box->cursor, 0);
    Key(kEnd);
    Key(kDelete);
    EXPECT_EQ(Text(), "z");
    // Consumed keys raise the key-up report and no key-down report.
    EXPECT_EQ(CountEvents(kKeyDownId), 0);
    // Seven keys were pressed: Left, Left, Delete, Backspace, Backspace, End, Delete.
    EXPECT_EQ(CountEvents(kKeyUpId), 7);
}

TEST_F(EditBoxTest, EnterAndEscapeReportWithoutTyping)
{
    SetText("ab");
    Key(kEnter);
    // Key code 1 raises the escape report, as the counts below show; neither key adds text.
    Key(1);
    EXPECT_EQ(Text(), "ab");
    EXPECT_EQ(CountEvents(kEnterId), 1);
    EXPECT_EQ(CountEvents(kEscapeId), 1);
    EXPECT_EQ(CountEvents(kKeyUpId), 2);
}

TEST_F(EditBoxTest, CutThenPasteRoundTripsThroughTheClipboard)
{
    // Bytes: h at 0, é at 1..2, l at 3, l at 4, o at 5.
    SetText("h\xC3\xA9llo");
    Key(kHome);
    Key(kRight);
    Key(kRight, true);
    Key(kRight, true);
    // Two Shift+Right presses from 1 select 1..4 (é and the first l), which Ctrl+X cuts.
    Key(kX, false, true);
    EXPECT_EQ(Text(), "hlo");
    EXPECT_EQ(Clipboard(), "\xC3\xA9l");
    Key(kEnd);
    Key(kV, false, true);
    EXPECT_EQ(Text(), "hlo\xC3\xA9l");
    EXPECT_EQ(box->cursor, box->text.GetLength());
    // The paste leaves the clipboard as it was, so a second paste appends the same text again.
    Key(kV, false, true);
    EXPECT_EQ(Text(), "hlo\xC3\xA9l\xC3\xA9l");
}

TEST_F(EditBoxTest, CopyNeedsASelectionAndCtrlAlone)
{
    SetClipboard("kept");
    SetText("abc");
    // With no selection, Ctrl+C leaves the clipboard alone.
    Key(kC, false, true);
    EXPECT_EQ(Clipboard(), "kept");
    box->ResetCursor();
    // Ctrl+Shift+C does not copy, even with the whole text selected.
    Key(kC, true, true);
    EXPECT_EQ(Clipboard(), "kept");
    Key(kC, false, true);
    EXPECT_EQ(Clipboard(), "abc");
    EXPECT_EQ(Text(), "abc");
}

TEST_F(EditBoxTest, PasteReplacesTheSelection)
{
    SetClipboard("XY");
    SetText("abcd");
    Key(kLeft, true);
    Key(kLeft, true);
    Key(kV, false, true);
    EXPECT_EQ(Text(), "abXY");
}

TEST_F(EditBoxTest, PasteNeverGoesBeyondTheLimit)
{
    box->maxLength = 5;
    SetClipboard("abcdefghij");
    SetText("xy");
    Key(kHome);
    // The limit of 5 leaves room for 3 characters, so "abc" goes in at Home; the second paste
    // finds no room and changes nothing.
    Key(kV, false, true);
    EXPECT_EQ(Text(), "abcxy");
    EXPECT_EQ(box->cursor, 3);
    Key(kV, false, true);
    EXPECT_EQ(Text(), "abcxy");
}

TEST_F(EditBoxTest, PasteKeepsWholeCharactersAndDropsControlBytes)
{
    box->maxLength = 4;
    SetClipboard("\t\xC3\xA9\n\xC3\xA9\xC3\xA9");
    SetText("a");
    // Tab and newline are dropped; "a" leaves room for three é, giving 1 + 3 x 2 = 7 bytes.
    Key(kV, false, true);
    EXPECT_EQ(Text(), "a\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_EQ(box->cursor, 7);
}

// One rule for both: a character typing drops, a paste drops too, and what typing keeps, a paste
// keeps; bytes that are no UTF-8 character, which typing never gives, a paste drops.
TEST_F(EditBoxTest, APasteKeepsWhatTypingKeeps)
{
    const struct
    {
        const char* what;
        uint32_t code;
        bool kept;
    } cases[] = {
        {"a letter", 'a', true},     {"a space", ' ', true},        {"a tab", '\t', false},
        {"a line end", '\n', false}, {"escape", 0x1B, false},       {"delete", 0x7F, false},
        {"e acute", 0xE9, true},     {"a euro sign", 0x20AC, true}, {"a face", 0x1F600, true},
    };
    for (const auto& c : cases)
    {
        SetText("");
        // The code point is typed first, and what typing kept becomes the expected result of
        // pasting the same character.
        box->OnKeyDown(-static_cast<int32_t>(c.code));
        const std::string typed = Text();
        EXPECT_EQ(typed.empty(), !c.kept) << c.what;
        WeString character;
        // AppendChar encodes the code point, so the clipboard gets the same character as typed
        // text.
        character.AppendChar(c.code);
        SetClipboard(character.GetData());
        SetText("");
        Key(kV, false, true);
        EXPECT_EQ(Text(), typed) << c.what;
    }
    SetClipboard("a\xC3(b\xED\xA0\x80"
                 "c\xF8\x88\x80\x80\x80"
                 "d\xC0\xAF\xF4\x90\x80\x80");
    SetText("");
    Key(kV, false, true);
    // Only the letters and '(' around the ill-formed sequences are kept.
    EXPECT_EQ(Text(), "a(bcd");
}

TEST_F(EditBoxTest, AHugePasteStaysWithinTheStringLength)
{
    // A limit this large leaves the string length bound, 65535 bytes, as the only one in force.
    box->maxLength = 1 << 30;
    SetClipboard(std::string(70000, 'q'));
    Key(kV, false, true);
    EXPECT_EQ(box->text.GetLength(), 65535);
    // The box is at the bound, so 'r' is dropped, though it is still reported as a key down.
    Type("r");
    EXPECT_EQ(box->text.GetLength(), 65535);
    // A three-byte character over a one-byte selection would grow it past the bound.
    Key(kLeft, true);
    box->OnKeyDown(-0x20AC);
    EXPECT_EQ(box->text.GetLength(), 65535);
    // Both the dropped 'r' and the dropped € raise key-down reports.
    EXPECT_EQ(CountEvents(kKeyDownId), 2);
}

TEST_F(EditBoxTest, AClickPlacesTheCaretAndADragSelects)
{
    // Character centres fall at 5, 15, 25 and so on.
    SetText("abcdef"); // 10 pixels per character from x = 0
    uiMain.lastMouseX = 22;
    // x 22 lies between the centres 15 and 25, so the caret goes to boundary 2.
    box->OnMouseDown(0);
    EXPECT_EQ(box->cursor, 2);
    // A drag to x 47 (between 45 and 55) moves the caret to 5, so the selection is 2..5.
    box->OnMouseMove(47, 5, 0);
    box->OnMouseUp(0);
    EXPECT_EQ(box->SelectionLow(), 2);
    EXPECT_EQ(box->SelectionHigh(), 5);
    // After the release a move no longer changes the caret, but pointerPos follows the mouse,
    // stopping at 6, the end of the text.
    box->OnMouseMove(500, 5, 0);
    EXPECT_EQ(box->cursor, 5);
    EXPECT_EQ(box->pointerPos, 6);
}

TEST_F(EditBoxTest, AClickNeverLandsInsideACharacter)
{
    SetText("a\xC3\xA9z"); // bytes are 10 pixels each: centres 5, 20, 20, 35
    uiMain.lastMouseX = 19;
    // x 19 is left of é's centre at 20, so the caret goes before é, at byte 1.
    box->OnMouseDown(1);
    EXPECT_EQ(box->cursor, 1);
    box->OnMouseUp(1);
    uiMain.lastMouseX = 21;
    box->OnMouseDown(1);
    // x 21 is right of é's centre, so the caret goes after both bytes of é, at byte 3.
    EXPECT_EQ(box->cursor, 3);
}

TEST_F(EditBoxTest, OnlyTheFocusedBoxShowsCaretAndSelection)
{
    SetText("abcd");
    Key(kLeft, true);
    // An unfocused box draws no selection or caret rectangle, only its text.
    EXPECT_TRUE(Drawn("rect").empty());
    ASSERT_EQ(painter.Kinds("text").size(), 1u);

    uiMain.SetFocus("Edit");
    // At this time the caret is drawn lit.
    timer.absoluteTime = 0.6;
    const std::vector<RecordedDraw> rects = Drawn("rect");
    ASSERT_EQ(rects.size(), 2u);
    // The selection covers "d", byte 3..4 at 10 pixels per character, drawn as half-transparent
    // white.
    EXPECT_EQ(rects[0].x, box->x + 30);
    EXPECT_EQ(rects[0].w, 10);
    EXPECT_EQ(rects[0].argb, 0x80FFFFFFu);
    // The caret is one pixel wide at the cursor, offset 3, which is the selection's low end after
    // Shift+Left.
    EXPECT_EQ(rects[1].x, box->x + 30);
    EXPECT_EQ(rects[1].w, 1);
    EXPECT_EQ(rects[1].argb, 0xFFFFFFFFu);

    // At this time the caret is in its dark phase: it is still drawn, but with alpha 0, now at
    // offset 4 after the Right key.
    timer.absoluteTime = 0.49;
    Key(kRight);
    const std::vector<RecordedDraw> off = Drawn("rect");
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].x, box->x + 40);
    EXPECT_EQ(off[0].argb >> 24, 0u);
    // The shared timer is reset so later tests start at time 0.
    timer.absoluteTime = 0.0;
}

TEST_F(EditBoxTest, MarginsAreTakenAsConfiguredOnAScaledScreen)
{
    // On a UI area twice the design, scaled margins would be twice the frame's corners.
    WeConfig::GetString("UI.WideEdit.Margins", "") = "8,6,8,6";
    // The style is made after its Margins key is set, so it reads 8,6,8,6.
    uiMain.CreateDefaultStyle("EditBox", "WideEdit");
    box->SetStyle("WideEdit", "");
    WeSetBackBufferSize(1600, 1200);
    Frame();
    Frame();
    // The frame's left corner scales to 16 pixels on the doubled screen, yet text still starts 8
    // pixels in.
    ASSERT_EQ(box->style->leftPx, 16);
    SetText("ab");
    WeList<int32_t> expected;
    // The base-class measurement from x + 8 is the expected result; the box's own centres must
    // match it at both ends.
    box->style->WeUIStyle::MeasureCharacterCenters(expected, box->text, box->x + 8);
    ASSERT_EQ(box->charCentres.GetCount(), 2);
    EXPECT_EQ(box->charCentres.First(), expected.First());
    EXPECT_EQ(box->charCentres.Last(), expected.Last());

    uiMain.SetFocus("Edit");
    timer.absoluteTime = 0.6;
    const std::vector<RecordedDraw> caret = Drawn("rect");
    ASSERT_EQ(caret.size(), 1u);
    // Two characters at 10 pixels each put the caret 20 pixels past the 8-pixel margin.
    EXPECT_EQ(caret[0].x, box->x + 8 + 20);
    const std::vector<RecordedDraw> texts = painter.Kinds("text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].x, box->x + 8);
    // The text area is narrowed by 8 pixels on each side.
    EXPECT_EQ(texts[0].w, box->w - 16);
    timer.absoluteTime = 0.0;
}

} // namespace
