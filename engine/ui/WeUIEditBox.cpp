/*
 * Implements the one-line edit box and its default style. Keys arrive through OnKeyDown:
 * HandleEditKey first runs the Ctrl shortcuts and then the editing keys, and only keys it does not
 * consume and that are negative become typed characters through TypeCharacter. Mouse presses and
 * moves map the pointer's x onto byte offsets through charCentres, which RebuildCentres fills from
 * the style. Edits keep cursor and anchor as byte offsets clamped into the text, and the style
 * draws the selection band and the caret from those two offsets.
 */
#include "WeUIEditBox.h"

#include "WeConfig.h"
#include "WeInput.h"
#include "WeTimer.h"
#include "WeUIMain.h"
#include "win32/Win32Clipboard.h"

#include <cmath>
#include <cstring>

namespace
{

// Key codes of the input layer.
constexpr int32_t kKeyEscape = 1, kKeyBackspace = 14, kKeyEnter = 28, kKeyX = 45, kKeyC = 46, kKeyV = 47,
                  kKeyPadEnter = 156, kKeyHome = 199, kKeyLeft = 203, kKeyRight = 205, kKeyEnd = 207,
                  kKeyDelete = 211;
// Strings store their length in 16 bits wherever they are written out.
constexpr int32_t kMaxTextBytes = 65535;

// Keeps offsets inside 0..length when the text may have shrunk, e.g. Clamp(12, 0, 7) gives 7.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Rounds half away from zero, since the cast truncates toward zero after the 0.5 shift: 2.5 gives
// 3 and -2.5 gives -3.
int32_t Nearest(float v)
{
    return static_cast<int32_t>(v < 0 ? v - 0.5f : v + 0.5f);
}

// Pixel width of the text in the style's font as the painter measures it; the measured height is
// discarded.
int32_t TextWidth(const WeUIStyle& style, const WeString& text)
{
    int32_t w = 0, h = 0;
    uiMain.painter->MeasureText(style.font.font, text, &w, &h);
    return w;
}

} // namespace

// Without a style nothing is measured and the previous centres are kept; the box's x is the origin
// the centres are measured from.
void WeUIEditBox::RebuildCentres()
{
    if (style)
        style->MeasureCharacterCenters(charCentres, text, x);
}

// Counts characters, not bytes, by stepping NextCharPos from offset 0, so "aé" (three UTF-8 bytes)
// gives 2.
int32_t WeUIEditBox::CountCharacters(const WeString& s) const
{
    int32_t count = 0;
    for (int32_t at = 0; at < s.GetLength(); at = s.NextCharPos(at))
        ++count;
    return count;
}

// The cursor is the high end, so the caret shows after the text; e.g. for 5 bytes the selection is
// 0..5.
void WeUIEditBox::ResetCursor()
{
    anchor = 0;
    cursor = text.GetLength();
    RebuildCentres();
}

// Only the cursor is clamped; the anchor is left as it is unless collapse copies the cursor into
// it.
void WeUIEditBox::Refresh(bool collapse)
{
    cursor = Clamp(cursor, 0, text.GetLength());
    if (collapse)
        anchor = cursor;
    RebuildCentres();
}

// Splices out bytes lo..hi and puts both ends at lo, e.g. "hello" with selection 1..3 becomes
// "hlo" with the caret at 1.
void WeUIEditBox::DeleteSelection()
{
    if (!HasSelection())
        return;
    const int32_t lo = SelectionLow(), hi = SelectionHigh();
    text = text.Substring(0, lo) + text.Substring(hi, text.GetLength());
    cursor = lo;
    anchor = cursor;
    RebuildCentres();
}

// Follows the Win32 clipboard protocol: open, empty, hand over a movable global block holding the
// zero-terminated bytes as CF_TEXT, close. Once SetClipboardData succeeds the system owns the
// block, so it is freed here only when the lock or the hand-over fails.
void WeUIEditBox::CopySelection()
{
    if (!HasSelection() || !win32::OpenClipboard(nullptr))
        return;
    win32::EmptyClipboard();
    const int32_t lo = Clamp(SelectionLow(), 0, text.GetLength());
    const int32_t hi = Clamp(SelectionHigh(), 0, text.GetLength());
    const size_t count = static_cast<size_t>(hi - lo);
    // One byte more than the selection for the terminating zero that CF_TEXT needs.
    win32::HGLOBAL block = win32::GlobalAlloc(win32::GMEM_MOVEABLE, count + 1);
    if (block)
    {
        char* bytes = static_cast<char*>(win32::GlobalLock(block));
        if (bytes)
        {
            std::memcpy(bytes, text.GetData() + lo, count);
            bytes[count] = 0;
            win32::GlobalUnlock(block);
            if (!win32::SetClipboardData(win32::CF_TEXT, block))
                win32::GlobalFree(block);
        }
        else
            win32::GlobalFree(block);
    }
    win32::CloseClipboard();
}

