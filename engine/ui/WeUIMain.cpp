/*
 * Runs the UI manager's life cycle and registries: Init builds the root, fonts and styles, Update
 * and Render drive the tree, and Shutdown destroys it and releases styles and fonts. Components
 * are found by name in components and styles by name in styles, and deletions asked for during
 * dispatch wait by name in pendingDeletes until FlushDeferredDeletes. Hiding works through the
 * visibility ramps, with the hiding list updated before the tree so a component whose fade has
 * ended can be destroyed or dropped. Placement text and pixel values pass through clamping helpers
 * that keep them within fixed limits.
 */
#include "WeUIMain.h"

#include "WeConfig.h"
#include "WeInput.h"
#include "WePhaseStack.h"
#include "WeRenderDevice.h"
#include "WeTimer.h"
#include "WeUIConfigStyles.h"
#include "WeUILabel.h"
#include "WeUIStyle.h"
#include "WeVirtualFileSystem.h"
#include "win32/Win32Fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The painter starts as the owned device painter; SetPainter swaps in another, and a null argument
// restores this one, so painter is never null after construction.
WeUIMain::WeUIMain() : devicePainter(std::make_unique<WeUIDevicePainter>())
{
    painter = devicePainter.get();
}

WeUIMain::~WeUIMain()
{
    // Still there at exit when the program ended without the engine's shut-down. Styles hold
    // nothing of other managers; the component tree is left alone, as its widgets may hold
    // scenes and movies of managers that have gone before the UI.
    ReleaseStyles();
}

void WeUIMain::SetPainter(WeUIPainter* replacement)
{
    painter = replacement ? replacement : devicePainter.get();
}

// The press and click state is reset first, so a second Init after Shutdown starts with no pressed
// buttons or click series. hovered and focused start on the root, and the painter and default font
// exist before the styles are made.
void WeUIMain::Init()
{
    WeBeginFixedLoading();
    cursorTexture = painter->LoadTexture("Config.UI.Cursor");
    WeEndFixedLoading();
    pressedMask = swallowedButtons = 0;
    clickSeriesWindow = nullptr;
    UpdateArea();
    root = new WeUIRoot("Root");
    // Only bit 0, the first button, lets presses and releases be posted; see ButtonEnabled.
    enabledButtons = 1;
    modal = nullptr;
    pendingRetest = false;
    focused = hovered = root;
    cursorVisible = true;
    overlayPass = false;
    initialised = enabled = true;
    showingCount = 0;
    defaultFont = painter->GetFont("Arial:20");
    LoadUserFonts(true);
    CreateDefaultStyles();
    CreateConfigStyles();
    // Once per program: a second engine pass must not hear each change twice.
    if (!listenerAdded)
    {
        WeConfigListener& listener = WeGetConfigListeners().PushBack();
        // Changes to keys under "UI.Components." reach OnComponentConfigChanged.
        listener = {"UI.Components.", &WeUIMain::OnComponentConfigChanged, nullptr};
        listenerAdded = true;
    }
}

// hovered, focused and modal are cleared both before and after the delete, so nothing the tree's
// destruction sets them to outlives it.
void WeUIMain::Shutdown()
{
    if (root)
    {
        WeUIComponent* doomed = root;
        root = nullptr; // from here on its destruction may not fall back to it
        hovered = focused = modal = nullptr;
        delete doomed;
    }
    hovered = focused = modal = nullptr;
    hiding.Clear();
    pendingDeletes.Clear();
    events.Clear();
    inputQueue.Clear();
    overlays.Clear();
    ReleaseStyles();
    LoadUserFonts(false);
    pressedMask = 0;
    initialised = false;
    enabled = false;
}

void WeUIMain::ReleaseStyles()
{
    styles.ForEach([](const WeString&, WeUIStyle* style) { delete style; });
    styles.Clear();
}

// Holds a reference to the configured value, so later changes show through; a value below 1
// becomes 1 so no division by the design size sees zero.
int32_t WeUIMain::DesignWidth() const
{
    static int32_t& width = WeConfig::GetInt("UI.Size.SrcW", 800);
    return width < 1 ? 1 : width;
}

int32_t WeUIMain::DesignHeight() const
{
    static int32_t& height = WeConfig::GetInt("UI.Size.SrcH", 600);
    return height < 1 ? 1 : height;
}

