/*
 * Exercises the UI manager through the shared fixture: placement across screen sizes and with
 * extreme numbers, show, hide and close transitions, the input queue, event delivery to callbacks
 * and phases, layouts read from descriptor text, default styles, and what components draw. Helpers
 * at the top make buttons sized in design pixels on the 800 x 600 design, count clicks through one
 * global counter and post whole clicks. Tests step the UI themselves with Update or Frame, and
 * several depend on the order in which events are posted and then processed within one frame.
 */
#include "UIFixture.h"
#include "WeSubsystemParts.h"

#include "WeInputSink.h"
#include "WePhaseStack.h"
#include "WeRenderDevice.h"
#include "WeUIButton.h"
#include "WeUIComboBox.h"
#include "WeUILabel.h"
#include "WeUIMultiList.h"
#include "WeUIScrollBar.h"
#include "WeUIStyle.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{

// All placement fields are zeroed first; position and size are then set as fractions of 800 x 600,
// so the arguments are design pixels. The button goes under the root unless a parent is given.
WeUIButton* MakeButton(const char* name, int32_t x, int32_t y, int32_t w, int32_t h,
                       WeUIComponent* parent = nullptr)
{
    WeUIButton* b = new WeUIButton(parent ? parent : uiMain.root, name);
    b->SetPlacement(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    b->SetPosition(static_cast<float>(x) / 800.0f, 0, static_cast<float>(y) / 600.0f, 0);
    b->SetSize(static_cast<float>(w) / 800.0f, 0, static_cast<float>(h) / 600.0f, 0);
    return b;
}

// Global counter for CountClick; tests reset it before the clicks they count.
int clicks = 0;
// Returning true marks the event handled, so phases never see it; PassOn returns false so the
// event goes on to them.
bool CountClick(WeUIEvent*)
{
    ++clicks;
    return true;
}
bool PassOn(WeUIEvent*)
{
    return false;
}
// Deletes its own source from inside the callback. The check below proves the component is still
// reachable until the callback returns.
bool DeleteSource(WeUIEvent* event)
{
    uiMain.DeleteComponent(event->source->name);
    // Still alive until this returns.
    EXPECT_EQ(uiMain.GetComponent(event->source->name), event->source);
    return true;
}

// Records every UI event id it is offered and returns its fixed answer, so a test can see how far
// the walk down the phase stack went.
class RecordingPhase : public WeAbstractPhase
{
public:
    explicit RecordingPhase(bool handles) : handles(handles) {}
    void Enter() override {}
    void Leave() override {}
    bool OnUIEvent(WeUIEvent* event) override
    {
        seen.push_back(event->id);
        return handles;
    }
    bool handles;
    std::vector<int32_t> seen;
};

// Only queues a move, a left press with click count 1 and a release; they take effect when the
// next frame processes the queue.
void PostClick(int32_t x, int32_t y)
{
    uiMain.PostMouseMove(x, y, 0);
    uiMain.PostMouseDown(0, 1);
    uiMain.PostMouseUp(0);
}

} // namespace

using UIPlacement = UIFixture;

TEST_F(UIPlacement, DesignPixelsFollowTheAreaAtSeveralScreenSizes)
{
    WeUIWindow* window = new WeUIWindow(uiMain.root, "PlaceWin");
    // 200 design pixels wide, x at 400/800 of the area plus half the screen, and centred on its
    // own width by the 0.5 factors.
    window->SetPlacement(400.0f / 800, 0.5f, 0, 0.5f, 200.0f / 800, 0, 100.0f / 600, 0, 0.5f, 0.5f, 0, 0);
    WeUILabel* child = new WeUILabel(window, "PlaceWinChild");
    child->SetPlacement(10.0f / 800, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0);
    struct Case
    {
        int32_t screenW, screenH, areaW, areaH;
    } cases[] = {{800, 600, 800, 600}, {1280, 720, 960, 720}, {1024, 1024, 1024, 768}};
    for (const Case& c : cases)
    {
        WeSetBackBufferSize(c.screenW, c.screenH);
        uiMain.Update();
        EXPECT_EQ(uiMain.areaW, c.areaW);
        EXPECT_EQ(uiMain.areaH, c.areaH);
        // For example, at 1280 x 720 the width is 240 and x is 480 + 640 - 120 = 1000.
        const int32_t w = static_cast<int32_t>(c.areaW * 0.25f);
        EXPECT_EQ(window->w, w);
        // 400 design pixels right of the centre line, centred on its own width.
        EXPECT_EQ(window->x,
                  static_cast<int32_t>(static_cast<float>(c.areaW / 2) + c.screenW * 0.5f - w * 0.5f));
        EXPECT_EQ(child->x, window->x + static_cast<int32_t>(c.areaW * (10.0f / 800)));
        EXPECT_EQ(child->w, window->w);
        EXPECT_EQ(uiMain.root->w, c.screenW);
    }
}