// Reads CF_TEXT bounded by the block's size in case no zero byte ends it, filters it character by
// character into kept and inserts that at the cursor, collapsing the selection behind the new
// text. It does not delete a selection itself; Ctrl+V deletes it before calling this.
void WeUIEditBox::Paste()
{
    if (!win32::OpenClipboard(nullptr))
        return;
    win32::HANDLE data = win32::GetClipboardData(win32::CF_TEXT);
    const char* bytes = data ? static_cast<const char*>(win32::GlobalLock(data)) : nullptr;
    if (bytes)
    {
        const WeString pasted(bytes, static_cast<int32_t>(strnlen(bytes, win32::GlobalSize(data))));
        win32::GlobalUnlock(data);
        // Two budgets: roomChars against maxLength in characters, roomBytes against the 16-bit
        // limit. E.g. maxLength 30 with 28 characters present lets at most 2 in; with roomChars at
        // zero or below the loop never runs and kept stays empty.
        int32_t roomChars = maxLength - CountCharacters(text);
        const int32_t roomBytes = kMaxTextBytes - text.GetLength();
        WeString kept;
        for (int32_t at = 0; at < pasted.GetLength() && roomChars > 0;)
        {
            // What typing never gives is dropped: bytes that are no character, control codes.
            const int32_t start = at;
            uint32_t code = 0;
            // A byte that starts no valid character is skipped on its own, so a stray byte costs
            // only itself.
            if (!pasted.DecodeValidChar(at, code))
            {
                ++at;
                continue;
            }
            if (!WeIsTypableChar(code))
                continue;
            // Stops at the first character that would pass the byte budget instead of skipping it,
            // so kept is a prefix of the filtered paste.
            if (kept.GetLength() + at - start > roomBytes)
                break;
            kept.Append(pasted.GetData() + start, at - start);
            --roomChars;
        }
        cursor = Clamp(cursor, 0, text.GetLength());
        text.Insert(kept, cursor);
        // The caret lands after the inserted bytes; the anchor follows so nothing stays selected.
        cursor += kept.GetLength();
        anchor = cursor;
    }
    win32::CloseClipboard();
}

// Queued only when the pair's id is set; the UI manager then hands it to its callback or to the
// phases.
void WeUIEditBox::ReportEnter()
{
    QueueEvent(enterReport);
}

void WeUIEditBox::ReportEscape()
{
    QueueEvent(escapeReport);
}

// Acts only with Ctrl alone: with Shift or Alt also held these keys do nothing here. Cut copies
// before deleting so the clipboard receives the bytes, and paste deletes first so the pasted text
// replaces the selection.
void WeUIEditBox::HandleShortcut(int32_t key)
{
    if (!input.ctrl || input.alt || input.shift)
        return;
    if (key == kKeyX)
    {
        CopySelection();
        DeleteSelection();
    }
    else if (key == kKeyC)
        CopySelection();
    else if (key == kKeyV)
    {
        DeleteSelection();
        Paste();
    }
}

// Shift keeps the anchor and so extends the selection; without Shift the selection collapses onto
// the new position. Refresh clamps, so Home, End and arrows cannot leave the text.
void WeUIEditBox::MoveCursor(int32_t to)
{
    cursor = to;
    Refresh(!input.shift);
}

