// Where input and the window post what the player does: the UI manager's input queue in the
// program, a recording in a test. It is declared here, below both, so that the posting side does
// not name its reader; the program installs the UI manager as the one posted to.
#pragma once

#include <cstdint>

class WeInputSink
{
public:
    // code: a DirectInput key code, or a typed character as its negated UTF-16 unit.
    virtual void PostKeyDown(int32_t code) = 0;
    virtual void PostKeyUp(int32_t code) = 0;
    // x, y: the cursor in back-buffer pixels; z: the frame's wheel movement.
    virtual void PostMouseMove(int32_t x, int32_t y, int32_t z) = 0;
    // button: 0 left, 1 right, 2 middle, ...; clicks: the presses in a row this one makes, as the
    // window system counts them (1 a single press, 2 the second press of a double click, ...).
    virtual void PostMouseDown(int32_t button, int32_t clicks) = 0;
    virtual void PostMouseUp(int32_t button) = 0;
    virtual void PostDoubleClick() = 0;
    // delta: the signed wheel delta, 120 a notch.
    virtual void PostMouseWheel(int32_t delta) = 0;
    // Lets go of every held button: a release the poll never saw, as when the window lost the
    // foreground.
    virtual void ReleaseButtons() = 0;

protected:
    // Never deleted through the interface: a sink is the installer's, which outlives the install.
    ~WeInputSink() = default;
};

// The sink posted to: that of the latest install still in force, or, with none, one that drops
// every post.
WeInputSink& WeGetInputSink();

// Installs a sink for its own lifetime, so that installs nest (the program's around a test's).
// The installs in force form a stack; one that ends takes itself out of it wherever it stands,
// so an install ended out of order leaves no sink behind that is gone.
class WeInputSinkInstall
{
public:
    explicit WeInputSinkInstall(WeInputSink& sink);
    ~WeInputSinkInstall();
    WeInputSinkInstall(const WeInputSinkInstall&) = delete;
    WeInputSinkInstall& operator=(const WeInputSinkInstall&) = delete;

private:
    friend WeInputSink& WeGetInputSink();

    WeInputSink& sink;
    WeInputSinkInstall* below; // the install made before this one and still in force
};
