/*
 * Runs the options screen. Enter loads the widgets, lists the device's resolutions and fills each
 * control from the audio device, game and localisation state. OnUIEvent sends each bound widget id
 * to a handler, and those handlers apply volume, brightness, language and bloom at once. The
 * resolution stays as text in the edit widget until Leave. Leave then either applies it to the
 * engine settings or, while the window mode waits for a restart, keeps it in
 * gameApp.restartWidth/restartHeight, and finally writes the options file. resolutionAtEntry,
 * lastTestSound and toldRestart hold for one visit and are reset by Enter.
 */
#include "MivoOptionsPhase.h"

#include "MivoConfirmationPhase.h"
#include "MivoGame.h"
#include "MivoGameScene.h"
#include "MivoMainMenuPhase.h"
#include "MivoMenuIngamePhase.h"
#include "MivoPlayGamePhase.h"
#include "MivoPlayerFile.h"
#include "MivoScreen.h"
#include "MivoUserData.h"
#include "WeAppWindow.h"
#include "WeAudioDevice.h"
#include "WeConfig.h"
#include "WeEngine.h"
#include "WeLocalization.h"
#include "WeRenderDevice.h"
#include "WeTimer.h"
#include "WeUICheckBox.h"
#include "WeUIComboBox.h"
#include "WeUIMain.h"
#include "WeUIScrollBar.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>

namespace
{

const char* const kWindow = "OptionsWindowRoot";
const char* const kResolutionEdit = "OptionsResolutionEdit";
const char* const kFittedNote = "OptionsResolutionNote";
const char* const kWindowedBox = "OptionsWindowedCheckBox";
const char* const kBloomBox = "OptionsBloomCheckBox";
constexpr float kTestSoundGap = 1.0f;
// Starting distance for the nearest-mode search: any mode closer than this replaces the request,
// so with no mode the request itself comes back.
constexpr int32_t kNoBestYet = 1000000;

template <typename T> T* Widget(const char* name)
{
    // Null both when no widget has the name and when it is of another type, so every helper below
    // skips a missing widget.
    return dynamic_cast<T*>(MivoFindWidget(name));
}

void SetScrollBar(const char* name, int32_t id, float value)
{
    if (auto* bar = Widget<WeUIScrollBar>(name))
    {
        bar->SetValue(value);
        // From here on, changes to the bar's value reach OnUIEvent with this id.
        bar->onValueChanged = {id, nullptr};
    }
}

float ScrollValue(const WeUIEvent* event)
{
    const auto* bar = dynamic_cast<const WeUIScrollBar*>(event->source);
    // Gives 0 when the event came from anything other than a scroll bar.
    return bar ? bar->value : 0.0f;
}

bool Checked(const char* name)
{
    const auto* box = Widget<WeUICheckBox>(name);
    // A missing box reads as unchecked.
    return box && box->isChecked;
}

void SetChecked(const char* name, bool checked)
{
    if (auto* box = Widget<WeUICheckBox>(name))
        box->isChecked = checked;
}

WeString EditText()
{
    const WeUIComponent* edit = MivoFindWidget(kResolutionEdit);
    // Empty when the edit widget is missing, and ParseResolution then rejects it.
    return edit ? edit->text : WeString();
}

// The display again in the window mode in use: a window; full screen first exclusive, then as a
// maximised window. The windowed option may differ: it waits for the next start.
bool ApplyDisplay()
{
    // windowedAtStart, not the windowed option, chooses the mode. Full screen that fails is
    // retried as a maximised window, windowed is simply tried twice, and the result is that of the
    // last attempt.
    const bool windowed = gameApp.windowedAtStart;
    engine.settings.displayMode = windowed ? WeDisplayMode::Windowed : WeDisplayMode::FullScreen;
    if (engine.ChangeDisplayMode())
        return true;
    engine.settings.displayMode = windowed ? WeDisplayMode::Windowed : WeDisplayMode::Maximised;
    return engine.ChangeDisplayMode();
}

// The resolution the next start asks for: one kept while a windowed change waits, else the one
// in use.
void NextStartSize(int32_t& width, int32_t& height)
{
    // Both sides must be positive: a kept size of 0 in either means none is waiting.
    const bool kept = gameApp.restartWidth > 0 && gameApp.restartHeight > 0;
    width = kept ? gameApp.restartWidth : engine.settings.width;
    height = kept ? gameApp.restartHeight : engine.settings.height;
}

void AppendLine(WeString& text, const char* key, const WeString& value)
{
    text += key;
    text += value;
    text += "\n";
}

WeString Decimal(int32_t value)
{
    WeString text;
    text.AppendInt(value);
    return text;
}

// Six decimals, the same in every locale.
WeString Fixed6(float value)
{
    char text[64];
    // std::to_chars ignores the locale, so 0.5f becomes "0.500000" on every system; the length
    // comes from result.ptr because the buffer is not terminated, and a conversion error writes
    // "0".
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return result.ec == std::errc() ? WeString(text, static_cast<int32_t>(result.ptr - text)) : WeString("0");
}

} // namespace