TEST_F(UIPlacement, AspectLockOnAZeroSizeLeavesTheSizeAlone)
{
    WeUILabel* label = new WeUILabel(uiMain.root, "AspectZero");
    label->SetPlacement(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // With a zero size the aspect lock must leave both sides at 0 rather than divide by zero.
    label->aspect = 'H';
    uiMain.Update();
    EXPECT_EQ(label->w, 0);
    EXPECT_EQ(label->h, 0);
    label->SetSize(100.0f / 800, 0, 50.0f / 600, 0);
    uiMain.Update();
    // The 100 x 50 design size comes out at 800 x 400, keeping its 2:1 ratio.
    EXPECT_EQ(label->w, 800);
    EXPECT_EQ(label->h, 400);
}

TEST_F(UIPlacement, HugeLayoutNumbersAreHeldWithinTheScreensReach)
{
    LoadUI("[Components]\n"
           "HugeWide=Window:Root::,0,0,0%1e30,0%-1e30,0\n"
           "HugeNan=Window:Root::,0%nan%nan,0,100,100,0\n"
           "HugeA=Window:Root::,0%1e6%0,0%1e6%0,0%1,0%1\n"
           "HugeAB=Window:HugeA::,0%1e6,0%1e6,0%1,0%1\n"
           "HugeABC=Window:HugeAB::,0%1e6,0%1e6,0%1,0%1\n"
           "HugeABCD=Window:HugeABC::,0%1e6,0%1e6,0%1,0%1\n"
           "HugeFramed=Window:Root:HugeMargins:,0,0,100,100,0\n"
           "HugeText=Label:Root:HugeOffsets:Text,0,0,100,100,0\n"
           "[HugeMargins]\nMargins=2147483647,2147483647,-2147483647,5\n"
           "[HugeOffsets]\nFont=,20,#FFFFFFFF,,0,2147483647,-2147483647\n");
    // Gives the HugeMargins style a texture, so the framed window draws its nine parts.
    painter.textureNames = {"Config.UI.HugeMargins"};
    uiMain.LoadComponents("Huge");
    Frame();
    const WeUIComponent* wide = uiMain.GetComponent("HugeWide");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->w, static_cast<int32_t>(800 * kUIPlacementLimit)) << "held to the limit, not wrapped";
    EXPECT_EQ(wide->h, static_cast<int32_t>(-600 * kUIPlacementLimit));
    EXPECT_EQ(uiMain.GetComponent("HugeNan")->x, 350) << "not a number keeps the default";
    // Each window of the chain lies further right; the sums never wrap.
    int32_t previous = 0;
    for (const char* name : {"HugeA", "HugeAB", "HugeABC", "HugeABCD"})
    {
        const WeUIComponent* c = uiMain.GetComponent(name);
        EXPECT_GE(c->x, previous) << name;
        EXPECT_LE(c->x, kUIPixelLimit) << name;
        previous = c->x;
    }
    painter.draws.clear();
    uiMain.Render();
    for (const RecordedDraw& d : painter.draws)
        for (int32_t v : {d.x, d.y, d.w, d.h})
            EXPECT_LE(std::abs(static_cast<int64_t>(v)), 4 * static_cast<int64_t>(kUIPixelLimit)) << d.kind;
    EXPECT_EQ(painter.Kinds("part").size(), 9u);
    EXPECT_EQ(painter.Kinds("text").size(), 1u);
}

TEST_F(UIPlacement, OpaquePicturesInOpaqueColoursAreDrawnWithoutBlending)
{
    const struct
    {
        bool textureOpaque;
        float alpha;
        int32_t blend;
    } cases[] = {
        {true, 1.0f, BLENDMODE_OPAQUE},
        {true, 0.99f, BLENDMODE_NORMAL},
        {false, 1.0f, BLENDMODE_NORMAL},
    };
    for (const auto& c : cases)
    {
        // A style of its own each time: styles ask the painter once, when made.
        const std::string style = "Seen" + std::to_string(&c - cases);
        LoadUI("[Components]\n" + style + "Picture=Label:Root:" + style + ":,0,0,100,100,0\n" + style +
               "Frame=Window:Root:" + style + ":,0,0,100,100,0\n[" + style + "]\nMargins=4,4,4,4\n");
        painter.textureNames = {"Config.UI." + style};
        painter.texturesOpaque = c.textureOpaque;
        uiMain.LoadComponents(style.c_str());
        Frame();
        for (const char* part : {"Picture", "Frame"})
            uiMain.GetComponent((style + part).c_str())->normalColour.a = c.alpha;
        painter.draws.clear();
        uiMain.Render();
        ASSERT_GE(painter.Kinds("rect").size(), 1u);
        ASSERT_GE(painter.Kinds("part").size(), 9u);
        for (const RecordedDraw& d : painter.draws)
        {
            // Untextured draws are not checked; each textured one must use the blend mode the case
            // expects.
            EXPECT_TRUE(!d.texture || d.blend == c.blend)
                << d.kind << " opaque " << c.textureOpaque << " alpha " << c.alpha;
        }
        uiMain.DeleteComponentsByPrefix("Seen");
        for (int32_t i = 0; i < 20; ++i)
            Frame(); // until they have faded out and gone
    }
}

TEST_F(UIPlacement, EqualZPutsTheNewestFirstAndOnTop)
{
    WeUIButton* older = MakeButton("ZOlder", 0, 0, 100, 100);
    WeUIButton* newer = MakeButton("ZNewer", 0, 0, 100, 100);
    // Among equal z values the newest button goes first in the child list, and it is the one hit.
    EXPECT_EQ(uiMain.root->children.First(), newer);
    uiMain.Update();
    EXPECT_EQ(uiMain.root->HitTest(50, 50, false, true), newer);
    // A higher z moves the older button to the front of the list.
    older->SetZOrder(5);
    EXPECT_EQ(uiMain.root->children.First(), older);
    // Borders are inside.
    EXPECT_EQ(uiMain.root->HitTest(100, 100, false, true), older);
    // The button spans 0..100 inclusive: 100 hits it and 101 falls through to the root.
    EXPECT_EQ(uiMain.root->HitTest(101, 100, false, true), uiMain.root);
}