// Fits the design aspect into the back buffer. For an 800x600 design on 1920x1080: 1080 x 800 =
// 864000 is not above 1920 x 600 = 1152000, so the height fills: areaH = 1080 and areaW = 800 /
// 600 x 1080 = 1440, both times the scale.
void WeUIMain::UpdateArea()
{
    static float& scale = WeConfig::GetFloat("UI.Components.Scale", 1.0f);
    const float screenW = static_cast<float>(renderDevice.BackBufferWidth());
    const float screenH = static_cast<float>(renderDevice.BackBufferHeight());
    const float designW = static_cast<float>(DesignWidth());
    const float designH = static_cast<float>(DesignHeight());
    if (screenH * designW > screenW * designH)
    {
        areaW = static_cast<int32_t>(screenW * scale);
        areaH = static_cast<int32_t>(designH / designW * screenW * scale);
    }
    else
    {
        areaW = static_cast<int32_t>(designW / designH * screenH * scale);
        areaH = static_cast<int32_t>(screenH * scale);
    }
}

namespace
{

// Reads up to three '%'-separated fields. The first is an integer pixel count divided by the
// design size, so 400 on an 800-wide design gives 0.5; the other two are floats with their
// defaults. Each passes WeUIPlacement, so NaN falls back and values stay within the placement
// limit.
void ParsePlacement(const WeString& text, int32_t design, float* p, float* r, float defaultR, float* third,
                    float defaultThird)
{
    *p = WeUIPlacement(static_cast<float>(text.GetToken('%', 0).ToInt()) / static_cast<float>(design), 0.0f);
    *r = WeUIPlacement(text.GetToken('%', 1).ToFloat(defaultR), defaultR);
    *third = WeUIPlacement(text.GetToken('%', 2).ToFloat(defaultThird), defaultThird);
}

} // namespace

// Saturates before the cast, since converting an out-of-range double to int is undefined: 1e12
// gives kUIPixelLimit, -1e12 gives -kUIPixelLimit and NaN gives 0.
int32_t WeUIPixels(double v)
{
    constexpr double limit = kUIPixelLimit;
    if (!(v > -limit))
        return v < 0.0 ? -kUIPixelLimit : 0; // NaN fails both tests
    return v < limit ? static_cast<int32_t>(v) : kUIPixelLimit;
}

// Both operands are clamped first and added in double, so even two limits cannot overflow before
// the final clamp.
int32_t WeUIPixelSum(int32_t a, float b)
{
    return WeUIPixels(static_cast<double>(WeUIPixels(a)) + WeUIPixels(b));
}

// NaN takes the fallback; infinities clamp to the limits.
float WeUIPlacement(float v, float fallback)
{
    if (std::isnan(v))
        return fallback;
    return std::clamp(v, -kUIPlacementLimit, kUIPlacementLimit);
}

void WeUIMain::ParseXPlacement(const WeString& text, float* p, float* r, float defaultR, float* third,
                               float defaultThird) const
{
    ParsePlacement(text, DesignWidth(), p, r, defaultR, third, defaultThird);
}

void WeUIMain::ParseYPlacement(const WeString& text, float* p, float* r, float defaultR, float* third,
                               float defaultThird) const
{
    ParsePlacement(text, DesignHeight(), p, r, defaultR, third, defaultThird);
}

// The name is cut at its first zero byte by WeUIComponentName before the lookup.
WeUIComponent* WeUIMain::GetComponent(const WeString& componentName) const
{
    WeUIComponent* c = nullptr;
    return components.Find(WeUIComponentName(componentName), c) ? c : nullptr;
}

// An older component of the same name may be replaced unless it is the root, lies above the new
// parent (destroying its subtree would take the parent with it) or is a widget's part.
bool WeUIMain::MayReplace(const WeUIComponent* older, const WeUIComponent* parent) const
{
    return older != root && !(parent && parent->IsDescendantOf(older)) && !older->owner;
}

WeUIStyle* WeUIMain::GetStyle(const WeString& styleName) const
{
    WeUIStyle* s = nullptr;
    return styles.Find(styleName, s) ? s : nullptr;
}

// A style whose name is already taken is deleted here, so the first style registered under a name
// stays.
void WeUIMain::CreateConfigStyles()
{
    const auto add = [this](WeUIStyle* style)
    {
        if (RegisterStyle(style) != 0)
            delete style;
    };
    add(new WeUIConfigButtonStyle("*ConfigWindowButtonNormal", 0xFFFFFFFFu));
    add(new WeUIConfigRedButtonStyle("*ConfigWindowButtonRed"));
    add(new WeUIConfigUpButtonStyle("*ConfigWindowButtonUp"));
    add(new WeUIConfigScrollButtonStyle("*ConfigWindowButtonScroll"));
    add(new WeUIConfigDownButtonStyle("*ConfigWindowButtonDown"));
    add(new WeUIConfigWindowBackgroundStyle("*ConfigWindowBackground"));
    add(new WeUIConfigCheckBoxStyle("*ConfigWindowCheckBox"));
    add(new WeUIConfigEditBoxStyle("*ConfigWindowEditBox"));
    add(new WeUIConfigMultiListStyle("*ConfigWindowMultiList"));
    add(new WeUIConfigMultiListStyle_Label("*ConfigWindowMultiList_Header"));
    add(new WeUIConfigMultiListStyle_Label("*ConfigWindowMultiList_Label"));
}