WeString MivoOptionsPhase::ResolutionText(int32_t width, int32_t height)
{
    // For example 1280 and 720 give "1280 x 720", the exact shape ParseResolution reads back.
    return Decimal(width) + " x " + Decimal(height);
}

bool MivoOptionsPhase::ParseResolution(const WeString& text, int32_t& width, int32_t& height)
{
    const int32_t split = text.Find(" x ");
    // Fails unless at least one character of width comes before the separator.
    if (split <= 0)
        return false;
    const WeString first = text.Substring(0, split), second = text.Substring(split + 3, text.GetLength());
    for (const WeString* part : {&first, &second})
    {
        // Each side must be 1 to 5 digits, so ToInt cannot overflow, and signs or spaces fail:
        // "1920 x 1080" gives 1920 and 1080, while "1920x1080", "-1 x 5" and "1 x 2 x 3" give
        // false.
        if (part->IsEmpty() || part->GetLength() > 5)
            return false;
        for (int32_t i = 0; i < part->GetLength(); ++i)
            if ((*part)[i] < '0' || (*part)[i] > '9')
                return false;
    }
    // The outputs are written only after both sides pass, so a failed parse leaves them as the
    // caller set them.
    width = first.ToInt();
    height = second.ToInt();
    return true;
}

void MivoOptionsPhase::ListModes(const WeList<WeDisplayModeSize>& modes, bool windowed, int32_t width,
                                 int32_t height, std::vector<WeString>& texts, int32_t& outWidth,
                                 int32_t& outHeight)
{
    // The lambda appends a text only when it is absent, so a size met twice is listed once, and
    // the asked size, offered at several points, stays where it first landed.
    texts.clear();
    const auto list = [&texts](int32_t listedWidth, int32_t listedHeight)
    {
        WeString text = ResolutionText(listedWidth, listedHeight);
        if (std::find(texts.begin(), texts.end(), text) == texts.end())
            texts.push_back(text);
    };
    // A window takes any size, fitted to the screen when too large: the size asked for stays,
    // listed among the modes in their order, so that the arrows lead away from it and back.
    const bool keepAsked = windowed && width > 0 && height > 0;
    outWidth = width;
    outHeight = height;
    int64_t best = kNoBestYet;
    for (const WeDisplayModeSize& mode : modes)
    {
        // Pairs compare width first, then height, so the asked size is listed just before the
        // first mode not smaller than it: asked 1600 x 900 among 1280 x 720 and 1920 x 1080 gives
        // 1280 x 720, 1600 x 900, 1920 x 1080.
        if (keepAsked && std::pair(mode.width, mode.height) >= std::pair(width, height))
            list(width, height);
        // Sum of the side differences in 64 bits; for full screen, 1600 x 900 against those two
        // modes gives 500 for each, and the strict < keeps 1280 x 720, the first.
        const int64_t distance =
            std::llabs(int64_t(mode.width) - width) + std::llabs(int64_t(mode.height) - height);
        if (!keepAsked && distance < best)
        {
            best = distance;
            outWidth = mode.width;
            outHeight = mode.height;
        }
        list(mode.width, mode.height);
    }
    // Appends the asked size when no mode was at least as large, or when there are no modes at
    // all.
    if (keepAsked)
        list(width, height);
}

void MivoOptionsPhase::ListResolutions(bool windowed, int32_t width, int32_t height, int32_t& outWidth,
                                       int32_t& outHeight)
{
    // The modes are enumerated again on every call, so the list follows the device at that moment.
    renderDevice.EnumerateDisplayModes();
    ListModes(renderDevice.displayModes, windowed, width, height, resolutions, outWidth, outHeight);
}