// Shortcuts run for every key and the key still goes through the switch. collapsing is read after
// the shortcuts and before any move, so Left or Right without Shift on a selection jumps to one of
// its ends instead of stepping.
bool WeUIEditBox::HandleEditKey(int32_t key)
{
    HandleShortcut(key);
    const bool collapsing = !input.shift && HasSelection();
    switch (key)
    {
    case kKeyEscape:
        ReportEscape();
        return true;
    case kKeyEnter:
    case kKeyPadEnter:
        ReportEnter();
        return true;
    case kKeyBackspace:
    case kKeyDelete:
        if (HasSelection())
            DeleteSelection();
        else
        {
            cursor = Clamp(cursor, 0, text.GetLength());
            // Backspace removes the character before the caret, Delete the one after it; in "abcd"
            // with the caret at 3, Backspace removes 2..3 and Delete removes 3..4.
            const int32_t from = key == kKeyBackspace ? text.PrevCharPos(cursor) : cursor;
            const int32_t to = key == kKeyBackspace ? cursor : text.NextCharPos(cursor);
            text = text.Substring(0, from) + text.Substring(to, text.GetLength());
            cursor = from;
            Refresh(true);
        }
        return true;
    case kKeyHome:
        MoveCursor(0);
        return true;
    case kKeyEnd:
        MoveCursor(text.GetLength());
        return true;
    case kKeyLeft:
        // With a selection and no Shift, Left goes to the low end and Right to the high end;
        // otherwise the cursor moves one character.
        MoveCursor(collapsing ? SelectionLow() : text.PrevCharPos(cursor));
        return true;
    case kKeyRight:
        MoveCursor(collapsing ? SelectionHigh() : text.NextCharPos(cursor));
        return true;
    default:
        return false;
    }
}

// Encodes the code point into typed, then either replaces the selection or inserts at the caret. A
// replacement is bounded only by the byte limit; an insertion also needs room under maxLength, so
// maxLength 0 or below blocks all insertion without a selection.
void WeUIEditBox::TypeCharacter(uint32_t code)
{
    WeString typed;
    typed.AppendChar(code);
    const int32_t length = text.GetLength();
    const int32_t lo = Clamp(SelectionLow(), 0, length), hi = Clamp(SelectionHigh(), 0, length);
    if (HasSelection())
    {
        // Even a replaced selection can grow the text by a few bytes.
        if (length - (hi - lo) + typed.GetLength() <= kMaxTextBytes)
        {
            text = text.Substring(0, lo) + typed + text.Substring(hi, length);
            cursor = lo + typed.GetLength();
        }
    }
    else if (maxLength > 0 && CountCharacters(text) < maxLength && length + 4 <= kMaxTextBytes)
    {
        cursor = Clamp(cursor, 0, length);
        text.Insert(typed, cursor);
        cursor += typed.GetLength();
    }
    // Collapses in every case, so a refused keystroke over a selection still drops that selection.
    Refresh(true);
}

// Consumed editing keys are marked used in the input layer and go no further. Only negative keys
// reach typing, negated into the code point, e.g. -233 becomes 233; widening to 64 bits first
// keeps the negation defined for the most negative int32.
void WeUIEditBox::OnKeyDown(int32_t key)
{
    if (HandleEditKey(key))
    {
        WeUIComponent::OnKeyUp(key);
        input.UseKeyClicked(key);
        return;
    }
    if (key >= 0)
        return;
    const uint32_t code = static_cast<uint32_t>(-static_cast<int64_t>(key));
    // Control codes are keys, not text; a lone half of a surrogate pair has no UTF-8 form.
    if (!WeIsTypableChar(code))
        return;
    TypeCharacter(code);
    WeUIComponent::OnKeyDown(key);
}

// Searches the half-open spans [previous, centre) for px; the index of the matching entry becomes
// pointerPos, so the caret goes before the first character whose middle lies right of the pointer.
// E.g. centres 10, 20, 30 and px 15 give 1; past the last centre pointerPos stays at the text's
// end.
void WeUIEditBox::OnMouseMove(int32_t px, int32_t py, int32_t pz)
{
    pointerPos = text.GetLength();
    int32_t previous = 0, i = 0;
    for (const int32_t centre : charCentres)
    {
        if (previous <= px && px < centre)
        {
            pointerPos = i;
            break;
        }
        previous = centre;
        ++i;
    }
    // While dragging only the cursor follows the pointer; the anchor from the press stays, which
    // widens the selection.
    if (selecting)
    {
        cursor = Clamp(pointerPos, 0, text.GetLength());
        RebuildCentres();
    }
    WeUIComponent::OnMouseMove(px, py, pz);
}

// Maps the last known mouse position through OnMouseMove after rebuilding the centres, then puts
// both cursor and anchor there, so a press collapses any selection. Any button places the caret;
// only button 0 starts a drag.
void WeUIEditBox::OnMouseDown(int32_t button)
{
    if (button == 0)
        selecting = true;
    RebuildCentres();
    OnMouseMove(uiMain.lastMouseX, uiMain.lastMouseY, 0);
    cursor = Clamp(pointerPos, 0, text.GetLength());
    anchor = cursor;
    RebuildCentres();
    WeUIComponent::OnMouseDown(button);
}