// Returns 0 once inserted and 1 when the name is taken, in which case the caller still owns the
// style.
int32_t WeUIMain::RegisterStyle(WeUIStyle* style)
{
    if (GetStyle(style->name))
        return 1;
    styles.Insert(style->name, style);
    return 0;
}

bool WeUIMain::IsHiding(const WeUIComponent* c) const
{
    for (const WeUIComponent* entry : hiding)
        if (entry == c)
            return true;
    return false;
}

// A component already fading in is left alone so repeated calls do not restart the ramp; otherwise
// any pending hide is cancelled and visibility ramps up from 0.
void WeUIMain::ShowComponent(const WeString& componentName)
{
    WeUIComponent* c = GetComponent(componentName);
    if (!c || c->visibilityDir == 1)
        return;
    hiding.Remove(c);
    c->slidingOut = false;
    c->visibilityDir = 1;
    c->visibilityValue = 0.0f;
    c->visible = true;
    c->StartSlideIn();
}

// An invisible component has nothing to fade and is only destroyed when marked deleteWhenHidden.
// Otherwise it joins hiding, where UpdateHiding updates it until the ramp has made it invisible.
void WeUIMain::HideComponent(const WeString& componentName)
{
    WeUIComponent* c = GetComponent(componentName);
    if (!c || c->visibilityDir == -1)
        return;
    if (!c->visible)
    {
        if (c->deleteWhenHidden)
            DestroyComponent(c);
        return;
    }
    if (!IsHiding(c))
        hiding.PushBack(c);
    c->slidingIn = false;
    c->visibilityDir = -1;
    c->StartSlideOut();
}

// A hide that ends in destruction once the fade is over.
void WeUIMain::CloseComponent(const WeString& componentName)
{
    if (WeUIComponent* c = GetComponent(componentName))
    {
        c->deleteWhenHidden = true;
        HideComponent(componentName);
    }
}

// Refuses the root and widget parts, which go only with their widget. Detaching from the parent
// before the delete keeps the parent's child list free of the freed pointer.
void WeUIMain::DestroyComponent(WeUIComponent* c)
{
    if (!c || c == root || c->owner)
        return;
    if (c->parent)
        c->parent->RemoveChild(c);
    delete c;
}

// While dispatching, a handler may still be running in the component or above it, so deletion
// waits by name; a name that no longer resolves later destroys nothing.
void WeUIMain::DeleteComponent(const WeString& componentName)
{
    if (dispatching)
        pendingDeletes.PushBack(componentName);
    else
        DestroyComponent(GetComponent(componentName));
}

// dispatching is set during the walk, so matches are queued rather than deleted while the map is
// being iterated. The old flag is restored, and only when that leaves it false are the queued
// names flushed.
void WeUIMain::DeleteComponentsByPrefix(const WeString& prefix)
{
    const bool wasDispatching = dispatching;
    dispatching = true;
    components.ForEach(
        [&](const WeString& key, WeUIComponent*)
        {
            if (key.Substring(0, prefix.GetLength()) == prefix && key.GetLength() >= prefix.GetLength())
                DeleteComponent(key);
        });
    dispatching = wasDispatching;
    if (!dispatching)
        FlushDeferredDeletes();
}

// Writes to stderr only when the text differs from the previous report, so an error repeated in a
// row prints once.
void WeUIMain::Report(const WeString& text)
{
    if (!(text == lastError))
        std::fprintf(stderr, "%s\n", text.GetData());
    lastError = text;
}

// Takes names from the front until the list is empty, resolving each again at that moment.
void WeUIMain::FlushDeferredDeletes()
{
    while (!pendingDeletes.IsEmpty())
    {
        WeString next = pendingDeletes.First();
        pendingDeletes.Reset();
        pendingDeletes.RemoveCurrent();
        DestroyComponent(GetComponent(next));
    }
}

// Moves focus without a click: the old component gets OnBlur, and an unknown name leaves nothing
// focused.
void WeUIMain::SetFocus(const WeString& componentName)
{
    if (focused)
        focused->OnBlur();
    focused = GetComponent(componentName);
    if (focused)
        focused->OnFocus();
}