using UITransitions = UIFixture;

TEST_F(UITransitions, AFadeAndSlideInEndAtTheRestPlaceButTheirLettersKeepTheMouseOff)
{
    WeUIButton* b = MakeButton("SlideIn", 0, 0, 100, 100);
    WeUIButton* inside = MakeButton("SlideInChild", 10, 10, 20, 20, b);
    b->SetShowFlags(UI_SLIDE_LEFT | UI_FADE);
    // With a 0.5-second duration, one update adds 0.2 to the visibility, as the check after Update
    // expects.
    b->transitionDuration = 0.5f;
    b->onMouseUp = {7, CountClick};
    uiMain.ShowComponent("SlideIn");
    EXPECT_FLOAT_EQ(b->xR, -0.0f);
    EXPECT_TRUE(b->slidingIn);
    EXPECT_FLOAT_EQ(b->visibilityValue, 0.0f);
    uiMain.Update();
    EXPECT_NEAR(b->visibilityValue, 0.2f, 1e-5f);
    // While it is moving in, neither the button nor its contents take the mouse.
    EXPECT_EQ(uiMain.root->HitTest(50, 50, false, true), uiMain.root); // in transition
    for (int i = 0; i < 6; ++i)
        uiMain.Update();
    EXPECT_FALSE(b->slidingIn);
    EXPECT_FLOAT_EQ(b->xR, 0.0f);
    EXPECT_EQ(b->visibilityDir, 0);
    // The letters stay set: neither the component nor what it holds is ever hit.
    EXPECT_FALSE(b->IsSettled());
    EXPECT_EQ(uiMain.root->HitTest(50, 50, false, true), uiMain.root);
    EXPECT_EQ(uiMain.root->HitTest(20, 20, false, true), uiMain.root);
    EXPECT_EQ(uiMain.root->HitTest(20, 20, true, true), inside) << "a forced test still finds it";
    clicks = 0;
    PostClick(50, 50);
    Frame();
    Frame();
    // Two frames process the posted click, and the still-set letters keep it from reaching the
    // button.
    EXPECT_EQ(clicks, 0);
    // Shown without letters it still fades in, and takes the mouse from its first drawn frame.
    b->SetShowFlags(0);
    uiMain.ShowComponent("SlideIn");
    EXPECT_EQ(b->visibilityDir, 1);
    // Shown again, it is not hit before an update has drawn it.
    EXPECT_EQ(uiMain.root->HitTest(50, 50, false, true), uiMain.root) << "not drawn yet";
    uiMain.Update();
    EXPECT_FALSE(b->IsSettled());
    // After one update it takes the mouse even though the fade is still running.
    EXPECT_EQ(uiMain.root->HitTest(20, 20, false, true), inside);
    PostClick(50, 50);
    Frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_LT(b->visibilityValue, 1.0f) << "taken while it fades in";
    // Fading out, it no longer does.
    uiMain.HideComponent("SlideIn");
    // Hiding stops the hit at once, although the fade-out has just begun.
    EXPECT_EQ(uiMain.root->HitTest(50, 50, false, true), uiMain.root);
}

TEST_F(UITransitions, AShowWaitingBehindAHideTakesTheStillMouseOnceItIsDrawn)
{
    WeUIButton* leaving = MakeButton("Leaving", 0, 0, 100, 100);
    uiMain.Update();
    uiMain.HideComponent("Leaving");
    WeUIButton* coming = MakeButton("Coming", 0, 0, 100, 100);
    coming->onMouseUp = {7, CountClick};
    uiMain.ShowComponent("Coming");
    MoveTo(50, 50);
    EXPECT_FLOAT_EQ(coming->visibilityValue, 0.0f) << "it waits for the hide";
    // The leaving button is hiding and the coming one has not been drawn yet, so the mouse is over
    // the root.
    EXPECT_EQ(uiMain.hovered, uiMain.root) << "neither is under the mouse";
    // Frames run until the queued show begins, up to six of them.
    for (int i = 0; i < 6 && !(coming->visibilityValue > 0.0f); ++i)
        Frame();
    ASSERT_GT(coming->visibilityValue, 0.0f);
    ASSERT_FALSE(leaving->visible);
    clicks = 0;
    uiMain.PostMouseDown(0, 1);
    uiMain.PostMouseUp(0);
    Frame();
    // The hover is tested again once the new button is drawn, so the press and release reach it
    // without any move.
    EXPECT_EQ(clicks, 1) << "the mouse never moved";
}

