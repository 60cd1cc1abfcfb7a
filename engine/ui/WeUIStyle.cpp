/*
 * Reads a named UI style from configuration and draws text and frames with it. The constructor
 * parses each font entry through WeUIFontSpec::Parse, clamps the texture-pixel margins and stores
 * them as fractions of the design size, and loads the frame texture. UpdateMetrics later turns
 * those fractions into back-buffer pixels through uiMain. All drawing goes through uiMain.painter:
 * text colours are modulated channel by channel before the call, frames are cut into nine quads,
 * and BlendModeFor decides whether a quad may be drawn without blending.
 */
#include "WeUIStyle.h"

#include "WeConfig.h"
#include "WeRenderDevice.h"
#include "WeTimer.h"
#include "WeUIMain.h"

#include <algorithm>

namespace
{

// Takes the byte at the given bit shift and scales it into 0..1. The >> binds tighter than &, so
// the shift happens first: shift 8 of 0xFF804020 gives 0x40 = 64, and 64 / 255 ≈ 0.251.
float ByteOf(uint32_t argb, int32_t shift)
{
    return static_cast<float>(argb >> shift & 255u) / 255.0f;
}

// Scales each channel of an ARGB value by its factor and packs it again through WeUIColourToArgb.
// Red sits at shift 16, green at 8, blue at 0 and alpha at 24. With a = 0.5, an alpha byte of 255
// becomes 0.5 before packing.
uint32_t Modulate(uint32_t argb, float r, float g, float b, float a)
{
    return WeUIColourToArgb(
        {ByteOf(argb, 16) * r, ByteOf(argb, 8) * g, ByteOf(argb, 0) * b, ByteOf(argb, 24) * a});
}

} // namespace

uint32_t WeUIColourToArgb(const WeColor& c)
{
    return c.ToArgb();
}

WeColor WeUIArgbToColour(uint32_t argb)
{
    return {ByteOf(argb, 16), ByteOf(argb, 8), ByteOf(argb, 0), ByteOf(argb, 24)};
}

// Rewrites every field, so nothing from an earlier parse survives. Token 1 (size) and token 0
// (face) go to uiMain.GetScaledFont in that order. Tokens 2 and 4 are integers cast to ARGB
// colours, and tokens 5 and 6 are design-pixel offsets.
void WeUIFontSpec::Parse(const WeString& value)
{
    font = uiMain.GetScaledFont(value.GetToken(',', 1).ToFloat(0.0f), value.GetToken(',', 0));
    colour = static_cast<uint32_t>(value.GetToken(',', 2).ToInt());
    colour2 = static_cast<uint32_t>(value.GetToken(',', 4).ToInt());
    offsetX = value.GetToken(',', 5).ToInt();
    offsetY = value.GetToken(',', 6).ToInt();
    flags = 0;
    effect = 0;
    // Each letter is read on its own and unknown letters are ignored. Flags accumulate, while for
    // the effect the last S or O wins: "CVO" gives TEXT_CENTER | TEXT_VCENTER with effect 2.
    const WeString letters = value.GetToken(',', 3);
    for (int32_t i = 0; i < letters.GetLength(); ++i)
    {
        switch (letters[i])
        {
        case 'C':
            flags |= TEXT_CENTER;
            break;
        case 'R':
            flags |= TEXT_RIGHT;
            break;
        case 'V':
            flags |= TEXT_VCENTER;
            break;
        case 'B':
            flags |= TEXT_BOTTOM;
            break;
        case 'W':
            flags |= TEXT_WORDBREAK;
            break;
        case 'S':
            effect = 1;
            break;
        case 'O':
            effect = 2;
            break;
        default:
            break;
        }
    }
}

// Shifts the rectangle by the spec's offsets, converted from design pixels to back-buffer pixels,
// then passes both modulated colours, the flags and the effect to the painter. With a back buffer
// 1920 wide and a design width of 960, scale is 2, so an offsetX of 3 moves the text 6 pixels.
void WeUIFontSpec::DrawText(const WeString& text, int32_t x, int32_t y, int32_t w, int32_t h, float r,
                            float g, float b, float a) const
{
    // Both offsets scale with the width, so a text keeps its offset's shape on any screen.
    const float scale =
        static_cast<float>(renderDevice.BackBufferWidth()) / static_cast<float>(uiMain.DesignWidth());
    x = WeUIPixelSum(x, static_cast<float>(offsetX) * scale);
    y = WeUIPixelSum(y, static_cast<float>(offsetY) * scale);
    uiMain.painter->DrawText(font, text, x, y, w, h, Modulate(colour, r, g, b, a),
                             Modulate(colour2, r, g, b, a), flags, effect);
}