// Ends the drag and moves the cursor to the last mapped position while keeping the anchor, so a
// dragged selection survives the release.
void WeUIEditBox::OnMouseUp(int32_t button)
{
    selecting = false;
    cursor = Clamp(pointerPos, 0, text.GetLength());
    RebuildCentres();
    WeUIComponent::OnMouseUp(button);
}

// Both colours come from the configuration under UI.<style name>.SelectionColor and UI.<style
// name>.CursorColor, each with a default when absent.
WeUIDefaultEditBoxStyle::WeUIDefaultEditBoxStyle(const WeString& styleName)
    : WeUIStyle(styleName),
      selectionColor(static_cast<uint32_t>(
          WeConfig::GetString("UI." + styleName + ".SelectionColor", "#80FFFFFF").ToInt(10))),
      cursorColor(static_cast<uint32_t>(
          WeConfig::GetString("UI." + styleName + ".CursorColor", "#FFFFFFFF").ToInt(10)))
{
}

void WeUIDefaultEditBoxStyle::MeasureCharacterCenters(WeList<int32_t>& out, const WeString& text,
                                                      int32_t x0) const
{
    WeUIStyle::MeasureCharacterCenters(out, text, x0 + marginLeft);
}

// The band starts after the width w1 of the text before the selection and spans w2; the caret sits
// at w1 when the cursor is the low end, else at w1 + w2. E.g. widths 40 and 25 put the caret at 40
// for a backward selection and at 65 for a forward one, both offset by x plus the left margin.
void WeUIDefaultEditBoxStyle::DrawMarks(const WeUIEditBox& box) const
{
    const int32_t length = box.text.GetLength();
    const int32_t lo = Clamp(box.SelectionLow(), 0, length), hi = Clamp(box.SelectionHigh(), 0, length);
    const int32_t w1 = TextWidth(*this, box.text.Substring(0, lo));
    const int32_t w2 = TextWidth(*this, box.text.Substring(lo, hi));
    const int32_t caretX = box.cursor < box.anchor ? w1 : w1 + w2;
    int32_t top = 0, bottom = box.h;
    // With a texture, top and bottom move in by the margins scaled from texture height to box
    // height: box height 40, texture height 20 and margins of 4 give top 8 and bottom 32. Without
    // a texture, or with zero texture height, the marks span the whole box.
    if (texture)
    {
        int32_t tw = 0, th = 0;
        uiMain.painter->GetTextureSize(texture, &tw, &th);
        if (th > 0)
        {
            top = Nearest(static_cast<float>(box.h) * static_cast<float>(marginTop) / static_cast<float>(th));
            bottom = Nearest(static_cast<float>(box.h) *
                             (1.0f - static_cast<float>(marginBottom) / static_cast<float>(th)));
        }
    }
    const int32_t left = box.x + marginLeft;
    if (hi != lo)
        uiMain.painter->DrawRectangle(left + w1, box.y + top, w2, bottom - top, selectionColor, nullptr,
                                      BLENDMODE_NORMAL);
    // The truncated double of the time changes every half second; odd values show the caret
    // colour, even ones clear its top byte, the alpha of an ARGB value, so the caret draws
    // invisible.
    const int64_t blink = static_cast<int64_t>(std::trunc(timer.absoluteTime * 2.0)) % 2;
    const uint32_t caret = blink == 1 ? cursorColor : (cursorColor & 0x00FFFFFFu);
    uiMain.painter->DrawRectangle(left + caretX, box.y + top, 1, bottom - top, caret, nullptr,
                                  BLENDMODE_NORMAL);
}

// The frame is drawn first, the marks over it and the text last, so the selection band lies
// beneath the glyphs.
void WeUIDefaultEditBoxStyle::Draw(WeUIComponent* component)
{
    if (texture)
        DrawFrame(component->x, component->y, component->w, component->h,
                  WeUIColourToArgb(component->normalColour), texture);
    // Styles are shared by name, so the component may be of another type: then no marks.
    const WeUIEditBox* box = dynamic_cast<const WeUIEditBox*>(component);
    if (box && uiMain.HasFocus(box))
        DrawMarks(*box);
    // The text is laid inside the left and right margins, at the box's own y and height.
    DrawText(component->text, component->x + marginLeft, component->y,
             component->w - marginRight - marginLeft, component->h, component->normalColour,
             component->selected, component->hoverColour);
}