TEST_F(UITransitions, CloseDeletesWhenTheHideEndsAndHidingTicksTwice)
{
    WeUIButton* b = MakeButton("Closing", 0, 0, 100, 100);
    b->SetHideFlags(UI_FADE);
    uiMain.CloseComponent("Closing");
    // Hiding ticks twice per update: 1 - 2 x 0.1 x 2.0 = 0.6.
    uiMain.Update(); // 2 x 0.1 x 2.0 off the fade
    EXPECT_NEAR(b->visibilityValue, 0.6f, 1e-5f);
    uiMain.Update();
    // After two updates the visibility is about 0.2, so the component still exists.
    EXPECT_EQ(uiMain.GetComponent("Closing"), b);
    uiMain.Update();
    uiMain.Update();
    // By the fourth update the fade has ended, so the component is deleted and removed from the
    // hiding list.
    EXPECT_EQ(uiMain.GetComponent("Closing"), nullptr);
    EXPECT_TRUE(uiMain.hiding.IsEmpty());
}

TEST_F(UITransitions, AZeroDurationSlidesAtOnce)
{
    WeUIButton* b = MakeButton("Instant", 0, 0, 100, 100);
    b->transitionDuration = 0.0f;
    b->SetHideFlags(UI_SLIDE_RIGHT);
    // With a zero duration the hide finishes inside the call, with no updates.
    uiMain.HideComponent("Instant");
    EXPECT_FALSE(b->visible);
    EXPECT_FLOAT_EQ(b->xR, 2.0f - 1.0f); // wR 0 + 1
    uiMain.Update();
    EXPECT_TRUE(std::isfinite(static_cast<float>(b->x)));
}

TEST_F(UITransitions, ShowWhileFadingOutLeavesTheHidingList)
{
    WeUIButton* b = MakeButton("Refade", 0, 0, 100, 100);
    b->SetHideFlags(UI_FADE);
    uiMain.HideComponent("Refade");
    // Hiding twice must not add a second entry to the hiding list.
    uiMain.HideComponent("Refade");
    EXPECT_EQ(uiMain.hiding.GetCount(), 1);
    // Showing during the fade-out removes it from the list and restarts the fade-in from 0.
    uiMain.ShowComponent("Refade");
    EXPECT_TRUE(uiMain.hiding.IsEmpty());
    EXPECT_EQ(b->visibilityDir, 1);
    EXPECT_FLOAT_EQ(b->visibilityValue, 0.0f);
}

TEST_F(UITransitions, AParentAndItsChildBothClosingAreSafe)
{
    WeUIWindow* w = new WeUIWindow(uiMain.root, "CloseParent");
    WeUILabel* l = new WeUILabel(w, "CloseChild");
    w->SetHideFlags(UI_FADE);
    l->SetHideFlags(UI_FADE);
    // The child is closed on its own and also goes with its closing parent; five updates must
    // finish both without a double delete.
    uiMain.CloseComponent("CloseParent");
    uiMain.CloseComponent("CloseChild");
    for (int i = 0; i < 5; ++i)
        uiMain.Update();
    EXPECT_EQ(uiMain.GetComponent("CloseParent"), nullptr);
    EXPECT_EQ(uiMain.GetComponent("CloseChild"), nullptr);
}

TEST_F(UITransitions, DerivedColoursChainThroughInheritedAlpha)
{
    WeUIWindow* w = new WeUIWindow(uiMain.root, "AlphaWin");
    w->colour = {1, 1, 1, 0.5f};
    WeUILabel* l = new WeUILabel(w, "AlphaLabel");
    l->colour = {1, 0, 0, 0.5f};
    l->colour2 = {0, 0, 1, 0.5f};
    l->hoverValue = 0.5f;
    uiMain.Update();
    // 0.5 of its own times 0.5 inherited from the window gives 0.25; the hover and second colours
    // come out at half of that.
    EXPECT_FLOAT_EQ(l->normalColour.a, 0.25f);
    EXPECT_FLOAT_EQ(l->hoverColour.a, 0.125f);
    EXPECT_FLOAT_EQ(l->secondColour.a, 0.125f);
    l->inheritAlpha = false;
    uiMain.Update();
    // Without inherited alpha the label keeps its own 0.5.
    EXPECT_FLOAT_EQ(l->normalColour.a, 0.5f);
}

using UIEvents = UIFixture;

TEST_F(UIEvents, MovesFoldBeforeTheNextButtonEvent)
{
    WeUIButton* a = MakeButton("FoldA", 0, 0, 100, 100);
    WeUIButton* b = MakeButton("FoldB", 200, 0, 100, 100);
    uiMain.Update();
    // All four events are posted before a single ProcessEvents call handles them in one batch.
    uiMain.PostMouseMove(50, 50, 1);
    uiMain.PostMouseDown(0, 1);
    uiMain.PostMouseMove(250, 50, 3);
    uiMain.PostMouseUp(0);
    uiMain.ProcessEvents();
    // The expected state has b pressed and then released, and a never pressed, with b hovered and
    // focused.
    EXPECT_EQ(a->pressDir, 0);
    EXPECT_EQ(b->pressDir, -1); // pressed, then released
    EXPECT_EQ(uiMain.hovered, b);
    EXPECT_EQ(uiMain.focused, b);
}