// The .Font entry is parsed even when empty. .FontOver and .FontSpecial are parsed only when
// present, and their has-flags tell DrawText whether it may use them.
WeUIStyle::WeUIStyle(const WeString& styleName) : name(styleName)
{
    const WeString prefix = "UI." + name;
    font.Parse(WeConfig::GetString(prefix + ".Font", ""));
    const WeString over = WeConfig::GetString(prefix + ".FontOver", "");
    hasFontOver = !over.IsEmpty();
    if (hasFontOver)
        fontOver.Parse(over);
    const WeString special = WeConfig::GetString(prefix + ".FontSpecial", "");
    hasFontSpecial = !special.IsEmpty();
    if (hasFontSpecial)
        fontSpecial.Parse(special);
    // Margins are read as "left,top,right,bottom" in texture pixels; a missing token goes through
    // ToInt and the clamp like any other.
    const WeString margins = WeConfig::GetString(prefix + ".Margins", "");
    // Held to the pixel limit, so that frames add them to screen positions without overflow.
    auto margin = [&margins](int32_t i)
    { return std::clamp(margins.GetToken(',', i).ToInt(), -kUIPixelLimit, kUIPixelLimit); };
    marginLeft = margin(0);
    marginTop = margin(1);
    marginRight = margin(2);
    marginBottom = margin(3);
    // Design fractions let UpdateMetrics rescale the margins to any screen: a left margin of 16
    // with a design width of 1280 gives 0.0125.
    const float designW = static_cast<float>(uiMain.DesignWidth());
    const float designH = static_cast<float>(uiMain.DesignHeight());
    designLeft = static_cast<float>(marginLeft) / designW;
    designRight = static_cast<float>(marginRight) / designW;
    designTop = static_cast<float>(marginTop) / designH;
    designBottom = static_cast<float>(marginBottom) / designH;
    WeString textureName = WeConfig::GetString(prefix + ".Texture", "");
    if (textureName.IsEmpty())
        textureName = "Config.UI." + name;
    WeBeginFixedLoading();
    texture = uiMain.painter->LoadTexture(textureName);
    WeEndFixedLoading();
    // When no texture loaded, opaqueTexture stays false, and BlendModeFor then keeps normal
    // blending.
    opaqueTexture = texture && uiMain.painter->IsOpaque(texture);
}

// leftPx, rightPx, topPx and bottomPx are written only here, so they keep their old values until
// this runs after a change of the UI area.
void WeUIStyle::UpdateMetrics()
{
    leftPx = uiMain.ToScreenX(designLeft);
    rightPx = uiMain.ToScreenX(designRight);
    topPx = uiMain.ToScreenY(designTop);
    bottomPx = uiMain.ToScreenY(designBottom);
}

// Each character is measured on its own, and its centre is pushed once for every byte it spans, so
// out ends with one entry per byte. A two-byte character 10 pixels wide starting at x0 = 100
// yields 105 twice, and the next character starts at 110.
void WeUIStyle::MeasureCharacterCenters(WeList<int32_t>& out, const WeString& text, int32_t x0) const
{
    out.Clear();
    int32_t x = x0;
    for (int32_t at = 0; at < text.GetLength();)
    {
        const int32_t next = text.NextCharPos(at);
        int32_t cw = 0, ch = 0;
        uiMain.painter->MeasureText(font.font, text.Substring(at, next), &cw, &ch);
        for (int32_t i = at; i < next; ++i)
            out.PushBack(x + cw / 2);
        x += cw;
        at = next;
    }
}

// Builds four x edges and four y edges with matching u and v fractions, then draws the nine
// rectangles between neighbouring edges. The margins are used as screen pixels unchanged here, not
// leftPx and its siblings. With a 64-pixel-wide texture and marginLeft 8, uL is 0.125, so the left
// column shows the first 8 texels over 8 pixels. Without a texture, or with one reporting a zero
// size, every texture coordinate is 0.
void WeUIStyle::DrawFrame(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb,
                          WeTexture* frameTexture) const
{
    int32_t tw = 0, th = 0;
    if (frameTexture)
        uiMain.painter->GetTextureSize(frameTexture, &tw, &th);
    const bool sized = frameTexture && tw > 0 && th > 0;
    const float uL = sized ? static_cast<float>(marginLeft) / static_cast<float>(tw) : 0.0f;
    const float uR = sized ? 1.0f - static_cast<float>(marginRight) / static_cast<float>(tw) : 0.0f;
    const float vT = sized ? static_cast<float>(marginTop) / static_cast<float>(th) : 0.0f;
    const float vB = sized ? 1.0f - static_cast<float>(marginBottom) / static_cast<float>(th) : 0.0f;
    const int32_t xs[4] = {x, x + marginLeft, x + w - marginRight, x + w};
    const int32_t ys[4] = {y, y + marginTop, y + h - marginBottom, y + h};
    const float us[4] = {0.0f, uL, uR, sized ? 1.0f : 0.0f};
    const float vs[4] = {0.0f, vT, vB, sized ? 1.0f : 0.0f};
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t col = 0; col < 3; ++col)
            uiMain.painter->DrawRectanglePart(xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row],
                                              us[col], vs[row], us[col + 1], vs[row + 1], argb, frameTexture,
                                              BlendModeFor(frameTexture, argb));
}

// argb >= 0xFF000000u holds exactly when the alpha byte is 255, whatever the colour bytes are.
int32_t WeUIStyle::BlendModeFor(const WeTexture* picture, uint32_t argb) const
{
    return picture && picture == texture && opaqueTexture && argb >= 0xFF000000u ? BLENDMODE_OPAQUE
                                                                                 : BLENDMODE_NORMAL;
}

void WeUIStyle::DrawText(const WeString& text, int32_t x, int32_t y, int32_t w, int32_t h,
                         const WeColor& colour, bool special, const WeColor& colour2) const
{
    // colour2 both decides by its alpha whether the over pass runs and modulates fontOver's own
    // colours.
    const WeUIFontSpec& spec = special && hasFontSpecial ? fontSpecial : font;
    spec.DrawText(text, x, y, w, h, colour.r, colour.g, colour.b, colour.a);
    if (colour2.a > 0.0f && hasFontOver)
        fontOver.DrawText(text, x, y, w, h, colour2.r, colour2.g, colour2.b, colour2.a);
}