void MivoOptionsPhase::Enter()
{
    uiMain.LoadComponents("Options");
    MivoSetClickId("OptionsBackButton", kBackId);
    // A resolution kept for the next start is the one shown again.
    int32_t wantedWidth = 0, wantedHeight = 0;
    NextStartSize(wantedWidth, wantedHeight);
    int32_t width = 0, height = 0;
    // The list is built for the windowed option rather than the mode in use, and its pick, not the
    // wanted size, becomes the shown and entry resolution.
    ListResolutions(gameApp.windowed, wantedWidth, wantedHeight, width, height);
    // ApplyResolution compares the shown text with this value to skip an unchanged resolution, and
    // falls back to it when a new one fails.
    resolutionAtEntry = ResolutionText(width, height);
    ShowResolution(resolutionAtEntry);
    MivoSetClickId("OptionsResolutionLeft", kResolutionLeftId);
    MivoSetClickId("OptionsResolutionRight", kResolutionRightId);

    SetScrollBar("OptionsMusicScrollbar", kMusicId, audioDevice.GetMusicVolume(0));
    // The player's own volume, also while the effects are muted in the background.
    SetScrollBar("OptionsSoundScrollbar", kSoundId, audioDevice.GetSoundVolume());
    SetScrollBar("OptionsBrightnessScrollbar", kBrightnessId, gameApp.brightness);

    if (auto* languages = Widget<WeUIComboBox>("OptionsLanguageCombo"))
    {
        WeList<WeString> names;
        localization.GetLanguageNames(names);
        languages->SetItems(names);
        languages->SelectItem(localization.currentIndex, -1);
        languages->onChanged = {kLanguageId, nullptr};
    }
    MivoSetClickId(kBloomBox, kBloomId);
    SetChecked(kBloomBox, gameApp.bloom);
    SetChecked(kWindowedBox, gameApp.windowed);
    // The windowed box gets kWindowedId only when opened from the main menu; from the pause menu
    // it is dimmed and never bound to ChangeWindowed.
    if (openedFromMainMenu)
        MivoSetClickId(kWindowedBox, kWindowedId);
    else
    {
        MivoDimWindow(kWindowedBox);
        MivoDimWindow("OptionsWindowedLabel");
    }
    // A negative value means no test sound yet, so the first volume change plays one at once;
    // toldRestart lets TellRestart speak once per visit.
    lastTestSound = -1.0f;
    toldRestart = false;
    uiMain.ShowComponent(kWindow);
}

void MivoOptionsPhase::Leave()
{
    int32_t width = 0, height = 0;
    // While the window mode waits for a restart, the display is left alone: a parsable shown size
    // is kept for the next start, and an unparsable one leaves any earlier kept size.
    if (!gameApp.DisplayWaitsForRestart())
        ApplyResolution();
    else if (ParseResolution(EditText(), width, height))
    {
        gameApp.restartWidth = width;
        gameApp.restartHeight = height;
    }
    // This is set before SaveOptions, which writes the windowed option and the kept size, so the
    // file holds what the next start uses.
    if (gameApp.windowed != gameApp.windowedAtStart)
        gameApp.restartPending = true;
    uiMain.CloseComponent(kWindow);
    SaveOptions();
}

void MivoOptionsPhase::ApplyResolution()
{
    const WeString chosen = EditText();
    int32_t width = 0, height = 0;
    // Nothing happens when the text is unchanged since Enter or is not "W x H".
    if (chosen == resolutionAtEntry || !ParseResolution(chosen, width, height))
        return;
    engine.settings.width = width;
    engine.settings.height = height;
    // When the display change fails, the entry resolution is written back and applied again; the
    // result of that second attempt is not checked.
    if (ApplyDisplay() || !ParseResolution(resolutionAtEntry, width, height))
        return;
    engine.settings.width = width;
    engine.settings.height = height;
    ApplyDisplay();
}

