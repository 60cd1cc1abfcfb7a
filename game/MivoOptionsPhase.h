// The options screen: resolution, windowed mode, music and effects volumes, brightness, language
// and bloom. Volumes, brightness, language and bloom apply at once, the resolution when the screen
// closes, the windowed mode at the next start; so does a resolution chosen while a windowed change
// waits. A change that waits says so at once, and the display in use keeps its window mode. A
// window too large for the screen is said to be fitted smaller. Every close writes the options
// file and reloads it into the configuration store. Opened from the main menu or the pause menu,
// it returns there.
#pragma once

#include "WeList.h"
#include "WePhaseStack.h"
#include "WeString.h"

#include <cstdint>
#include <vector>

struct WeDisplayModeSize;

class MivoOptionsPhase : public WeAbstractPhase
{
public:
    static constexpr int32_t kMusicId = 10;
    static constexpr int32_t kSoundId = 11;
    static constexpr int32_t kBrightnessId = 12;
    static constexpr int32_t kLanguageId = 13;
    static constexpr int32_t kBloomId = 14;
    static constexpr int32_t kResolutionLeftId = 15;
    static constexpr int32_t kResolutionRightId = 16;
    static constexpr int32_t kWindowedId = 17;
    static constexpr int32_t kBackId = 20;

    void Enter() override;
    // Applies a changed resolution (falling back to the one at entry), or keeps it for the next
    // start while a windowed change waits; writes the options file.
    void Leave() override;
    bool OnUIEvent(WeUIEvent* event) override;
    // Escape plays the selection sound and is Back.
    void HandleInput() override;

    // Rebuilds the resolution list from the device's modes and gives the resolution to use for
    // width x height (ListModes).
    void ListResolutions(bool windowed, int32_t width, int32_t height, int32_t& outWidth, int32_t& outHeight);
    // The same over a given mode list: the texts "W x H" of the modes without repeats, and the
    // resolution. Full screen takes the nearest mode (sum of the side differences, the first of
    // equals). A window keeps any size asked for, which the list then holds in the modes' order (a
    // window too large for the screen is fitted to it); without a size it too takes the nearest.
    // The request itself when there is no mode.
    static void ListModes(const WeList<WeDisplayModeSize>& modes, bool windowed, int32_t width,
                          int32_t height, std::vector<WeString>& texts, int32_t& outWidth,
                          int32_t& outHeight);
    // "W x H" and back; false (and nothing written) when the text is not of that shape.
    static WeString ResolutionText(int32_t width, int32_t height);
    static bool ParseResolution(const WeString& text, int32_t& width, int32_t& height);
    // Shown under the resolution: for a window that would not fit the screen with its frame, the
    // smaller size of the same proportions it is shown at ("UI: Window fitted" and "W x H"); else
    // empty. The resolution stays the one chosen.
    static WeString FittedNote(const WeString& resolution, bool windowed);
    // The options file as the screen writes it: "[Options]" and the eight settings in use, the
    // resolution kept for the next start in place of the one in use.
    static WeString OptionsFileText();
    // Saves the options file whole, as the player files are saved, and reloads it into the
    // configuration store. False when it cannot be saved (no player folder, or a failed write):
    // the options in use stay owed to the file until a later save works.
    static bool SaveOptions();

    bool openedFromMainMenu = true;
    WeString resolutionAtEntry;
    std::vector<WeString> resolutions;
    float lastTestSound = -1.0f; // frame-timer seconds of the last test sound
    bool optionsOwed = false;    // the last save of the options file failed
    bool toldRestart = false;    // this visit has said that a change waits for the next start

private:
    void ShowResolution(const WeString& text);
    void StepResolution(int32_t step);
    void ChangeWindowed();
    void ChangeBloom();
    void ChangeLanguage();
    void ChangeBrightness();
    void PlayTestSound();
    void Return();
    void ApplyResolution();
    // "UI: Restart game to apply", once a visit.
    void TellRestart();
};

extern MivoOptionsPhase optionsPhase;