TEST_F(UIEvents, AHeldButtonKeepsTheMouseUntilReleased)
{
    WeUIButton* a = MakeButton("HeldA", 0, 0, 100, 100);
    WeUIButton* b = MakeButton("HeldB", 200, 0, 100, 100);
    a->onMouseMove = {3, nullptr};
    uiMain.Update();
    uiMain.PostMouseMove(50, 50, 0);
    uiMain.PostMouseDown(0, 1);
    uiMain.ProcessEvents();
    uiMain.PostMouseMove(250, 50, 0);
    uiMain.ProcessEvents();
    // While the button is held, a keeps the hover even with the mouse over b, and its move report
    // carries the new x, 250.
    EXPECT_EQ(uiMain.hovered, a);
    ASSERT_FALSE(uiMain.events.IsEmpty());
    EXPECT_EQ(uiMain.events.Last().arg1, 250);
    uiMain.PostMouseUp(0);
    uiMain.ProcessEvents();
    // The release triggers a fresh hover test, which moves hover and the hovered flags to b.
    EXPECT_EQ(uiMain.hovered, b); // the posted re-test after the release
    EXPECT_TRUE(b->hovered);
    EXPECT_FALSE(a->hovered);
}

TEST_F(UIEvents, OnlyTheLeftButtonIsQueued)
{
    // Presses and releases of buttons 1 and 2 are never queued.
    uiMain.PostMouseDown(1, 1);
    uiMain.PostMouseDown(2, 1);
    uiMain.PostMouseUp(1);
    EXPECT_TRUE(uiMain.GetInputQueue().IsEmpty());
}

TEST_F(UIEvents, InputAndTheWindowPostIntoThisQueue)
{
    // Events posted to the global input sink land in this queue, in order: a typed 'a' as -97,
    // then a wheel step.
    WeGetInputSink().PostKeyDown(-97);
    WeGetInputSink().PostMouseWheel(120);
    std::vector<std::pair<WeUIInputKind, int32_t>> queued;
    for (const WeUIInputEvent& event : uiMain.GetInputQueue())
        queued.emplace_back(event.kind, event.a);
    EXPECT_EQ(queued, (std::vector<std::pair<WeUIInputKind, int32_t>>{{WeUIInputKind::KeyDown, -97},
                                                                      {WeUIInputKind::MouseWheel, 120}}));
}

TEST_F(UIEvents, CallbackFirstThenPhasesFromTheTopUntilHandled)
{
    RecordingPhase bottom(true), top(false);
    phaseStack.Request(&bottom, WePhaseCommand::Push);
    phaseStack.Request(&top, WePhaseCommand::Push);
    // Applies the two pushes, which leaves top above bottom.
    phaseStack.Update();
    WeUIButton* handled = MakeButton("WalkHandled", 0, 0, 100, 100);
    WeUIButton* passed = MakeButton("WalkPassed", 200, 0, 100, 100);
    handled->onMouseUp = {11, CountClick};
    passed->onMouseUp = {12, PassOn};
    uiMain.Update();
    clicks = 0;
    PostClick(50, 50);
    Frame();
    PostClick(250, 50);
    Frame();
    // A third frame lets the queued reports reach the phases.
    Frame();
    EXPECT_EQ(clicks, 1);
    // Event 11 was handled by its callback and reached no phase. Event 12 was passed on, offered
    // to top, which declines it, and then to bottom, which takes it.
    EXPECT_EQ(top.seen, std::vector<int32_t>{12});
    EXPECT_EQ(bottom.seen, std::vector<int32_t>{12});
    // The phases are locals, so they must leave the stack before the test returns.
    phaseStack.LeaveAll();
}

TEST_F(UIEvents, DeletingFromInsideACallbackWaitsUntilItReturns)
{
    WeUIButton* b = MakeButton("SelfDelete", 0, 0, 100, 100);
    b->onMouseUp = {5, DeleteSource};
    b->onMouseLeave = {6, nullptr}; // its queued report must not outlive it
    uiMain.Update();
    PostClick(50, 50);
    Frame();
    EXPECT_EQ(uiMain.GetComponent("SelfDelete"), nullptr);
    EXPECT_EQ(uiMain.hovered, uiMain.root);
    EXPECT_EQ(uiMain.focused, uiMain.root);
    // A further frame must not deliver any report from the deleted component.
    Frame();
}

TEST_F(UIEvents, AddingAComponentUnderAStillMouseRetestsTheHover)
{
    uiMain.PostMouseMove(50, 50, 0);
    Frame();
    EXPECT_EQ(uiMain.hovered, uiMain.root);
    WeUIButton* b = MakeButton("Appears", 0, 0, 100, 100);
    // The new button is laid out, and the next frame tests the hover again even though the mouse
    // never moved.
    uiMain.Update();
    Frame();
    EXPECT_EQ(uiMain.hovered, b);
}