WeString MivoOptionsPhase::OptionsFileText()
{
    int32_t width = 0, height = 0;
    NextStartSize(width, height);
    // Nine lines: the section header, then one key=value pair per setting, each ending in a
    // newline, e.g. "ResolutionWidth=1280".
    WeString text("[Options]\n");
    AppendLine(text, "ResolutionWidth=", Decimal(width));
    AppendLine(text, "ResolutionHeight=", Decimal(height));
    // The player's own volume: a save while muted in the background must not silence the game.
    AppendLine(text, "SoundVolume=", Fixed6(audioDevice.GetSoundVolume()));
    AppendLine(text, "MusicVolume=", Fixed6(audioDevice.GetMusicVolume(0)));
    AppendLine(text, "Brightness=", Fixed6(gameApp.brightness));
    AppendLine(text, "Language=", localization.GetLanguageName());
    AppendLine(text, "Bloom=", gameApp.bloom ? "1" : "0");
    AppendLine(text, "Windowed=", gameApp.windowed ? "1" : "0");
    return text;
}

bool MivoOptionsPhase::SaveOptions()
{
    const WeString text = OptionsFileText();
    // The text goes out as GetLength bytes from GetData, with no terminator.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.GetData());
    // Without a player folder there is no file to write.
    const bool saved = !gameApp.optionsPath.IsEmpty() &&
                       MivoWritePlayerFile((gameApp.optionsPath + ".ini").GetData(),
                                           std::vector<uint8_t>(bytes, bytes + text.GetLength()));
    // Set on the global instance because this method is static; a false result leaves the options
    // owed to a later save.
    optionsPhase.optionsOwed = !saved;
    // A file that was not written holds older options than those in use.
    if (saved)
    {
        WeConfig::Load(gameApp.optionsKey);
        userData.SaveWhatIsOwed(); // a save point
    }
    return saved;
}

bool MivoOptionsPhase::OnUIEvent(WeUIEvent* event)
{
    // Returns true for each id this screen binds and false for any other.
    switch (event->id)
    {
    case kMusicId:
        audioDevice.SetMusicVolume(ScrollValue(event), 0);
        return true;
    case kSoundId:
        audioDevice.SetSoundVolume(ScrollValue(event));
        // Every step of the sound bar asks for a test sound, and PlayTestSound throttles them.
        PlayTestSound();
        return true;
    case kBrightnessId:
        gameApp.brightness = ScrollValue(event);
        // The value is stored first so ChangeBrightness reads it; it is saved on Leave even when
        // there is no scene to show it.
        ChangeBrightness();
        return true;
    case kLanguageId:
        ChangeLanguage();
        return true;
    case kBloomId:
        ChangeBloom();
        return true;
    case kResolutionLeftId:
    case kResolutionRightId:
        StepResolution(event->id == kResolutionLeftId ? -1 : 1);
        return true;
    case kWindowedId:
        ChangeWindowed();
        return true;
    case kBackId:
        // A change that waits for the next start said so when it was made.
        MivoPlaySelectionSound();
        Return();
        return true;
    default:
        return false;
    }
}

void MivoOptionsPhase::HandleInput()
{
    if (!MivoEscapeClicked())
        return;
    MivoPlaySelectionSound();
    // Escape goes through the same path as the Back button, so any change to Back applies here
    // too.
    WeUIEvent back = MivoMadeEvent(kBackId);
    OnUIEvent(&back);
}

void MivoOptionsPhase::ShowResolution(const WeString& text)
{
    MivoSetWidgetText(kResolutionEdit, text);
    // The note follows the windowed option, not the mode in use.
    MivoSetWidgetText(kFittedNote, FittedNote(text, gameApp.windowed));
}

WeString MivoOptionsPhase::FittedNote(const WeString& resolution, bool windowed)
{
    int32_t width = 0, height = 0;
    // Full screen and unparsable text get no note.
    if (!windowed || !ParseResolution(resolution, width, height))
        return WeString();
    int32_t fittedWidth = width, fittedHeight = height;
    // The frame every window of the game has.
    WeFitClientToScreen(WeWindowStyle::CaptionMinimise, fittedWidth, fittedHeight);
    // Unchanged sides mean the window fits as asked.
    if (fittedWidth == width && fittedHeight == height)
        return WeString();
    return localization.Translate("UI: Window fitted") + " " + ResolutionText(fittedWidth, fittedHeight);
}

