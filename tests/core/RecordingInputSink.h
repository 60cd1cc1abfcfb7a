// An input sink that writes each post into a list ("KeyDown 30", "MouseMove 0 0 240"), installed
// in place of the program's (the UI manager's queue) for its own lifetime.
#pragma once

#include "WeInputSink.h"

#include <initializer_list>
#include <string>
#include <vector>

class RecordingInputSink final : public WeInputSink
{
public:
    void PostKeyDown(int32_t code) override { Add("KeyDown", {code}); }
    void PostKeyUp(int32_t code) override { Add("KeyUp", {code}); }
    void PostMouseMove(int32_t x, int32_t y, int32_t z) override { Add("MouseMove", {x, y, z}); }
    void PostMouseDown(int32_t button, int32_t clicks) override { Add("MouseDown", {button, clicks}); }
    void PostMouseUp(int32_t button) override { Add("MouseUp", {button}); }
    void PostDoubleClick() override { Add("DoubleClick", {}); }
    void PostMouseWheel(int32_t delta) override { Add("MouseWheel", {delta}); }
    void ReleaseButtons() override { Add("ReleaseButtons", {}); }

    // The posts since the last take, oldest first; the list starts again empty.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(posted);
        return taken;
    }

    std::vector<std::string> posted;

private:
    void Add(const char* kind, std::initializer_list<int32_t> arguments)
    {
        std::string line = kind;
        for (const int32_t argument : arguments)
            line += " " + std::to_string(argument);
        posted.push_back(line);
    }

    WeInputSinkInstall install{*this};
};