TEST_F(UIEvents, AModalWindowKeepsTheMouseInside)
{
    WeUIButton* outside = MakeButton("ModalOutside", 0, 0, 100, 100);
    WeUIWindow* dialog = new WeUIWindow(uiMain.root, "ModalDialog");
    dialog->SetPlacement(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    dialog->SetPosition(200.0f / 800, 0, 0, 0);
    dialog->SetSize(200.0f / 800, 0, 200.0f / 600, 0);
    WeUIButton* inside = MakeButton("ModalInside", 0, 0, 50, 50, dialog);
    // The dialog is modal, so the outside button must not get the hover even with the mouse over
    // it.
    uiMain.SetModalComponent("ModalDialog");
    uiMain.Update();
    uiMain.PostMouseMove(50, 50, 0);
    Frame();
    EXPECT_NE(uiMain.hovered, outside);
    uiMain.PostMouseMove(210, 10, 0);
    Frame();
    EXPECT_EQ(uiMain.hovered, inside);
}

TEST_F(UIEvents, FocusOnAnUnknownNameThenAPressDoesNotCrash)
{
    WeUIButton* b = MakeButton("FocusAfter", 0, 0, 100, 100);
    uiMain.Update();
    uiMain.SetFocus("NoSuchComponent");
    // An unknown name leaves nothing focused.
    EXPECT_EQ(uiMain.focused, nullptr);
    uiMain.PostKeyDown(28);
    PostClick(50, 50);
    Frame();
    // A key arriving with no focus must be survived, and the click then focuses b.
    EXPECT_EQ(uiMain.focused, b);
}

TEST_F(UIEvents, TheRootCannotBeDeleted)
{
    // Neither deletion by name nor deletion by an empty prefix, which matches every name, may
    // remove the root.
    uiMain.DeleteComponent("Root");
    uiMain.DeleteComponentsByPrefix("");
    ASSERT_NE(uiMain.root, nullptr);
    EXPECT_EQ(uiMain.GetComponent("Root"), uiMain.root);
    uiMain.Update();
    uiMain.Render();
}

TEST_F(UIEvents, ASameNamedComponentReplacesTheOldOneButNeverItsOwnAncestor)
{
    WeUIWindow* w = new WeUIWindow(uiMain.root, "Twice");
    new WeUILabel(w, "TwiceChild");
    // A new component with a taken name replaces the old one, and the old one's child goes with
    // it.
    WeUIWindow* again = new WeUIWindow(uiMain.root, "Twice");
    EXPECT_EQ(uiMain.GetComponent("Twice"), again);
    EXPECT_EQ(uiMain.GetComponent("TwiceChild"), nullptr);
    // A component named "Twice" as a child of "Twice" would have to replace its own parent, so it
    // is refused.
    EXPECT_EQ(uiMain.CreateComponent("Twice", "Label:Twice"), nullptr);
    EXPECT_EQ(uiMain.GetComponent("Twice"), again);
}

TEST_F(UIEvents, ReleasingButtonsTheWindowNeverSawEndsTheCapture)
{
    WeUIButton* a = MakeButton("LostA", 0, 0, 100, 100);
    WeUIButton* b = MakeButton("LostB", 200, 0, 100, 100);
    uiMain.Update();
    uiMain.PostMouseMove(50, 50, 0);
    uiMain.PostMouseDown(0, 1);
    Frame();
    // Ends the press without a release event, as when the window never saw the button go up; a
    // must lose its capture.
    uiMain.ReleaseButtons();
    uiMain.PostMouseMove(250, 50, 0);
    Frame();
    EXPECT_EQ(uiMain.hovered, b);
    EXPECT_EQ(a->pressedButtons, 0);
}

// A later press of a series of clicks acts only on the window the series began on (a button on
// the root is a window of its own; the root stands for what lies under the components): off it,
// neither the press nor its release acts, and PressActs tells input read beside the components
// so until the button is let go.
TEST_F(UIEvents, ASeriesLaterPressActsOnlyOnTheWindowTheSeriesBeganOn)
{
    WeUIButton* began = MakeButton("SeriesBegan", 0, 0, 100, 100);
    WeUIButton* other = MakeButton("SeriesOther", 200, 0, 100, 100);
    began->onMouseUp = {21, nullptr};
    other->onMouseUp = {22, nullptr};
    uiMain.Update();
    struct Case
    {
        int32_t firstX, secondX;
        bool acts;
        int32_t releasedId; // the report of what the second press lands on, 0 for the root
    } cases[] = {{50, 50, true, 21}, {50, 250, false, 22}, {50, 450, false, 0}, {450, 450, true, 0}};
    for (const Case& c : cases)
    {
        Click(c.firstX, 50);
        MoveTo(c.secondX, 50);
        uiMain.PostMouseDown(0, 2);
        Frame();
        EXPECT_EQ(uiMain.PressActs(0), c.acts) << c.firstX << " then " << c.secondX;
        Release();
        // A report is expected only when the press acts and lands on a button.
        EXPECT_EQ(CountEvents(c.releasedId), c.acts && c.releasedId != 0 ? 1 : 0) << c.secondX;
        EXPECT_TRUE(uiMain.PressActs(0)) << "once let go";
    }
}

using UILayouts = UIFixture;

TEST_F(UILayouts, DescriptorsBecomeComponentsParentsFirst)
{
    // LayA comes before its parent LayAWin in the text, yet the parent is made first. LayAbad has
    // too few fields and LayAorphan names an unknown parent, so neither is made.
    LoadUI("[Components]\n"
           "LayA=Button:LayAWin:LayButton:Play,10%0%0,20%0%0,0,0,1,LF:RF\n"
           "LayAWin=Window:Root:LayWindow::#FF0000FF,0,0,400,300,0,H\n"
           "LayAZ=Label:LayAWin::%100%:-1,0%0.5,0,0%1,30,2\n"
           "LayAbad=Slider:LayAWin\n"
           "LayAorphan=Label:Nowhere\n"
           "[LayButton]\nWidth=120\nHeight=40\n");
    uiMain.LoadComponents("LayA");
    WeUIComponent* win = uiMain.GetComponent("LayAWin");
    WeUIComponent* button = uiMain.GetComponent("LayA");
    WeUIComponent* label = uiMain.GetComponent("LayAZ");
    ASSERT_NE(win, nullptr);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(uiMain.GetComponent("LayAbad"), nullptr);
    EXPECT_EQ(uiMain.GetComponent("LayAorphan"), nullptr);
    EXPECT_STREQ(button->GetTypeName(), "Button");
    EXPECT_EQ(button->parent, win);
    EXPECT_STREQ(button->text.GetData(), "Play");
    // LF:RF become the show flags (slide left and fade) and the hide flags (slide right and fade).
    EXPECT_EQ(button->showFlags, UI_SLIDE_LEFT | UI_FADE);
    EXPECT_EQ(button->hideFlags, UI_SLIDE_RIGHT | UI_FADE);
    // The Width and Height keys of the LayButton style give 120 x 40 design pixels.
    EXPECT_FLOAT_EQ(button->wP, 120.0f / 800);
    EXPECT_FLOAT_EQ(button->hP, 40.0f / 600);
    EXPECT_FLOAT_EQ(win->xR, 0.5f); // under Root
    EXPECT_EQ(win->aspect, 'H');
    EXPECT_FLOAT_EQ(win->colour.b, 1.0f);
    EXPECT_FLOAT_EQ(win->colour.r, 0.0f);
    EXPECT_STREQ(label->text.GetData(), "100%");
    EXPECT_FLOAT_EQ(label->colour.a, 1.0f);
    EXPECT_EQ(label->z, 2);
    EXPECT_EQ(win->children.First(), label);
    EXPECT_NE(uiMain.GetStyle("LayButton"), nullptr);
    uiMain.Update();
    // "10%0%0" puts the button 10 pixels from the window's left edge.
    EXPECT_EQ(button->x, win->x + 10);
}

TEST_F(UILayouts, ReappliedDescriptorWithoutLettersKeepsTheFlags)
{
    LoadUI("[Components]\nLayBLab=Label:Root:::,0,0,0,0,0,T:B\n");
    uiMain.LoadComponents("LayB");
    WeUIComponent* label = uiMain.GetComponent("LayBLab");
    ASSERT_NE(label, nullptr);
    // Loading the same descriptor again with an empty flags field keeps T:B.
    LoadUI("[Components]\nLayBLab=Label:Root:::,0,0,0,0,0,\n");
    EXPECT_EQ(label->showFlags, UI_SLIDE_TOP);
    EXPECT_EQ(label->hideFlags, UI_SLIDE_BOTTOM);
}

TEST_F(UILayouts, FontsAreScaledAndParsedFromTheStyle)
{
    LoadUI("[Big]\nFont=Verdana,24,#FFFFFFFF,CVSO,#FF000000,2,2\nFontOver=,10,#80FFFFFF\n"
           "Margins=8,4,6,2\n[Fonts]\nUIFontScale=1.5\n");
    uiMain.CreateDefaultStyle("Label", "Big");
    WeUIStyle* big = uiMain.GetStyle("Big");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->font.flags, TEXT_CENTER | TEXT_VCENTER);
    EXPECT_EQ(big->font.effect, 2);
    EXPECT_TRUE(big->hasFontOver);
    EXPECT_FALSE(big->hasFontSpecial);
    EXPECT_EQ(big->marginTop, 4);
    EXPECT_EQ(big->marginRight, 6);
    bool sawVerdana = false, sawDefault = false;
    for (const std::string& key : painter.fontKeys)
    {
        // UIFontScale 1.5 takes 24 to 36 for Verdana; the expected default font is 15, that is 10
        // x 1.5.
        sawVerdana = sawVerdana || key == "Verdana:36";
        sawDefault = sawDefault || key == "*:15";
    }
    EXPECT_TRUE(sawVerdana);
    EXPECT_TRUE(sawDefault);
    // The scale is set back to 1 so that later tests get unscaled fonts.
    LoadUI("[Fonts]\nUIFontScale=1\n");
}

