// Engine parts that write every call into a log, fail on request, and report a device state of
// the test's choosing; and an application that writes its operations into the same log.
#pragma once

#include "WeAppWindow.h"
#include "WeApplication.h"
#include "WeEngine.h"
#include "WeEngineParts.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Stands in for the engine's parts. Every call appends its name to log in call order, and calls
// that return bool go through Step, so putting a name in failing makes that call return false. The
// helpers let a test find, count and filter those names.
class RecordingEngineParts : public WeEngineParts
{
public:
    void FillRandomTable() override { Add("FillRandomTable"); }
    void InitializeCom() override { Add("InitializeCom"); }
    bool CreateDirect3D() override { return Step("CreateDirect3D"); }
    void LoadLanguages() override { Add("LoadLanguages"); }
    void ReleaseDirect3D() override { Add("ReleaseDirect3D"); }
    void UninitializeCom() override { Add("UninitializeCom"); }
    void StartTimer() override { Add("StartTimer"); }
    void BeginAudio() override { Add("BeginAudio"); }
    bool InitRenderDevice(const WeAppWindow&, const WeString& deviceText,
                          const WeEngineSettings& settings) override
    {
        // Keeps a copy of the device text and the size from the settings, so a test can check what
        // the engine passed in.
        renderDeviceText = deviceText.GetData();
        renderDeviceWidth = settings.width;
        renderDeviceHeight = settings.height;
        return Step("InitRenderDevice");
    }
    bool InitAudio() override
    {
        // Only a failing start with a text set writes that text into the engine's lastError,
        // before the call is logged and returns false.
        if (!audioOwnText.empty() && failing.count("InitAudio"))
            engine.lastError = audioOwnText.c_str();
        return Step("InitAudio");
    }
    bool InitInput() override { return Step("InitInput"); }
    bool InitPhysics(const WeEngineSettings&) override { return Step("InitPhysics"); }
    void InitUI() override { Add("InitUI"); }
    void LoadScreenshotFont() override { Add("LoadScreenshotFont"); }
    WeDeviceState CheckDevice() override
    {
        Add("CheckDevice");
        return deviceState;
    }
    void BeginInputFrame() override { Add("BeginInputFrame"); }
    void PollInput() override { Add("PollInput"); }
    // exchange returns the flag and clears it, so one requested click is seen by exactly one call.
    bool UseScreenshotClick() override { return std::exchange(screenshotClicked, false); }
    void UpdateAudio() override { Add("UpdateAudio"); }
    void ClearDebugLines() override { Add("ClearDebugLines"); }
    void FetchPhysics() override { Add("FetchPhysics"); }
    void AddPhysicsLines() override { Add("AddPhysicsLines"); }
    void ProcessUIEvents() override { Add("ProcessUIEvents"); }
    void UpdateUI() override { Add("UpdateUI"); }
    void UpdateTimer() override { Add("UpdateTimer"); }
    void StartPhysicsStep() override { Add("StartPhysicsStep"); }
    void LimitFrameRate() override { Add("LimitFrameRate"); }
    bool BeginFrame() override { return Step("BeginFrame"); }
    void RenderApplication() override { Add("RenderApplication"); }
    void RenderUI() override { Add("RenderUI"); }
    void EndFrame() override { Add("EndFrame"); }
    void LeavePhases() override { Add("LeavePhases"); }
    void DeleteRenderTargetsAndShaders() override { Add("DeleteRenderTargetsAndShaders"); }
    // A forced release is logged under its own name, so tests can tell the two kinds apart.
    void FreeResources(bool forced) override { Add(forced ? "FreeResources forced" : "FreeResources"); }
    void ShutdownPhysics() override { Add("ShutdownPhysics"); }
    void ShutdownAudio() override { Add("ShutdownAudio"); }
    void ShutdownRenderDevice() override { Add("ShutdownRenderDevice"); }
    void ShutdownInput() override { Add("ShutdownInput"); }
    void StopTimer() override { Add("StopTimer"); }
    void ShutdownUI() override { Add("ShutdownUI"); }
    bool ChangeDisplayMode() override { return Step("ChangeDisplayMode"); }
    bool SaveScreenshot(const WeString& fileName) override
    {
        Add(std::string("SaveScreenshot ") + fileName.GetData());
        return true;
    }

    void Add(const std::string& event) { log.push_back(event); }
    int IndexOf(const std::string& event) const
    {
        auto found = std::find(log.begin(), log.end(), event);
        // The position of the first matching entry, or -1 when the call never happened.
        return found == log.end() ? -1 : int(found - log.begin());
    }
    int Count(const std::string& event) const { return int(std::count(log.begin(), log.end(), event)); }
    // The log without the events of the engine's frames.
    std::vector<std::string> Without(const std::set<std::string>& dropped) const
    {
        // Keeps the remaining events in their original order.
        std::vector<std::string> kept;
        for (const std::string& event : log)
            if (!dropped.count(event))
                kept.push_back(event);
        return kept;
    }

    std::vector<std::string> log;
    std::set<std::string> failing; // calls that return false
    std::string audioOwnText;      // what a failing audio start writes into lastError
    WeDeviceState deviceState = WeDeviceState::Usable;
    bool screenshotClicked = false; // the next poll sees a click of Print Screen
    std::string renderDeviceText;
    int32_t renderDeviceWidth = 0;
    int32_t renderDeviceHeight = 0;

private:
    bool Step(const std::string& event)
    {
        // Logged before the result is chosen, so a failing call still appears in the log.
        Add(event);
        return !failing.count(event);
    }
};

// Installs recording parts for one test and leaves the engine as it found it.
class RecordingEngineScope
{
public:
    RecordingEngineScope()
    {
        // Stops any running engine before the recorder is installed, then resets the settings,
        // physics, the error text and the quit request so that each test starts from the same
        // state.
        engine.Shutdown();
        engine.settings = WeEngineSettings();
        engine.physicsOn = false;
        engine.lastError = "";
        quitRequested = false;
        engine.SetParts(&parts);
    }
    ~RecordingEngineScope()
    {
        // Shuts down while the recorder is still installed, then detaches it; parts is a member
        // and is destroyed right after this body, so the engine must not keep pointing at it.
        engine.Shutdown();
        engine.shutDown = false; // as before any start: the game's stores save again
        engine.SetParts(nullptr);
        engine.settings = WeEngineSettings();
        engine.physicsOn = false;
        quitRequested = false;
    }
    RecordingEngineParts parts;
};
