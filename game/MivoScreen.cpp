/*
 * Helpers that menu screens call with widget names, over the global UI, input, config and
 * localization objects. Each widget helper looks the component up in uiMain on every call and does
 * nothing when the name is not found, so a layout without that widget costs nothing. Showing,
 * hiding, dimming and undimming all go through one setter that writes the enabled flag and the
 * colour alpha together. The input helpers consume clicks so that a phase lower on the stack does
 * not react to them. The config helpers build their keys from numbers.
 */
#include "MivoScreen.h"

#include "MivoPlaceKey.h"
#include "WeAudioDevice.h"
#include "WeConfig.h"
#include "WeInput.h"
#include "WeLocalization.h"
#include "WeUIMain.h"
#include "WeUIMultiList.h"

namespace
{

// The alpha of a covered window: it stays half visible while SetUsable clears its enabled flag.
constexpr float kDimmedAlpha = 0.5f;

// The enabled flag and the alpha change together, so a widget hidden with alpha 0 is also disabled
// and takes no clicks.
void SetUsable(const WeString& name, bool enabled, float alpha)
{
    if (WeUIComponent* widget = MivoFindWidget(name))
    {
        widget->enabled = enabled;
        widget->colour.a = alpha;
    }
}

} // namespace

WeUIComponent* MivoFindWidget(const WeString& name)
{
    return uiMain.GetComponent(name);
}

void MivoSetClickId(const WeString& name, int32_t id)
{
    if (WeUIComponent* button = MivoFindWidget(name))
        button->onMouseUp = {id, nullptr};
}

void MivoSetWidgetText(const WeString& name, const WeString& text)
{
    if (WeUIComponent* widget = MivoFindWidget(name))
        widget->text = text;
}

void MivoSetWidgetNumber(const WeString& name, int32_t value)
{
    WeString text;
    text.AppendInt(value);
    MivoSetWidgetText(name, text);
}

void MivoSetWidgetShown(const WeString& name, bool shown)
{
    SetUsable(name, shown, shown ? 1.0f : 0.0f);
}

void MivoDimWindow(const WeString& name)
{
    SetUsable(name, false, kDimmedAlpha);
}

void MivoUndimWindow(const WeString& name)
{
    SetUsable(name, true, 1.0f);
}

WeUIEvent MivoMadeEvent(int32_t id)
{
    WeUIEvent event;
    event.id = id;
    return event;
}

WeString MivoKeptInLine(const std::string& path, bool owed)
{
    // The owed case wins over any path: while the copy is owed, no path is shown, even a non-empty
    // one.
    if (owed)
        return "\n" + localization.Translate("UI: Not copied yet");
    return path.empty() ? WeString() : "\n" + localization.Translate("UI: Kept in") + " " + path.c_str();
}

int32_t MivoRemappedMap(int32_t region, int32_t table)
{
    WeString key("Mivo.Remap.Map");
    key.AppendInt(region);
    // The table has at least three digits: region 1 and table 7 give "Mivo.Remap.Map1007", the key
    // RemapMapId in MivoUserData.cpp reads for n 7.
    key.AppendInt(table, 3);
    return WeConfig::GetInt(key, 0);
}

WeString MivoMapName(int32_t mapId)
{
    WeString key("db");
    const MivoPlaceKey place = MivoPlaceKey::Of(mapId);
    key.AppendInt(place.region, 3);
    key += ".Table";
    key.AppendInt(place.number);
    const WeString name = WeConfig::GetString(key + ".Name", "");
    const WeString translated = "Map: " + name;
    // An unconfigured table gives an empty name, and a language without the "Map: " key gets the
    // untranslated name.
    return localization.HasKey(translated) ? localization.Translate(translated) : name;
}

void MivoPlaySelectionSound()
{
    WePlaySound("Sound.Effects.mm_izbor");
}

bool MivoEscapeClicked()
{
    return input.UseKeyClicked(kMivoEscapeKey);
}

void MivoTakeAllClicks()
{
    // Each Use call takes that key's click for this frame; the results are dropped because only
    // the consuming matters.
    for (int32_t key = 0; key < WeInput::kKeyCount; ++key)
        input.UseKeyClicked(key);
    for (int32_t button = 0; button < WeInput::kMouseButtonCount; ++button)
        input.UseMouseClicked(button);
    for (int32_t button = 0; button < WeInput::kJoyButtonCount; ++button)
        input.UseJoyClicked(button);
}

bool MivoScrollRowIntoView(WeUIMultiList& list, int32_t row)
{
    const WeUIComponent* cell = list.GetCell(0, row);
    // A row without a cell in column 0 has nothing to show, so it counts as done.
    if (!cell)
        return true;
    if (list.h <= 0)
        return false;
    // The rows as they stand now, not as the last frame laid them out.
    list.UpdateLayout(true, true);
    const WeUIScrollFrame& frame = *list.scrollFrame;
    const int32_t overflow = frame.contents->h - frame.viewH;
    // Contents no taller than the view cannot scroll, and the division below would have no range.
    if (overflow <= 0)
        return true;
    // The row's top in the scrolled contents' own coordinates, independent of the current scroll.
    const int32_t top = cell->y - frame.contents->y;
    // The current offset in pixels, recovered from the scrollbar's normalised value.
    int32_t offset = WeScrollOffset(frame.contents->h, frame.viewH, frame.vScroll->value);
    // A row above the view is aligned to its top, a row below to its bottom, and a row already
    // inside is left alone. Example: view 100, contents 300, overflow 200, offset 0, row top 250
    // and height 20: 270 > 100, so the offset becomes 170.
    if (top < offset)
        offset = top;
    else if (top + cell->h > offset + frame.viewH)
        offset = top + cell->h - frame.viewH;
    // The scrollbar takes a fraction of the overflow: 170 / 200 gives 0.85.
    frame.vScroll->SetValue(static_cast<float>(offset) / static_cast<float>(overflow));
    // A second layout pass, so the cells stand at the new scroll position in this frame.
    list.UpdateLayout(true, true);
    return true;
}
