// Every shipped screen laid out by the UI manager with the real fonts at 4:3, 5:4, 16:10 and 16:9,
// in every shipped language, with the longest texts the game writes into it: no text leaves the
// screen, its widget or the frame it is drawn in, crosses the edge of another window, or covers
// another text (unless an opaque frame drawn later hides both).
#include "../render/GlFrameFixture.h"
#include "FreshStart.h"
#include "MivoScreen.h"
#include "MivoUsersPhase.h"
#include "ShippedScreens.h"
#include "WeConfig.h"
#include "WeEngine.h"
#include "WeLocalization.h"
#include "WeTexture.h"
#include "WeUIMain.h"
#include "WeUIMultiList.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Right and bottom exclusive; empty when right <= left or bottom <= top.
WeUIRect Rect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Converts a position and size into left, top, right and bottom edges, e.g. Rect(10, 20, 30,
    // 5) gives (10,20)-(40,25); a zero or negative size gives an empty rectangle.
    return {x, y, x + w, y + h};
}

bool IsEmpty(const WeUIRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// When the two rectangles do not meet, the result is inverted rather than zero-sized, e.g.
// (0,0)-(10,10) and (20,0)-(30,10) give (20,0)-(10,10), so callers must test it with IsEmpty.
WeUIRect Intersection(const WeUIRect& a, const WeUIRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The bounding box of both, which also takes in any gap between them; an empty input still
// stretches the box to its edges.
WeUIRect Union(const WeUIRect& a, const WeUIRect& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Edges may coincide, so a rectangle counts as inside itself.
bool Inside(const WeUIRect& inner, const WeUIRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The widget's x, y, w and h as laid out on the back buffer, the same space the painter is asked
// to draw in.
WeUIRect RectOf(const WeUIComponent& c)
{
    return Rect(c.x, c.y, c.w, c.h);
}

// Formats as "(left,top)-(right,bottom)" for the failure messages.
std::string Describe(const WeUIRect& r)
{
    std::ostringstream out;
    out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
    return out.str();
}

// A text as the canvas lays it out: where its glyphs fall, and with its shadow or outline.
struct DrawnText
{
    WeString text;
    WeUIRect frame;  // the box it was laid into
    WeUIRect glyphs; // clipped by the scissor
    WeUIRect inked;  // the glyphs with their shadow or outline, clipped by the scissor
    // Taken from the same counter as the quad runs, so texts and runs can be compared in drawing
    // order.
    int32_t order = 0;
    // Left null by the recorder; Faults fills it in with OwnerOf before any check reads it.
    const WeUIComponent* owner = nullptr;
};

// Quads drawn one after another between two flushes, all opaque or all not (a frame's nine
// pieces), as one rectangle with the corner of its first quad.
struct QuadRun
{
    // The union of the run's quads, each clipped by the scissor in force when it was drawn.
    WeUIRect rect;
    // The unclipped top-left corner of the run's first quad, which FrameRun matches against a
    // window's position.
    int32_t firstLeft = 0, firstTop = 0;
    bool opaque = false;
    int32_t order = 0;
};

// The device painter with its fonts and textures, but drawing nothing: it keeps, in order, every
// text it is asked for with where its glyphs ink, and the runs of quads, and follows the scissor.
class LayoutRecorder : public WeUIDevicePainter
{
public:
    // Colour and texture are ignored: only the position and whether the blend mode is opaque
    // matter to the checks.
    void DrawRectangle(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t, WeTexture*,
                       int32_t blend) override
    {
        Quad(Rect(x, y, w, h), blend);
    }
    void DrawRectanglePart(int32_t x, int32_t y, int32_t w, int32_t h, float, float, float, float, uint32_t,
                           WeTexture*, int32_t blend) override
    {
        Quad(Rect(x, y, w, h), blend);
    }
    // Rotated quads and direct texture draws are not recorded, but they end the open run so the
    // next quad starts a new one.
    void DrawRectangleRotated(float, float, float, float, float, uint32_t, WeTexture*, int32_t) override
    {
        runOpen = false;
    }
    void DrawRectanglePartD3D(int32_t, int32_t, int32_t, int32_t, float, float, float, float, uint32_t,
                              d3d9::BaseTexture*, int32_t) override
    {
        runOpen = false;
    }
    // Measures, places and ink-bounds the text as the font would draw it, then records it clipped
    // by the scissor; nothing reaches the screen.
    void DrawText(WeFont* font, const WeString& text, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t,
                  uint32_t, int32_t flags, int32_t effect) override
    {
        // Any text ends the open quad run, so frame pieces drawn before and after a text never
        // merge into one run.
        runOpen = false;
        if (!font || text.IsEmpty())
            return;
        WeString laidOut = text;
        WeTextSize size;
        // Wraps only when TEXT_WORDBREAK is set, to the box width; laidOut is passed by reference
        // so it can receive the wrapping, and InkRows then walks it line by line.
        font->MeasureAndWrapText(laidOut, size, (flags & TEXT_WORDBREAK) ? w : 0, true);
        const int32_t tw = size.width, th = size.height;
        // Placed as the font places it in its box.
        int32_t left = x, top = y;
        // E.g. a box 100 wide and a text 41 wide: (100 - 41) * 0.5 = 29.5 rounds to 30, so the
        // text starts 30 pixels in; a text wider than its box gets a negative offset and overhangs
        // both sides.
        if (flags & TEXT_CENTER)
            left = x + static_cast<int32_t>(std::lround((w - tw) * 0.5));
        else if (flags & TEXT_RIGHT)
            left = x + w - tw;
        if (flags & TEXT_VCENTER)
            top = y + static_cast<int32_t>(std::lround((h - th) * 0.5));
        else if (flags & TEXT_BOTTOM)
            top = y + h - th;
        // Lines are as tall as the face's cells; what the glyphs ink of them is read from the page.
        const auto [inkTop, inkBottom] = InkRows(*font, laidOut);
        // A text whose characters ink nothing, such as only spaces, is not recorded at all.
        if (inkTop > inkBottom)
            return;
        DrawnText drawn;
        drawn.text = text;
        drawn.frame = Rect(x, y, w, h);
        // The ink rows are in raster pixels and are scaled by the font's scale, the top floored
        // and the row after the last ceiled so partly covered pixels count; e.g. rows 3 to 20 at
        // scale 1.5 give top + 4 to top + 32. Horizontally the measured width is used, not the
        // ink.
        drawn.glyphs = {left, top + static_cast<int32_t>(std::floor(inkTop * font->scale)), left + tw,
                        top + static_cast<int32_t>(std::ceil((inkBottom + 1) * font->scale))};
        drawn.inked = drawn.glyphs;
        // Effect 1 adds a copy shifted by 3 design units scaled to the back buffer, with integer
        // division, e.g. 3 * 1920 / 1024 = 5 pixels.
        if (effect == 1)
        {
            const int32_t dx = 3 * renderDevice.BackBufferWidth() / engine.settings.uiSourceWidth;
            const int32_t dy = 3 * renderDevice.BackBufferHeight() / engine.settings.uiSourceHeight;
            const WeUIRect& g = drawn.glyphs;
            drawn.inked = Union(g, {g.left + dx, g.top + dy, g.right + dx, g.bottom + dy});
        }
        else if (effect == 2)
            drawn.inked = {drawn.glyphs.left - 1, drawn.glyphs.top - 1, drawn.glyphs.right + 1,
                           drawn.glyphs.bottom + 1};
        // Clipping comes after the shadow or outline, so both rectangles respect the scissor.
        if (scissorOn)
        {
            drawn.glyphs = Intersection(drawn.glyphs, scissor);
            drawn.inked = Intersection(drawn.inked, scissor);
        }
        // The order number is taken even when the text is then dropped as fully clipped, so
        // recorded order numbers can skip.
        drawn.order = order++;
        if (!IsEmpty(drawn.glyphs))
            texts.push_back(drawn);
    }
    // A flush ends the run, so quads on either side of it become separate runs.
    void Flush() override { runOpen = false; }
    // Reports the scissor last set, so UI code that saves and restores it gets back its own
    // values.
    void GetScissor(bool* enabled, WeUIRect* rect) override
    {
        *enabled = scissorOn;
        *rect = scissor;
    }
    void SetScissor(bool enabled, const WeUIRect& rect) override
    {
        scissorOn = enabled;
        scissor = rect;
    }
    // Clears one frame's record; the page and ink caches stay, so each font's page is read once
    // for the whole test. The scissor rectangle is left as it was but switched off.
    void Clear()
    {
        texts.clear();
        runs.clear();
        order = 0;
        runOpen = false;
        scissorOn = false;
    }

    std::vector<DrawnText> texts;
    std::vector<QuadRun> runs;

private:
    // The first and the last row of the laid-out text with ink, in raster pixels from the top of its
    // first line; first > last when nothing is inked.
    std::pair<int32_t, int32_t> InkRows(WeFont& font, const WeString& text)
    {
        // Starting at the extremes makes an inkless text come back with first > last.
        int32_t first = INT32_MAX, last = INT32_MIN, line = 0;
        // DecodeChar advances at past the character it decodes; the loop has no other step.
        for (int32_t at = 0; at < text.GetLength();)
        {
            const uint32_t code = text.DecodeChar(at);
            // Each line break moves the following glyphs down one lineHeight in raster pixels.
            if (code == '\n')
            {
                ++line;
                continue;
            }
            const auto [top, bottom] = GlyphInk(font, code);
            if (top > bottom)
                continue;
            first = std::min(first, line * font.lineHeight + top);
            last = std::max(last, line * font.lineHeight + bottom);
        }
        return {first, last};
    }
    // The rows of a glyph's cell that hold a texel of at least a quarter of full alpha.
    std::pair<int32_t, int32_t> GlyphInk(WeFont& font, uint32_t code)
    {
        // Cached per font and character, so a glyph's cell is scanned once however often it is
        // drawn.
        const auto key = std::make_pair(&font, code);
        if (const auto found = inks.find(key); found != inks.end())
            return found->second;
        const std::vector<uint8_t>& alpha = Page(font);
        const WeGlyph& glyph = font.Glyph(code);
        std::pair<int32_t, int32_t> ink{INT32_MAX, INT32_MIN};
        // Without a texture the page width is 0 and the page is empty, so the bounds test below
        // finds no ink.
        const int32_t pageW = font.texture ? font.texture->width : 0;
        for (int32_t row = 0; glyph.Present() && row < glyph.height; ++row)
            for (int32_t column = 0; column < glyph.width; ++column)
            {
                const size_t at = size_t(glyph.pixelY + row) * size_t(pageW) + size_t(glyph.pixelX + column);
                // The bounds test skips texels that would lie past the read page.
                if (at < alpha.size() && alpha[at] >= 64)
                {
                    ink.first = std::min(ink.first, row);
                    ink.second = std::max(ink.second, row);
                }
            }
        // The result is cached even when it holds no ink, so empty glyphs are not scanned again.
        return inks[key] = ink;
    }
    // The alpha of the font's page, read once.
    const std::vector<uint8_t>& Page(WeFont& font)
    {
        // operator[] creates an empty entry on first use; while it stays empty, because the font
        // has no texture or the lock fails, each call tries again.
        std::vector<uint8_t>& alpha = pages[&font];
        void* bits = nullptr;
        int32_t bytes = 0, pitch = 0;
        if (alpha.empty() && font.texture && font.texture->Lock(&bits, &bytes, &pitch))
        {
            const int32_t pageW = font.texture->width, pageH = font.texture->height;
            alpha.resize(size_t(pageW) * size_t(pageH));
            for (int32_t y = 0; y < pageH; ++y)
            {
                // Rows lie pitch bytes apart; the top byte of each 32-bit texel is taken as its
                // alpha.
                const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(bits) +
                                                                    size_t(y) * size_t(pitch));
                for (int32_t x = 0; x < pageW; ++x)
                    alpha[size_t(y) * size_t(pageW) + size_t(x)] = uint8_t(row[x] >> 24);
            }
            font.texture->Unlock();
        }
        return alpha;
    }

    // Adds the quad to the open run when it has the same opacity, otherwise starts a new run with
    // its own order number.
    void Quad(const WeUIRect& rect, int32_t blend)
    {
        // Empty quads are dropped without ending the open run.
        if (IsEmpty(rect))
            return;
        const bool opaque = blend == BLENDMODE_OPAQUE;
        const WeUIRect seen = scissorOn ? Intersection(rect, scissor) : rect;
        // E.g. a frame's nine pieces drawn back to back with the same blend form one run; an
        // opaque quad after a translucent one, or any text or flush between them, starts another.
        if (runOpen && !runs.empty() && runs.back().opaque == opaque)
            runs.back().rect = Union(runs.back().rect, seen);
        else
            runs.push_back({seen, rect.left, rect.top, opaque, order++});
        runOpen = true;
    }

    int32_t order = 0;
    bool runOpen = false;
    bool scissorOn = false;
    WeUIRect scissor;
    // Alpha of each font's page, indexed row by row at the page's width.
    std::map<WeFont*, std::vector<uint8_t>> pages;
    // First and last inked row of each glyph's cell, by font and character code.
    std::map<std::pair<WeFont*, uint32_t>, std::pair<int32_t, int32_t>> inks;
};

// ---- the screens and what the game writes into them ----

using Texts = std::vector<WeString>;

// One screen as the player meets it: its layouts in the order they open (later ones lie over
// earlier ones), the widgets the game hides, groups of which one member (a set of widgets) shows at
// a time, the texts the game writes into widgets and the rows of its lists. Every state of the
// screen takes the next member of each group and the next text of each widget.
struct ScreenCase
{
    // Loaded in this order, so each layout's widgets lie over those of the layouts before it.
    std::vector<const char*> layouts;
    // Hidden in every state.
    std::vector<const char*> hidden;
    // Each group is a list of members and each member a list of widget names; state s shows member
    // s modulo the group's size and hides the rest.
    std::vector<std::vector<std::vector<const char*>>> groups;
    // Each generator runs once per Load, so translated texts follow the language selected at that
    // time; state s uses text s modulo their count.
    std::vector<std::pair<const char*, std::function<Texts()>>> texts;
    // Each generator gives the rows added to the named multi-list, one text per cell.
    std::vector<std::pair<const char*, std::function<std::vector<Texts>()>>> rows;
};

WeString Tr(const WeString& key)
{
    return localization.Translate(key);
}

// E.g. Numbered("Fact", 3, ":Text") gives "Fact3:Text".
WeString Numbered(const char* prefix, int32_t n, const char* suffix = "")
{
    return WeString(prefix).AppendInt(n) + suffix;
}

// The translations of every key of the current language that begins with the prefix.
Texts Family(const WeString& prefix)
{
    // The config section holding the current language's texts; GetKeys returns full key paths, and
    // the section part is cut off so Translate gets the bare key.
    const WeString file = "Localization" + localization.GetLanguageCode() + ".Localization.";
    WeList<WeString> keys;
    WeConfig::GetKeys(file + prefix, keys, true);
    Texts texts;
    for (const WeString& key : keys)
        texts.push_back(localization.Translate(key.Substring(file.GetLength(), key.GetLength())));
    return texts;
}

// Of the texts, the widest in the font of the style.
WeString Widest(const Texts& texts, const char* style)
{
    const WeUIStyle* s = uiMain.GetStyle(style);
    WeString widest;
    int32_t widestW = -1;
    for (const WeString& text : texts)
    {
        int32_t w = 0, h = 0;
        uiMain.painter->MeasureText(s ? s->font.font : nullptr, text, &w, &h);
        if (w > widestW)
            widestW = w, widest = text;
    }
    return widest;
}

// A player's name as long as the name box takes.
WeString LongName()
{
    // Cut to the name box's character count; if that count exceeds the sample's length, substr
    // keeps the whole sample.
    return WeString(
        std::string("Wilhelmina Moorcroft").substr(0, MivoCreateUserPhase::kNameCharacters).c_str());
}

WeString LivesLabel()
{
    // E.g. the long name followed by " (" + the translation of "UI: Lives" + ": 3)".
    return LongName() + " (" + Tr("UI: Lives") + ": 3)";
}

WeString WidestMapName(const char* style)
{
    return Widest(Family("Map: "), style);
}

// The texts are copied into the closure now; no translation is involved.
std::function<Texts()> Fixed(std::initializer_list<const char*> texts)
{
    Texts list;
    for (const char* text : texts)
        list.push_back(text);
    return [list] { return list; };
}

// Only the keys are kept; they are translated each time the generator runs, in whatever language
// is selected then.
std::function<Texts()> Translated(std::initializer_list<const char*> keys)
{
    std::vector<const char*> list(keys);
    return [list]
    {
        Texts texts;
        for (const char* key : list)
            texts.push_back(Tr(key));
        return texts;
    };
}

// The tutorials' headlines or texts, in the order of "Mivo.Tutorials.Tutorial0" to 10.
std::function<Texts()> Tutorials(const char* suffix)
{
    // Eleven texts: each tutorial's name is read from config, prefixed with "Tutorial: " and given
    // the suffix, then translated.
    return [suffix]
    {
        Texts texts;
        for (int32_t k = 0; k <= 10; ++k)
            texts.push_back(
                Tr("Tutorial: " + WeConfig::GetString(Numbered("Mivo.Tutorials.Tutorial", k), "") + suffix));
        return texts;
    };
}

std::function<Texts()> Facts(const char* part)
{
    return [part]
    {
        Texts texts;
        // Fifty texts, Fact1 to Fact50, each with the given part appended to its key.
        for (int32_t k = 1; k <= 50; ++k)
            texts.push_back(Tr(Numbered("Fact", k, part).GetData()));
        return texts;
    };
}

// A name kept for the whole run, so that screens can point at it.
const char* Kept(const std::string& name)
{
    // A deque never moves its elements when adding at the end, so every pointer returned stays
    // valid for the rest of the run.
    static std::deque<std::string> names;
    return names.emplace_back(name).c_str();
}

// E.g. Named("X", 1, 3, "Y") gives X1Y, X2Y and X3Y; from > to gives none.
std::vector<const char*> Named(const char* prefix, int32_t from, int32_t to, const char* suffix = "")
{
    std::vector<const char*> names;
    for (int32_t k = from; k <= to; ++k)
        names.push_back(Kept(prefix + std::to_string(k) + suffix));
    return names;
}

// One member per name, so the states show the widgets one at a time.
std::vector<std::vector<const char*>> OneEach(const std::vector<const char*>& names)
{
    std::vector<std::vector<const char*>> members;
    for (const char* name : names)
        members.push_back({name});
    return members;
}

// E.g. size "Medium" loads window "ConfirmationMedium" and addresses "ConfirmationMediumText"; its
// one group alternates the OK button alone with Yes and No together while the text cycles through
// the keys.
ScreenCase Confirmation(const char* size, std::initializer_list<const char*> keys)
{
    const std::string window = std::string("Confirmation") + size;
    const auto part = [&window](const char* name) { return Kept(window + name); };
    ScreenCase c;
    c.layouts = {"MenuOverlay", Kept(window)};
    c.groups = {{{part("OkButton")}, {part("YesButton"), part("NoButton")}}};
    c.texts = {{part("Text"), Translated(keys)}};
    return c;
}

// Built once and kept; only the structure is fixed, as the text generators run anew on every Load.
const std::vector<ScreenCase>& Cases()
{
    static std::vector<ScreenCase> cases;
    if (!cases.empty())
        return cases;
    const auto name = [] { return Texts{LongName()}; };
    const auto lives = [] { return Texts{LivesLabel()}; };
    ScreenCase overlay;
    overlay.texts = {{"MenuOverlayCurrentUserLabel", lives}};
    // Each case made this way starts from a copy of the overlay case, so it carries the lives
    // label text, with "MenuOverlay" loaded first.
    const auto over = [&overlay](std::vector<const char*> layouts)
    {
        ScreenCase c = overlay;
        layouts.insert(layouts.begin(), "MenuOverlay");
        c.layouts = layouts;
        return c;
    };

    // The only screen without the menu overlay; its three states show one intro image each.
    cases.push_back({{"Intro"}, {}, {OneEach({"IntroImage1", "IntroImage2", "IntroImage3"})}, {}, {}});
    cases.push_back(over({"MenuBack", "MainMenu"}));
    cases.push_back(over({"MenuBack", "NewGame"}));
    cases.push_back(over({"MenuBack", "NewGame", "DiffQuest"}));
    cases.push_back(over({"MenuBack", "Credits"}));

    ScreenCase options = over({"MenuBack", "Options"});
    // The widest resolution text the edit box is given, as a fixed string.
    options.texts.push_back({"OptionsResolutionEdit", Fixed({"3840 x 2160"})});
    // One state per language name, so the combo is tried with each in turn.
    options.texts.push_back({"OptionsLanguageCombo", []
                             {
                                 Texts names;
                                 WeList<WeString> list;
                                 localization.GetLanguageNames(list);
                                 for (const WeString& n : list)
                                     names.push_back(n);
                                 return names;
                             }});
    cases.push_back(options);

    ScreenCase users = over({"MenuBack", "Users"});
    // Three rows, each with the long name in its one cell.
    users.rows = {{"UsersMulti", [] { return std::vector<Texts>(3, Texts{LongName()}); }}};
    cases.push_back(users);
    // Copies the user list case, rows included, and opens the create dialog over it.
    ScreenCase create = users;
    create.layouts.push_back("CreateUser");
    create.texts.push_back({"CreateUserNameEditBox", name});
    cases.push_back(create);

    ScreenCase scores = over({"MenuBack", "HighScore"});
    // Three members: Q alone, S alone, and L with LN together.
    scores.groups = {{{"HighScoreMultiQ"}, {"HighScoreMultiS"}, {"HighScoreMultiL", "HighScoreMultiLN"}}};
    scores.rows = {
        {"HighScoreMultiQ",
         []
         {
             // The widest difficulty name in the list's label style goes into every row.
             const WeString difficulty =
                 Widest(Translated({"UI: Easy", "UI: Medium", "UI: Hard"})(), "MivoUsersList_Label");
             return std::vector<Texts>(3, Texts{"10", LongName(), "999999", difficulty, "300"});
         }},
        {"HighScoreMultiS",
         [] {
             return std::vector<Texts>(3, Texts{"10", LongName(), "999999", "300"});
         }},
        {"HighScoreMultiLN",
         [] { return std::vector<Texts>(3, Texts{WidestMapName("MivoUsersList_Label")}); }},
        {"HighScoreMultiL",
         [] {
             return std::vector<Texts>(3, Texts{"10", LongName(), "9999", "999", "999"});
         }},
    };
    cases.push_back(scores);

    ScreenCase practice = over({"MenuBack", "Practice"});
    practice.rows = {{"PracticeMapMulti",
                      [] { return std::vector<Texts>(3, Texts{WidestMapName("MivoUsersList_Label")}); }}};
    cases.push_back(practice);

    ScreenCase skill = over({"MenuBack", "Skill"});
    // Replaces the overlay's texts, so on this screen the user label holds only the name, without
    // the lives.
    skill.texts = {{"MenuOverlayCurrentUserLabel", name},
                   {"SkillLevel", Fixed({"300 / 300"})},
                   {"SkillPoints", Fixed({"999999"})},
                   {"SkillLives", Fixed({"3"})}};
    cases.push_back(skill);

    ScreenCase quest = over({"MenuBack", "Quest"});
    quest.hidden = {"QuestCityNameLabel"};
    cases.push_back(quest);

    ScreenCase net = over({"MenuBack", "Net"});
    net.texts.push_back({"NetText", Translated({"UI: Please wait", "UI: NET Error"})});
    cases.push_back(net);

    // Each confirmation case is copied, given the overlay's lives label and added.
    for (ScreenCase c :
         {Confirmation("1", {"UI: Exit Game", "UI: Are you sure", "UI: Delete user", "UI: User exists"}),
          Confirmation("2", {"UI: Cannot delete"}),
          Confirmation("Medium", {"UI: Restart game to apply", "UI: Are you sure lose life",
                                  "UI: Player file unreadable", "UI: Player file damaged"}),
          Confirmation("Large", {"UI: Are you sure Quest", "UI: Are you sure Skill"}),
          Confirmation("XLarge", {"UI: ControlsMenu"})})
    {
        c.texts.push_back({"MenuOverlayCurrentUserLabel", lives});
        cases.push_back(c);
    }

    // The play: the skill mode's display with the quest's longest place and map name.
    ScreenCase play = over({"Ingame"});
    // The ten tutorial cubes stay hidden in every state of play.
    play.hidden = Named("IngameTutorialCube", 1, 10);
    // Nine states, each showing one bonus cube's hint.
    play.groups = {OneEach(Named("IngameBonusCubeHint", 1, 9))};
    play.texts = {
        {"MenuOverlayCurrentUserLabel", lives},
        {"IngameMapName", []
         { return Texts{Widest(Family("City: "), "MivoHudTitle") + " - " + WidestMapName("MivoHudTitle")}; }},
        {"IngameScore", Fixed({"999999"})},
        {"IngameHiScore", Fixed({"999999"})},
        {"IngameTime", Fixed({"9999"})},
        {"IngameMoves", [] { return Texts{Tr("UI: Moves") + ": 999"}; }},
        {"IngameTutorialHeadline", Tutorials(".Headline")},
        {"IngameTutorialLabel", Tutorials("")},
    };
    for (int32_t k = 1; k <= 9; ++k)
    {
        // Names such as "IngameBonusCube1Count" and "IngameBonusCubeHint1", each kept for the run.
        play.texts.push_back({Named("IngameBonusCube", k, k, "Count")[0], Fixed({"x 99"})});
        play.texts.push_back({Named("IngameBonusCubeHint", k, k)[0],
                              [k] { return Texts{Tr(Numbered("Hint: BonusCube", k).GetData())}; }});
    }
    cases.push_back(play);
    // The pause screen is the play screen with the pause menu layouts loaded over it.
    ScreenCase paused = play;
    paused.layouts.insert(paused.layouts.end(), {"MenuBlackIngame", "MenuIngame"});
    // No hint under the pause menu: the mouse cannot reach the cubes.
    paused.groups.clear();
    // Hidden along with all nine hints, which the cleared groups no longer control.
    paused.hidden.push_back("IngameTutorialWindow");
    for (const char* hint : Named("IngameBonusCubeHint", 1, 9))
        paused.hidden.push_back(hint);
    cases.push_back(paused);
    cases.push_back(over({"Loading"}));

    ScreenCase won = over({"Statistic"});
    // Hides the bonus cube info widgets 2 to 9 and the unnumbered one; only the first group's
    // first member shows number 1.
    won.hidden = Named("StatisticInfoBonusCube", 2, 9);
    won.hidden.push_back("StatisticInfoBonusCube");
    // The groups have 4, 2 and 3 members and cycle independently; e.g. state 5 shows member 1 of
    // the first (level bonus), the empty member of the second (no global warming window) and
    // avatar 3.
    won.groups = {
        {{"StatisticCongratulationsLabel", "StatisticInfoWindow", "StatisticInfoTimeText",
          "StatisticInfoTime", "StatisticInfoMovesText", "StatisticInfoMoves", "StatisticInfoBonusCubeText",
          "StatisticInfoBonusCube1"},
         {"StatisticCongratulationsLabel", "StatisticInfoWindow", "StatisticInfoTimeText",
          "StatisticInfoTime", "StatisticInfoMovesText", "StatisticInfoMoves", "StatisticInfoLevelBonusText",
          "StatisticInfoLevelBonus"},
         {"StatisticCongratulationsLabel", "StatisticInfoWindow", "StatisticInfoLevelBonusText",
          "StatisticInfoLevelBonus"},
         {"StatisticCongratulationsLabelPractice"}},
        {{"StatisticGlobalWarmingWindow"}, {}},
        OneEach(Named("StatisticGlobalWarmingMivoAvatar0", 1, 3)),
    };
    won.texts = {{"StatisticInfoTime", Fixed({"99999"})},
                 {"StatisticInfoMoves", Fixed({"99999"})},
                 {"StatisticInfoLevelBonus", Fixed({"99999"})},
                 {"StatisticInfoTotal", Fixed({"999999"})},
                 {"StatisticGlobalWarmingHeadline", Facts(":Headline")},
                 {"StatisticGlobalWarmingText", Facts(":Text")}};
    won.texts.push_back({"MenuOverlayCurrentUserLabel", lives});
    cases.push_back(won);

    ScreenCase lost = over({"Lose"});
    lost.texts.push_back({"LoseLifesLabel", [] { return Texts{Tr("UI: Lives") + ": 3"}; }});
    cases.push_back(lost);

    ScreenCase end = over({"EndGame"});
    end.groups = {OneEach(Named("EndGameGlobalWarmingMivoAvatar0", 1, 3))};
    end.texts.push_back({"EndGameWinLoseLabel2", Translated({"UI: WinQuest", "UI: WinSkill"})});
    end.texts.push_back({"EndGameInfoTotalScore", Fixed({"999999"})});
    end.texts.push_back({"EndGameGlobalWarmingHeadline", Facts(":Headline")});
    end.texts.push_back({"EndGameGlobalWarmingText", Facts(":Text")});
    cases.push_back(end);
    return cases;
}

// ---- laying a screen out and looking at its texts ----

std::string Name(const WeUIComponent* c)
{
    // "?" stands in for a missing widget in messages.
    return c ? std::string(c->name.GetData()) : std::string("?");
}

// The deepest shown widget with that text whose rectangle holds the centre of the box.
const WeUIComponent* OwnerOf(const WeUIComponent* c, const DrawnText& drawn)
{
    if (!c->visible)
        return nullptr;
    const WeUIComponent* found = nullptr;
    for (const WeUIComponent* child : c->children)
        if (const WeUIComponent* deeper = OwnerOf(child, drawn))
            found = deeper;
    if (found)
        return found;
    const int32_t cx = (drawn.frame.left + drawn.frame.right) / 2,
                  cy = (drawn.frame.top + drawn.frame.bottom) / 2;
    if (c->text == drawn.text && cx >= c->x && cx <= c->x + c->w && cy >= c->y && cy <= c->y + c->h)
        return c;
    return nullptr;
}

// The shown windows with a picture of their own that do not cover the whole screen.
void CollectWindows(const WeUIComponent* c, std::vector<const WeUIComponent*>& out)
{
    // Hidden subtrees are skipped; windows at least as large as the back buffer are left out as
    // backdrops.
    if (!c->visible)
        return;
    if (dynamic_cast<const WeUIWindow*>(c) && c->style && c->style->texture &&
        !(c->w >= renderDevice.BackBufferWidth() && c->h >= renderDevice.BackBufferHeight()))
        out.push_back(c);
    for (const WeUIComponent* child : c->children)
        CollectWindows(child, out);
}

// The widget's rectangle less its style's margins, as wide as a frame draws its border: the
// border holds no text.
WeUIRect InnerRect(const WeUIComponent& c)
{
    // Without a style the whole widget rectangle counts.
    const WeUIStyle* s = c.style;
    return s ? WeUIRect{c.x + s->marginLeft, c.y + s->marginTop, c.x + c.w - s->marginRight,
                        c.y + c.h - s->marginBottom}
             : RectOf(c);
}

// The nearest widget above c that draws a picture of its own, or null.
const WeUIComponent* FrameOf(const WeUIComponent* c)
{
    // The walk stops before the root, so the root never counts as a frame.
    for (const WeUIComponent* p = c->parent; p && p->parent; p = p->parent)
        if (p->style && p->style->texture)
            return p;
    return nullptr;
}

// True when an opaque run drawn after `after` (and before `before`) covers the area.
bool Covered(const WeUIRect& area, int32_t after, const std::vector<QuadRun>& runs,
             int32_t before = INT32_MAX)
{
    // The area must lie wholly within one opaque run; parts covered by two runs together do not
    // count. Both order bounds are strict.
    for (const QuadRun& run : runs)
        if (run.opaque && run.order > after && run.order < before && Inside(area, run.rect))
            return true;
    return false;
}

// The run that draws the window's frame, or null when none was drawn.
const QuadRun* FrameRun(const WeUIComponent& window, const std::vector<QuadRun>& runs)
{
    // The first run in drawing order whose first quad starts at the window's corner and that spans
    // the whole window.
    for (const QuadRun& run : runs)
        if (run.firstLeft == window.x && run.firstTop == window.y && Inside(RectOf(window), run.rect))
            return &run;
    return nullptr;
}

class ShippedLayouts : public GlFrameFixture, public testing::WithParamInterface<ScreenSize>
{
protected:
    // The UI's design size becomes the source size, which the shadow offset in the recorder scales
    // by; the recorder replaces the painter only after the fresh start.
    void SetUp() override
    {
        RecordingRenderDevice::SetUp();
        StartGl(GetParam().width, GetParam().height);
        if (HasFatalFailure())
            return;
        engine.settings.uiSourceWidth = uiMain.DesignWidth();
        engine.settings.uiSourceHeight = uiMain.DesignHeight();
        MivoFreshStart();
        uiMain.SetPainter(&recorder);
    }
    // Language 0 is selected again so later tests start from the first language.
    void TearDown() override
    {
        uiMain.Shutdown();
        uiMain.SetPainter(nullptr);
        localization.SelectLanguage(0);
        GlFrameFixture::TearDown();
    }

    // Loads the screen afresh and sets its texts and rows; the number of its states.
    int32_t Load(const ScreenCase& screen)
    {
        // Shutting down and starting again drops the widgets of the previous screen before the new
        // layouts load.
        uiMain.Shutdown();
        uiMain.Init();
        uiMain.cursorVisible = false;
        for (const char* layout : screen.layouts)
            uiMain.LoadComponents(layout);
        // The screen has as many states as its largest group or longest text list, and at least
        // one; e.g. Confirmation("1") has four keys and two members, so four states.
        size_t states = 1;
        for (const auto& group : screen.groups)
            states = std::max(states, group.size());
        texts.clear();
        for (const auto& [widget, make] : screen.texts)
        {
            texts.emplace_back(widget, make());
            states = std::max(states, texts.back().second.size());
        }
        for (const auto& [widget, make] : screen.rows)
        {
            // A missing list is reported and its rows skipped; the rows are built once here, not
            // per state.
            auto* list = dynamic_cast<WeUIMultiList*>(MivoFindWidget(widget));
            EXPECT_NE(list, nullptr) << widget;
            for (const Texts& row : list ? make() : std::vector<Texts>())
            {
                WeList<WeString> cells;
                for (const WeString& cell : row)
                    cells.PushBack(cell);
                list->AddRow(&cells);
            }
        }
        return static_cast<int32_t>(states);
    }
    // Every member of every group is hidden first and then the chosen one shown, so a name in
    // several members shows only when the chosen member lists it.
    void Show(const ScreenCase& screen, int32_t state)
    {
        for (const char* name : screen.hidden)
            SetVisible(name, false);
        for (const auto& group : screen.groups)
        {
            for (const auto& member : group)
                for (const char* name : member)
                    SetVisible(name, false);
            for (const char* name : group[size_t(state) % group.size()])
                SetVisible(name, true);
        }
        for (const auto& [widget, candidates] : texts)
        {
            WeUIComponent* c = MivoFindWidget(widget);
            // A failed ASSERT here returns from Show only, leaving that frame unrendered.
            ASSERT_NE(c, nullptr) << widget;
            ASSERT_FALSE(candidates.empty()) << widget;
            c->text = candidates[size_t(state) % candidates.size()];
        }
        // Update applies the visibility and texts before the recording starts; Clear comes after
        // it so only what Render draws is recorded.
        uiMain.Update();
        recorder.Clear();
        uiMain.Render();
    }
    static void SetVisible(const char* name, bool visible)
    {
        WeUIComponent* c = MivoFindWidget(name);
        // A failed ASSERT returns from SetVisible only; Show goes on with the next name.
        ASSERT_NE(c, nullptr) << name;
        c->visible = visible;
    }

    // What is wrong with the texts drawn, one line each.
    std::vector<std::string> Faults()
    {
        // Checks each recorded text against the screen, its widget's margins, the frame above it
        // and the edges of other windows, then every pair of texts for overlapping ink.
        std::vector<std::string> faults;
        const WeUIRect screen = Rect(0, 0, renderDevice.BackBufferWidth(), renderDevice.BackBufferHeight());
        std::vector<const WeUIComponent*> windows;
        CollectWindows(uiMain.root, windows);
        for (DrawnText& t : recorder.texts)
        {
            // Every owner is set in this loop before the pair loop below reads them.
            t.owner = OwnerOf(uiMain.root, t);
            const std::string what =
                "\"" + std::string(t.text.GetData()) + "\" of " + Name(t.owner) + " at " + Describe(t.glyphs);
            // A text that no shown widget holds gets no further checks.
            if (!t.owner)
            {
                faults.push_back(what + ": drawn by no shown widget");
                continue;
            }
            if (!Inside(t.glyphs, screen))
                faults.push_back(what + ": off the screen");
            if (const WeUIRect inner = InnerRect(*t.owner); !Inside(t.glyphs, inner))
                faults.push_back(what + ": not within the margins of its widget " + Describe(inner));
            // Only the nearest framing ancestor is checked, against its full rectangle.
            if (const WeUIComponent* frame = FrameOf(t.owner); frame && !Inside(t.glyphs, RectOf(*frame)))
                faults.push_back(what + ": outside the frame of " + Name(frame) + " " +
                                 Describe(RectOf(*frame)));
            for (const WeUIComponent* window : windows)
            {
                const QuadRun* frame = FrameRun(*window, recorder.runs);
                const WeUIRect crossed = Intersection(t.glyphs, RectOf(*window));
                // Skipped when the window drew no frame, holds the text's widget, is not touched
                // by it, or contains it entirely.
                if (!frame || t.owner->IsDescendantOf(const_cast<WeUIComponent*>(window)) ||
                    IsEmpty(crossed) || Inside(t.glyphs, RectOf(*window)))
                    continue;
                // A text over a frame's edge, unless an opaque frame between them hides the edge; a
                // text under an edge, unless the frame above it is opaque and cuts it off.
                const bool over = frame->order < t.order;
                // E.g. frame order 4 and text order 9: the text lies over the edge and fails
                // unless an opaque run with order 5 to 8 covers the crossed part; a frame drawn
                // after the text fails only if it is not opaque.
                if (over ? !Covered(crossed, frame->order, recorder.runs, t.order) : !frame->opaque)
                    faults.push_back(what + ": crosses the edge of " + Name(window) + " " +
                                     Describe(RectOf(*window)));
            }
        }
        // Each pair is tried once; texts of the same widget, such as its several draws, are not
        // compared with each other.
        for (size_t i = 0; i < recorder.texts.size(); ++i)
            for (size_t j = i + 1; j < recorder.texts.size(); ++j)
            {
                const DrawnText &a = recorder.texts[i], &b = recorder.texts[j];
                if (!a.owner || !b.owner || a.owner == b.owner)
                    continue;
                const WeUIRect both = Intersection(a.inked, b.inked);
                // Any opaque run drawn after the earlier of the two texts excuses the overlap,
                // even one drawn after both.
                if (!IsEmpty(both) && !Covered(both, std::min(a.order, b.order), recorder.runs))
                    faults.push_back("\"" + std::string(a.text.GetData()) + "\" of " + Name(a.owner) +
                                     " and \"" + std::string(b.text.GetData()) + "\" of " + Name(b.owner) +
                                     " overlap at " + Describe(both));
            }
        return faults;
    }

    LayoutRecorder recorder;
    // The generated texts of the screen last loaded, by widget name, for Show to pick from.
    std::vector<std::pair<const char*, Texts>> texts;
};

} // namespace

TEST_P(ShippedLayouts, NoTextOfAnyScreenLeavesItsFramesOrCoversAnother)
{
    // At least two languages must exist for the loop to test more than one.
    ASSERT_GE(localization.GetLanguageCount(), 2);
    int32_t drawn = 0;
    for (int32_t language = 0; language < localization.GetLanguageCount(); ++language)
    {
        localization.SelectLanguage(language);
        for (const ScreenCase& screen : Cases())
        {
            const int32_t states = Load(screen);
            for (int32_t state = 0; state < states; ++state)
            {
                Show(screen, state);
                drawn += static_cast<int32_t>(recorder.texts.size());
                for (const std::string& fault : Faults())
                    ADD_FAILURE() << localization.GetLanguageCode().GetData() << " " << screen.layouts.back()
                                  << " state " << state << ": " << fault;
            }
        }
    }
    // Guards against a run in which too few texts were recorded for the checks to mean anything.
    EXPECT_GT(drawn, 500);
}

// One instance per shipped screen size, named by SizeName.
INSTANTIATE_TEST_SUITE_P(AspectRatios, ShippedLayouts, testing::ValuesIn(kScreenSizes),
                         [](const testing::TestParamInfo<ScreenSize>& size) { return SizeName(size.param); });

namespace
{

// The colour of a point of a widget's picture, stretched over the widget.
uint32_t PictureAt(const WeUIComponent& widget, const std::vector<uint32_t>& texels, int32_t texW,
                   int32_t texH, int32_t x, int32_t y)
{
    // Nearest-texel lookup with the picture stretched over the widget, clamped to the picture;
    // e.g. a widget at x 100 that is 400 wide over a 1024-wide picture maps x 300 to (200 * 1024)
    // / 400 = 512.
    const int32_t u = std::clamp((x - widget.x) * texW / std::max(1, widget.w), 0, texW - 1);
    const int32_t v = std::clamp((y - widget.y) * texH / std::max(1, widget.h), 0, texH - 1);
    return texels[size_t(v) * size_t(texW) + size_t(u)];
}

} // namespace

TEST_P(ShippedLayouts, EveryRegionsCaptionLiesOnLandAndCoversNoPlaceNorAnotherCaption)
{
    for (int32_t language = 0; language < localization.GetLanguageCount(); ++language)
    {
        localization.SelectLanguage(language);
        ScreenCase quest;
        quest.layouts = {"Quest"};
        // The quest layout is loaded alone, without the menu overlay, and shown in its first
        // state.
        Load(quest);
        Show(quest, 0);
        const WeUIComponent* map = MivoFindWidget("QuestMap");
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(map->style && map->style->texture);
        WeTexture& picture = *map->style->texture;
        void* bits = nullptr;
        int32_t bytes = 0, pitch = 0;
        ASSERT_TRUE(picture.Lock(&bits, &bytes, &pitch));
        std::vector<uint32_t> texels(size_t(picture.width) * size_t(picture.height));
        // Copied row by row because the locked rows are pitch bytes apart; four bytes per texel.
        for (int32_t row = 0; row < picture.height; ++row)
            std::memcpy(&texels[size_t(row) * size_t(picture.width)],
                        static_cast<const uint8_t*>(bits) + size_t(row) * size_t(pitch),
                        size_t(picture.width) * 4);
        picture.Unlock();
        const uint32_t sea = texels[0]; // the picture's corner lies in the sea around the land
        std::vector<const WeUIComponent*> places, captions;
        // Fifteen regions, each with a caption, a teleport and five cities, giving ninety places.
        for (int32_t r = 1; r <= 15; ++r)
        {
            captions.push_back(MivoFindWidget(Numbered("QuestRegionLabel", r)));
            places.push_back(MivoFindWidget(Numbered("QuestTeleport", r)));
            for (int32_t c = 1; c <= 5; ++c)
                places.push_back(MivoFindWidget(Numbered("QuestCityR", r) + Numbered("C", c)));
        }
        for (const WeUIComponent* caption : captions)
        {
            ASSERT_NE(caption, nullptr);
            const std::string name = std::string(localization.GetLanguageCode().GetData()) + " " +
                                     Name(caption) + " \"" + caption->text.GetData() + "\" " +
                                     Describe(RectOf(*caption));
            // Six points of each caption are sampled: both top corners, both bottom corners and
            // the middle of the top and bottom edges; any of them equal to the sea colour fails.
            for (const int32_t x : {caption->x, caption->x + caption->w / 2, caption->x + caption->w - 1})
                for (const int32_t y : {caption->y, caption->y + caption->h - 1})
                    EXPECT_NE(PictureAt(*map, texels, picture.width, picture.height, x, y), sea)
                        << name << " over the sea at " << x << "," << y;
            for (const WeUIComponent* place : places)
            {
                ASSERT_NE(place, nullptr);
                // Compared by widget rectangles, not by the glyphs drawn.
                EXPECT_TRUE(IsEmpty(Intersection(RectOf(*caption), RectOf(*place))))
                    << name << " covers " << Name(place) << " " << Describe(RectOf(*place));
            }
            // Every pair is tried in both orders, so an overlap fails twice, once from each
            // caption's side.
            for (const WeUIComponent* other : captions)
                EXPECT_TRUE(other == caption || IsEmpty(Intersection(RectOf(*caption), RectOf(*other))))
                    << name << " covers " << Name(other);
        }
    }
}