// True only when a style of that name exists and is of type T.
template <typename T> bool IsStyle(const char* name)
{
    return dynamic_cast<T*>(uiMain.GetStyle(name)) != nullptr;
}

TEST_F(UILayouts, ACompositesDefaultStyleComesWithItsSubStyles)
{
    struct Case
    {
        const char* type;
        const char* styleName; // "Sub" + type + the suffix
        bool (*made)(const char*);
    } cases[] = {
        {"MultiList", "SubMultiList_Window", IsStyle<WeUIDefaultWindowStyle>},
        {"MultiList", "SubMultiList_Label", IsStyle<WeUIDefaultLabelStyle>},
        {"MultiList", "SubMultiList_Header", IsStyle<WeUIDefaultLabelStyle>},
        {"ComboBox", "SubComboBox_Button", IsStyle<WeUIDefaultButtonStyle>},
        {"ComboBox", "SubComboBox_Window", IsStyle<WeUIDefaultWindowStyle>},
        {"ComboBox", "SubComboBox_Label", IsStyle<WeUIDefaultLabelStyle>},
        {"HScrollBar", "SubHScrollBar_LeftButton", IsStyle<WeUIDefaultButtonStyle>},
        {"HScrollBar", "SubHScrollBar_RightButton", IsStyle<WeUIDefaultButtonStyle>},
        {"HScrollBar", "SubHScrollBar_ScrollButton", IsStyle<WeUIDefaultButtonStyle>},
        {"VScrollBar", "SubVScrollBar_UpButton", IsStyle<WeUIDefaultButtonStyle>},
        {"VScrollBar", "SubVScrollBar_DownButton", IsStyle<WeUIDefaultButtonStyle>},
        {"VScrollBar", "SubVScrollBar_ScrollButton", IsStyle<WeUIDefaultButtonStyle>},
        {"ScrollFrame", "SubScrollFrame_VScrollBar", IsStyle<WeUIDefaultScrollBarStyle>},
        {"ScrollFrame", "SubScrollFrame_HScrollBar", IsStyle<WeUIDefaultScrollBarStyle>},
    };
    for (const Case& c : cases)
    {
        // Each sub-style is named after the composite's style, an underscore and the sub-style's
        // suffix.
        uiMain.CreateDefaultStyle(c.type, (std::string("Sub") + c.type).c_str());
        EXPECT_TRUE(c.made(c.styleName)) << c.styleName;
    }
    // The bars of a scroll frame's style get no buttons of their own.
    EXPECT_EQ(uiMain.GetStyle("SubScrollFrame_VScrollBar_UpButton"), nullptr);
    // A name already taken keeps its style, and the others are still made.
    uiMain.CreateDefaultStyle("Button", "SubTaken_Header");
    uiMain.CreateDefaultStyle("MultiList", "SubTaken");
    EXPECT_TRUE(IsStyle<WeUIDefaultButtonStyle>("SubTaken_Header"));
    EXPECT_TRUE(IsStyle<WeUIDefaultLabelStyle>("SubTaken_Label"));
    // A type without a default style makes nothing, sub-styles included.
    uiMain.CreateDefaultStyle("Slider", "SubSlider");
    EXPECT_EQ(uiMain.GetStyle("SubSlider"), nullptr);
}