void MivoOptionsPhase::StepResolution(int32_t step)
{
    // The position comes from the shown text; a text not in the list, such as an empty one, makes
    // both arrows do nothing.
    const auto shown = std::find(resolutions.begin(), resolutions.end(), EditText());
    if (shown == resolutions.end())
        return;
    const int32_t index = static_cast<int32_t>(shown - resolutions.begin()) + step;
    // Clamped, not wrapped: left on the first entry lands on that same entry and returns below
    // without a restart note.
    const WeString& chosen = resolutions[std::clamp(index, 0, static_cast<int32_t>(resolutions.size()) - 1)];
    if (chosen == *shown)
        return;
    ShowResolution(chosen);
    // Each real step asks to tell about the restart, but TellRestart speaks only once per visit.
    if (gameApp.DisplayWaitsForRestart())
        TellRestart();
}

void MivoOptionsPhase::ChangeWindowed()
{
    gameApp.windowed = Checked(kWindowedBox);
    int32_t width = 0, height = 0;
    // A failed parse leaves 0 x 0, which ListModes treats as no size asked, so the nearest mode to
    // it, the one with the smallest sum of sides, is taken.
    ParseResolution(EditText(), width, height);
    int32_t outWidth = 0, outHeight = 0;
    // Full screen snaps the shown size to the nearest device mode, while a window keeps it and
    // lists it among the modes.
    ListResolutions(gameApp.windowed, width, height, outWidth, outHeight);
    ShowResolution(ResolutionText(outWidth, outHeight));
    // Setting the box back to the start mode does not withdraw a message already shown.
    if (gameApp.windowed != gameApp.windowedAtStart)
        TellRestart();
}

void MivoOptionsPhase::TellRestart()
{
    // std::exchange returns the old flag and sets it, so only the first call in a visit shows the
    // dialog.
    if (std::exchange(toldRestart, true))
        return;
    confirmationPhase.Show("Medium", "UI: Restart game to apply", nullptr, true);
}

void MivoOptionsPhase::ChangeBloom()
{
    gameApp.bloom = Checked(kBloomBox);
    gameApp.ApplyBloom();
    if (!ApplyDisplay())
    {
        // The device cannot show bloom: the option goes back.
        gameApp.bloom = false;
        SetChecked(kBloomBox, false);
        gameApp.ApplyBloom();
        ApplyDisplay();
    }
    // Switches to this same phase, entering it again as ChangeLanguage does.
    phaseStack.Request(this, WePhaseCommand::Switch);
}

void MivoOptionsPhase::ChangeLanguage()
{
    MivoPlaySelectionSound();
    const auto* languages = Widget<WeUIComboBox>("OptionsLanguageCombo");
    // Without the combo box, the first language is chosen.
    localization.SelectLanguage(languages ? languages->GetSelectedIndex() : 0);
    // The keyboard layout is set after the language is selected, so it follows the new one.
    gameApp.KeyboardLayoutForLanguage();
    // Entered again, with the texts of the new language.
    phaseStack.Request(this, WePhaseCommand::Switch);
}

void MivoOptionsPhase::ChangeBrightness()
{
    // From the main menu, or with no scene loaded, only gameApp.brightness changes, and it reaches
    // the file on Leave.
    if (openedFromMainMenu || !playGamePhase.scene)
        return;
    WeSceneConfig& config = playGamePhase.scene->config;
    // The slider's midpoint is neutral: 0.5 gives a scene brightness of 0, and 0.75 gives 0.25.
    config.Brightness = gameApp.brightness - 0.5f;
    config.SetupRenderDevice();
}

void MivoOptionsPhase::PlayTestSound()
{
    const float now = timer.absoluteTimeFloat;
    // Plays only when more than kTestSoundGap seconds have passed: with the last sound at 10.0, a
    // change at 10.8 is silent, and one at 11.2 plays and becomes the new last.
    if (lastTestSound >= 0.0f && now - lastTestSound <= kTestSoundGap)
        return;
    WePlaySound("Sound.Effects.mi_TestSound");
    lastTestSound = now;
}

void MivoOptionsPhase::Return()
{
    // The flag set by the opener picks the way back: the main menu, or else the in-game menu
    // phase.
    WeAbstractPhase* back =
        optionsPhase.openedFromMainMenu ? static_cast<WeAbstractPhase*>(&mainMenuPhase) : &menuIngamePhase;
    phaseStack.Request(back, WePhaseCommand::Switch);
}
