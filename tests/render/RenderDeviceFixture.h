// A render device on the recording back end, with an application and renderers that write what
// happens to them into one shared event log.
#pragma once

#include "WeApplication.h"
#include "WeEngine.h"
#include "WeRenderDevice.h"
#include "WeRenderTarget.h"
#include "WeShader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Collects event texts in arrival order so a test can compare the whole sequence with an expected
// list or count repeats. The application and renderers below share it by reference, so one log
// shows the order in which they were called relative to each other.
class EventLog
{
public:
    void Add(const std::string& event) { events.push_back(event); }
    const std::vector<std::string>& Events() const { return events; }
    void Clear() { events.clear(); }
    // Index of the first event equal to the text, or -1.
    int IndexOf(const std::string& event) const
    {
        auto found = std::find(events.begin(), events.end(), event);
        return found == events.end() ? -1 : int(found - events.begin());
    }
    // Number of events exactly equal to the text; 0 when it never happened.
    int Count(const std::string& event) const { return int(std::count(events.begin(), events.end(), event)); }

private:
    std::vector<std::string> events;
};

// Application whose Render, OnDeactivate and OnActivate only write their names into the log, and
// whose Init and Exit return true, so frame and loss tests can see when the device calls back into
// the application and in what order.
class LoggingApplication : public WeApplication
{
public:
    explicit LoggingApplication(EventLog& log) : log(log) {}
    const char* GetName() override { return "LoggingApplication"; }
    bool Init() override { return true; }
    bool Exit() override { return true; }
    void Render() override { log.Add("app Render"); }
    void OnDeactivate() override { log.Add("app OnDeactivate"); }
    void OnActivate() override { log.Add("app OnActivate"); }

private:
    EventLog& log;
};

// Renderer that writes its own name with each Init, Shutdown, OnLostDevice and OnResetDevice, so
// two instances can be told apart in one log and the order in which the device visits renderers is
// visible.
class LoggingRenderer : public WeBaseRenderer
{
public:
    LoggingRenderer(EventLog& log, std::string name) : log(log), name(std::move(name)) {}
    bool Init() override
    {
        log.Add(name + " Init");
        return true;
    }
    void Shutdown() override { log.Add(name + " Shutdown"); }
    void OnLostDevice() override { log.Add(name + " OnLostDevice"); }
    void OnResetDevice() override { log.Add(name + " OnResetDevice"); }

private:
    EventLog& log;
    std::string name;
};

// Fixture that gives the global render device a recording Direct3D object, built from `setup`, and
// checks in TearDown that every object made on it is released. Tests change `setup` or
// `engine.settings` before calling Start.
class RecordingRenderDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Six adapter modes, including a 640 x 400 one and two sizes repeated at a second refresh
        // rate, which the display-mode enumeration test filters down.
        setup.modes = {{640, 400, 60, d3d9::D3DFMT_X8R8G8B8},  {640, 480, 60, d3d9::D3DFMT_X8R8G8B8},
                       {800, 600, 60, d3d9::D3DFMT_X8R8G8B8},  {800, 600, 75, d3d9::D3DFMT_X8R8G8B8},
                       {1024, 768, 60, d3d9::D3DFMT_X8R8G8B8}, {1024, 768, 85, d3d9::D3DFMT_X8R8G8B8}};
        // The render device, engine and application are globals, so each test resets their
        // settings here instead of inheriting the previous test's values.
        engine.settings = WeEngineSettings{};
        engine.settings.width = 64;
        engine.settings.height = 32;
        engine.settings.displayMode = WeDisplayMode::Windowed;
        engine.lastError = "";
        application = &app;
        renderDevice.maxAnisotropy = 1;
        renderDevice.shaderLevel = 1;
    }
    void TearDown() override
    {
        // The managers are freed and the device shut down before the reference check, so the count
        // reflects only what is still held.
        renderTargetManager.FreeAll();
        shaders.FreeAll();
        renderDevice.Shutdown();
        application = nullptr;
        // Release returns the remaining reference count, so anything above zero means a device or
        // resource the render device made was never released. With no Direct3D object made, the
        // check compares 0 with 0.
        EXPECT_EQ(direct3D ? direct3D->Release() : 0u, 0u) << "every device the render device made is gone";
        renderDevice.direct3D = nullptr;
        renderDevice.displayModes.Clear();
        renderDevice.SetFog(false, WeColor{}, 0.0f, 0.0f, 0.0f, 0.0f); // no test's fog reaches the next
    }
    // Creates the Direct3D object with the setup and the device on it.
    bool Start()
    {
        MakeDirect3D();
        return renderDevice.Init(nullptr, nullptr, "", 0, 0, 0, 0, false, engine.settings.displayMode, 2,
                                 true);
    }
    // Kept apart from Start so a test can inject failures, or call Init itself with other
    // arguments, once the Direct3D object exists.
    void MakeDirect3D()
    {
        direct3D = d3d9::CreateRecordingDirect3D(setup);
        renderDevice.direct3D = direct3D;
    }
    // Only valid after a successful Init, because it dereferences the device pointer.
    d3d9::Device& Device() const { return *renderDevice.device; }
    // The recording device's own list of call texts, in which tests find positions and counts.
    // ClearCallLog empties it, so a test sees only the calls that follow.
    const std::vector<std::string>& Calls() const { return Device().CallLog(); }
    int CountCalls(const std::string& call) const
    {
        return int(std::count(Calls().begin(), Calls().end(), call));
    }
    int IndexOfCall(const std::string& call) const
    {
        auto found = std::find(Calls().begin(), Calls().end(), call);
        return found == Calls().end() ? -1 : int(found - Calls().begin());
    }

    d3d9::AdapterSetup setup;
    d3d9::Direct3D* direct3D = nullptr;
    // Declared before `app`, so `app`'s reference binds to a log that is already constructed, and
    // the log is destroyed after `app`.
    EventLog log;
    LoggingApplication app{log};
};