using UIDrawing = UIFixture;

TEST_F(UIDrawing, AButtonAtRestDrawsOneLayerAndSelectedUsesTheBottomQuarter)
{
    painter.textureNames = {"Config.UI.DrawButtonStyle"};
    uiMain.CreateDefaultStyle("Button", "DrawButtonStyle");
    WeUIButton* b = MakeButton("DrawButton", 10, 20, 100, 40);
    b->SetStyle("DrawButtonStyle", "");
    b->text = "OK";
    uiMain.Update();
    painter.draws.clear();
    uiMain.Render();
    std::vector<RecordedDraw> parts = painter.Kinds("part");
    ASSERT_EQ(parts.size(), 1u);
    // At rest only one layer is drawn, from the texture's top quarter (0 to 0.25).
    EXPECT_FLOAT_EQ(parts[0].top, 0.0f);
    EXPECT_FLOAT_EQ(parts[0].bottom, 0.25f);
    EXPECT_EQ(parts[0].x, 10);
    EXPECT_EQ(parts[0].w, 100);
    ASSERT_EQ(painter.Kinds("text").size(), 1u);
    EXPECT_EQ(painter.Kinds("text")[0].text, "OK");
    b->selected = true;
    b->hoverValue = 0.5f;
    uiMain.Update();
    painter.draws.clear();
    uiMain.Render();
    parts = painter.Kinds("part");
    ASSERT_EQ(parts.size(), 2u);
    // When selected, the bottom quarter is drawn first; the hover layer follows from the second
    // quarter.
    EXPECT_FLOAT_EQ(parts[0].top, 0.75f);
    EXPECT_FLOAT_EQ(parts[1].top, 0.25f);
}

TEST_F(UIDrawing, ALabelDrawsItsBackgroundOnlyWithASecondColour)
{
    WeUILabel* l = new WeUILabel(uiMain.root, "DrawLabel");
    uiMain.CreateDefaultStyle("Label", "DrawLabelStyle");
    l->SetStyle("DrawLabelStyle", "");
    uiMain.Update();
    painter.draws.clear();
    uiMain.Render();
    EXPECT_TRUE(painter.Kinds("rect").size() == 1u); // the cursor only
    l->colour2 = {0, 0, 0, 0.5f};
    uiMain.Update();
    painter.draws.clear();
    uiMain.Render();
    ASSERT_EQ(painter.Kinds("rect").size(), 2u);
    // The background is drawn first, with alpha 0.5 of 255 rounded to the byte 128.
    EXPECT_EQ(painter.Kinds("rect")[0].argb >> 24, 128u);
}

TEST_F(UIDrawing, AWindowWithoutTextureFlushesAndAClipRectBracketsTheScissor)
{
    WeUIWindow* w = new WeUIWindow(uiMain.root, "DrawWindow");
    uiMain.CreateDefaultStyle("Window", "DrawWindowStyle");
    w->SetStyle("DrawWindowStyle", "");
    w->clipRectEnabled = true;
    w->clipX = 5, w->clipY = 6, w->clipW = 10, w->clipH = 20;
    uiMain.Update();
    painter.draws.clear();
    uiMain.Render();
    // Without a texture the window draws no parts.
    EXPECT_TRUE(painter.Kinds("part").empty());
    // Flushes bracket the scissor change, and the scissor is off again once rendering ends.
    EXPECT_GE(painter.Kinds("flush").size(), 3u);
    EXPECT_FALSE(painter.scissorOn); // restored
}