void WeUIMain::SetModalComponent(const WeString& componentName)
{
    modal = GetComponent(componentName);
}

// Builds a "face:size" key with the size scaled and rounded and an empty face as "*", e.g. size 20
// at scale 1.5 gives "*:30".
WeFont* WeUIMain::GetScaledFont(float size, const WeString& face)
{
    static float& fontScale = WeConfig::GetFloat("UI.Fonts.UIFontScale", 1.0f);
    WeString key = face.IsEmpty() ? WeString("*") : face;
    key += ':';
    key.AppendInt(static_cast<int32_t>(std::lround(size * fontScale)));
    return painter->GetFont(key);
}

// Adds or removes each comma-separated font file in the executable's Fonts folder; an empty entry
// ends the walk there. Init adds and Shutdown removes the same list.
void WeUIMain::LoadUserFonts(bool add)
{
    const WeString& list = WeConfig::GetString("UI.Fonts.UserFonts", "");
    const int32_t count = list.CountTokens(',');
    for (int32_t i = 0; i < count; ++i)
    {
        const WeString file = list.GetToken(',', i);
        if (file.IsEmpty())
            break;
        const WeString path = WeGetExecutableFolder() + "/Fonts/" + file;
        if (add)
            AddFontResourceA(path.GetData());
        else
            RemoveFontResourceA(path.GetData());
    }
}

// Hover and focus fall back to the root, or to nothing when the root itself goes; the loop removes
// every entry of c from hiding.
void WeUIMain::ForgetComponent(WeUIComponent* c)
{
    WeUIComponent* fallback = c == root ? nullptr : root;
    if (hovered == c)
        hovered = fallback;
    if (focused == c)
        focused = fallback;
    if (modal == c)
        modal = nullptr;
    if (clickSeriesWindow == c)
        clickSeriesWindow = nullptr;
    while (hiding.Remove(c))
    {
    }
    // Its queued reports die with it; the walk drops them.
    for (WeUIEvent& event : events)
        if (event.source == c)
            event = WeUIEvent();
}

// Walks a copy because destruction and removal change hiding during the walk. A component still
// visible after its update stays listed.
void WeUIMain::UpdateHiding()
{
    const WeList<WeUIComponent*> copy = hiding;
    for (WeUIComponent* c : copy)
    {
        // An entry destroyed earlier in this walk (with an ancestor) has left the live list.
        if (!IsHiding(c))
            continue;
        c->Update();
        if (c->visible)
            continue;
        // A widget's part outlives its hide: it goes with its widget.
        if (c->deleteWhenHidden && !c->owner)
            DestroyComponent(c);
        else
            hiding.Remove(c);
    }
}

// Hiding components update first, then the tree, the style metrics and the area, and layout comes
// last so it uses this update's metrics and area.
void WeUIMain::Update()
{
    if (!initialised)
        return;
    UpdateHiding();
    showingCount = 0;
    root->Update();
    styles.ForEach([](const WeString&, WeUIStyle* style) { style->UpdateMetrics(); });
    UpdateArea();
    root->UpdateLayout(true, true);
}

// Overlays draw after the whole tree so they lie on top, with overlayPass set meanwhile, and the
// cursor draws last. Flush runs even before Init.
void WeUIMain::Render()
{
    if (initialised)
    {
        root->Render();
        overlayPass = true;
        overlays.ForEach(
            [](const WeString&, WeUIComponent* c)
            {
                if (c->IsShownInTree())
                    c->Render();
            });
        overlayPass = false;
        if (cursorVisible)
            RenderCursor();
    }
    painter->Flush();
}

// The configured values are read on the first call only. The batch is flushed first; the hovered
// component's cursor texture wins over the default, and the rectangle is shifted so the offset
// point lies at the mouse.
void WeUIMain::RenderCursor()
{
    static const int32_t offsetX = WeConfig::GetInt("UI.Cursor.OffsetX", 0);
    static const int32_t offsetY = WeConfig::GetInt("UI.Cursor.OffsetY", 0);
    static const int32_t width = WeConfig::GetInt("UI.Cursor.Width", 16);
    static const int32_t height = WeConfig::GetInt("UI.Cursor.Height", 16);
    painter->Flush();
    WeTexture* texture = hovered && hovered->cursorTexture ? hovered->cursorTexture : cursorTexture;
    int32_t mouseX = 0, mouseY = 0;
    input.GetCursorPosition(&mouseX, &mouseY);
    painter->DrawRectangle(mouseX - offsetX, mouseY - offsetY, width, height, 0xFFFFFFFFu, texture,
                           BLENDMODE_NORMAL);
}
