/*
 * Builds bitmap fonts from a "face:size" key. Load scales the size to the back buffer; Rasterize
 * collects glyphs from every configured charset, packs them onto one page that doubles until they
 * fit, draws them into a bitmap and copies its alpha into a texture. Glyphs are kept in blocks,
 * allocated when first needed and indexed by the low 16 bits of a code point. MeasureAndWrapText
 * and DrawText both walk text through NextToken; the first can turn spaces into line breaks, which
 * DrawText then draws as line ends. WeFontManager caches fonts by resolved key, reloads the loaded
 * ones after a device reset and deletes all of them in FreeAll.
 */
#include "WeFont.h"

#include "WeCanvas.h"
#include "WeConfig.h"
#include "WeEngine.h"
#include "WeRenderDevice.h"
#include "WeScript.h"
#include "WeTexture.h"
#include "WeTimer.h"
#include "gdi/GdiFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

int32_t WeNear(double value)
{
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return int32_t(std::lround(value));
}

const WeFontSettings& FontSettings()
{
    // Read once, on the first call; later changes to the configuration are not seen.
    static const WeFontSettings settings = []
    {
        WeFontSettings read;
        read.defaultFace = WeConfig::GetString("UI.Fonts.DefaultFontName", "Arial");
        read.defaultUnicodeFace = WeConfig::GetString("UI.Fonts.DefaultUnicodeFontName", "Arial");
        read.unicodeScale = WeConfig::GetFloat("UI.Fonts.DefaultUnicodeFontScale", 1.0f);
        read.globalScale = WeConfig::GetFloat("UI.Fonts.GlobalScale", 1.0f);
        read.smoothingScale = WeConfig::GetFloat("UI.Fonts.SmoothingScale", 1.0f);
        return read;
    }();
    return settings;
}

namespace
{

enum class TokenKind
{
    end,
    lineEnd,
    glyph,
    multiplyColor,
    setColor,
    restoreColor,
    ignored,
};

struct Token
{
    TokenKind kind = TokenKind::end;
    uint32_t value = 0; // the code point, or the colour as AARRGGBB
    int32_t start = 0;  // byte position of the token
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The eight hexadecimal digits at position, only when all eight are there.
bool ReadColor(const WeString& text, int32_t position, uint32_t& color)
{
    // Fewer than eight bytes remaining gives false. color is overwritten even when a later digit
    // fails.
    if (text.GetLength() - position < 8)
        return false;
    color = 0;
    for (int32_t i = 0; i < 8; ++i)
    {
        const int digit = HexDigit(text[position + i]);
        if (digit < 0)
            return false;
        color = color << 4 | uint32_t(digit);
    }
    return true;
}

Token NextToken(const WeString& text, int32_t& position)
{
    Token token;
    token.start = position;
    if (position >= text.GetLength())
        return token;
    // position is left after the code point, which the look at the following byte in the 13 case
    // relies on.
    const uint32_t code = text.DecodeChar(position);
    token.value = code;
    switch (code)
    {
    case 13:
        // A CR LF pair is a single line end; a lone CR or LF also ends a line.
        if (text[position] == '\n')
            ++position;
        token.kind = TokenKind::lineEnd;
        return token;
    case 10:
        token.kind = TokenKind::lineEnd;
        return token;
    case 1:
    case 3:
        token.kind = TokenKind::ignored;
        // Code 1 or 3 followed by eight hex digits (AARRGGBB) multiplies or replaces the colour.
        // Without all eight digits the control is ignored and the digits are read as text.
        if (ReadColor(text, position, token.value))
        {
            position += 8;
            token.kind = code == 1 ? TokenKind::multiplyColor : TokenKind::setColor;
        }
        return token;
    case 2:
        token.kind = TokenKind::restoreColor;
        return token;
    default:
        // Other controls below 32 and code points beyond 16 bits produce no glyph.
        token.kind = code < 32 || code > 0xFFFF ? TokenKind::ignored : TokenKind::glyph;
        return token;
    }
}

// A line that ends with its last word counts the space before that word, as the same text
// measured without wrapping does; a trailing space does not count.
int32_t LineWidth(int32_t line, int32_t space, int32_t word)
{
    return line + (word > 0 ? space + word : 0);
}

struct CharsetRecord
{
    WeString face;
    int32_t height = 0;
    int32_t charset = 0;
    // Kept when the charset maps to no code page.
    uint32_t codePage = 1252;
    gdi::Font font;
    gdi::TextMetrics metrics;
};

struct FaceStyle
{
    std::string name;
    int32_t weight = gdi::FW_NORMAL;
    bool italic = false, underline = false, strikeout = false;
};

FaceStyle TakeStyleTokens(const WeString& face)
{
    FaceStyle style;
    std::string name(face.GetData(), size_t(face.GetLength()));
    auto take = [&name](const char* token)
    {
        const size_t at = name.find(token);
        if (at == std::string::npos)
            return false;
        // Two bytes are removed, the length of a token; only the first occurrence of each token
        // goes. Example: "Arial$B$I" becomes "Arial", bold and italic.
        name.erase(at, 2);
        return true;
    };
    style.weight = take("$B") ? gdi::FW_BOLD : gdi::FW_NORMAL;
    style.italic = take("$I");
    style.underline = take("$U");
    style.strikeout = take("$S");
    // The name is cut to 32 bytes after the tokens are removed.
    style.name = name.substr(0, 32);
    return style;
}

bool CreateRecordFont(CharsetRecord& record)
{
    const FaceStyle style = TakeStyleTokens(record.face);
    return record.font.Create(style.name, record.height, style.weight, style.italic, style.underline,
                              style.strikeout) &&
           record.font.GetTextMetrics(record.metrics);
}

bool FillRecord(CharsetRecord& record, const WeString& face, int32_t rasterSize, int32_t charset)
{
    const WeFontSettings& settings = FontSettings();
    record.face = face;
    record.height = rasterSize;
    record.charset = charset;
    const uint32_t codePage = gdi::CodePageOfCharset(charset);
    record.codePage = codePage != 0 ? codePage : 1252;
    auto useUnicodeFace = [&]
    {
        record.face = settings.defaultUnicodeFace;
        // The height is scaled for the Unicode face: raster 20 with unicodeScale 1.1 gives 22.
        record.height = WeNear(rasterSize * settings.unicodeScale);
    };
    // A missing face falls back to the Unicode face, unless it already is that face. Existence is
    // checked on the name without style tokens.
    if (!gdi::FaceExists(TakeStyleTokens(record.face).name, charset))
    {
        if (record.face == settings.defaultUnicodeFace)
            return false;
        useUnicodeFace();
        if (!gdi::FaceExists(TakeStyleTokens(record.face).name, charset))
            return false;
    }
    if (CreateRecordFont(record))
        return true;
    // A face that exists but cannot be created also falls back to the Unicode face.
    useUnicodeFace();
    return CreateRecordFont(record);
}

// Charset 0 and then every further number of the configured list, each once.
std::vector<int32_t> Charsets()
{
    // Fields without any digit are skipped, and so are duplicates: "5,7,,7" gives {0, 5, 7}.
    std::vector<int32_t> list{0};
    const WeString& configured = WeConfig::GetString("UI.Fonts.Charsets", "");
    std::string all(configured.GetData(), size_t(configured.GetLength()));
    size_t start = 0;
    // The <= also visits a trailing empty field; the loop ends when start passes size by one.
    while (start <= all.size())
    {
        const size_t comma = std::min(all.find(',', start), all.size());
        const std::string field = all.substr(start, comma - start);
        if (field.find_first_of("0123456789") != std::string::npos)
        {
            const int32_t number = WeString(field.c_str()).ToInt(10);
            if (std::find(list.begin(), list.end(), number) == list.end())
                list.push_back(number);
        }
        start = comma + 1;
    }
    return list;
}

} // namespace

WeFont::WeFont() = default;

const WeGlyph& WeFont::Glyph(uint32_t codePoint) const
{
    static const WeGlyph none;
    // Code points alias modulo 0x10000 before the block lookup.
    const uint32_t code = codePoint & 0xFFFFu;
    const std::unique_ptr<WeGlyph[]>& block = blocks[code / glyphsPerBlock];
    // A code in an unallocated block gets one shared empty glyph.
    return block ? block[code % glyphsPerBlock] : none;
}

WeGlyph& WeFont::MakeGlyph(int32_t code)
{
    std::unique_ptr<WeGlyph[]>& block = blocks[code / glyphsPerBlock];
    if (!block)
        block = std::make_unique<WeGlyph[]>(glyphsPerBlock);
    return block[code % glyphsPerBlock];
}

template <typename Visit> void WeFont::ForEachGlyph(Visit visit)
{
    // Unallocated blocks are skipped; code is the glyph's full index, block times glyphsPerBlock
    // plus offset.
    for (int32_t b = 0; b < blockCount; ++b)
        for (int32_t i = 0; blocks[b] && i < glyphsPerBlock; ++i)
            visit(b * glyphsPerBlock + i, blocks[b][i]);
}

WeFont::~WeFont()
{
    // Scripts may hold it; whoever frees it, their objects of it fail from now on.
    WeScriptRegistry::EndLifeEverywhere(this);
    ReleaseTexture();
}

void WeFont::ReleaseTexture()
{
    // Pages are made during fixed loading, so only a forced release frees them.
    if (texture)
        textures.Release(texture, true);
    texture = nullptr;
    loaded = false;
}

void WeFont::Load(const WeString& fontKey)
{
    // Load runs once: loaded is set even when every attempt failed, and only ReleaseTexture clears
    // it.
    if (loaded)
        return;
    key = fontKey;
    const int32_t colon = fontKey.Find(":");
    if (colon < 0)
    {
        // A key without a colon loads no glyphs; measuring such a font gives zero sizes.
        loaded = true;
        return;
    }
    const WeString faceName = fontKey.Substring(0, colon);
    const int32_t size = fontKey.Substring(colon + 1, fontKey.GetLength()).ToInt(10);
    const WeFontSettings& settings = FontSettings();
    // The size is scaled per axis and truncated, and the smaller result is taken. Example: size
    // 20, source 800x600 and back buffer 1600x900 give 40 and 30, so 30 before globalScale.
    const double byWidth = std::trunc(double(size) / std::max(1, engine.settings.uiSourceWidth) *
                                      renderDevice.BackBufferWidth());
    const double byHeight = std::trunc(double(size) / std::max(1, engine.settings.uiSourceHeight) *
                                       renderDevice.BackBufferHeight());
    // No text taller than the screen can be shown: a larger size (any a key may name, past what an
    // int holds) is the screen's height, so a key like "Arial:100000" costs what the screen does.
    const int32_t displaySize =
        WeNear(std::clamp(std::min(byWidth, byHeight) * double(settings.globalScale), -double(INT32_MAX),
                          double(std::max(1, renderDevice.BackBufferHeight()))));
    for (int32_t attempt = displaySize; attempt > 0;)
    {
        // A cell taller than a page, with its gutters, can never be packed: such attempts are
        // skipped without rasterising, so a huge size shrinks to a page quickly.
        const int32_t rasterSize = WeNear(attempt * double(settings.smoothingScale));
        // maxPageSize - 4 leaves room for the two-pixel gutters on either side of a cell.
        if (rasterSize <= maxPageSize - 4 && Rasterize(faceName, rasterSize, displaySize))
            break;
        const int32_t smaller = WeNear(attempt * 0.9);
        // Each step shrinks by 10% and by at least one: 10 goes to 9, and 5 rounds back to 5, so
        // it goes to 4.
        attempt = smaller == attempt ? attempt - 1 : smaller;
    }
    loaded = true;
}

bool WeFont::Pack(int32_t pageWidth, int32_t pageHeight)
{
    // Cells start two pixels in and keep two pixels between them, on both axes.
    int32_t x = 2, y = 2, rowHeight = 0;
    bool fits = true;
    ForEachGlyph(
        [&](int32_t, WeGlyph& glyph)
        {
            if (!fits || !glyph.Present())
                return;
            if (x + glyph.width + 2 > pageWidth)
            {
                y += rowHeight + 2;
                x = 2;
                rowHeight = 0;
            }
            // Checked after the row wrap, so a glyph wider than the page also ends the packing.
            if (y + glyph.height + 2 > pageHeight || x + glyph.width + 2 > pageWidth)
            {
                fits = false;
                return;
            }
            glyph.pixelX = x;
            glyph.pixelY = y;
            glyph.u = float(x) / float(pageWidth);
            glyph.v = float(y) / float(pageHeight);
            rowHeight = std::max(rowHeight, glyph.height);
            x += glyph.width + 2;
        });
    return fits;
}

bool WeFont::Rasterize(const WeString& faceName, int32_t size, int32_t displaySize)
{
    face = faceName;
    rasterSize = size;
    // scale maps raster pixels back to display pixels: display 30 with smoothingScale 2 gives
    // raster 60 and scale 0.5.
    scale = size > 0 ? float(displaySize) / float(size) : 1.0f;
    if (size <= 0)
        return false;
    // Entries of an earlier rasterisation would otherwise outlive the glyphs they came from.
    for (std::unique_ptr<WeGlyph[]>& block : blocks)
        block.reset();
    std::vector<std::unique_ptr<CharsetRecord>> records;
    // owner records which record draws each code; the first charset that maps a byte to a code
    // keeps it.
    std::vector<int16_t> owner(glyphCount, -1);
    for (int32_t charset : Charsets())
    {
        auto record = std::make_unique<CharsetRecord>();
        if (!FillRecord(*record, faceName, size, charset))
            return false;
        for (int byte = 0; byte < 256; ++byte)
        {
            uint32_t code = 0;
            gdi::AbcWidths abc;
            if (!gdi::ByteToCodePoint(record->codePage, uint8_t(byte), code) ||
                code >= uint32_t(glyphCount) || owner[code] >= 0 || !record->font.GetCharAbcWidths(code, abc))
                continue;
            WeGlyph& glyph = MakeGlyph(int32_t(code));
            // The cell is two pixels wider than the ink, and lead and trail each lose one, so lead
            // + width + trail still equals abcA + abcB + abcC.
            glyph.lead = abc.abcA - 1;
            glyph.width = int32_t(abc.abcB) + 2;
            glyph.trail = abc.abcC - 1;
            glyph.height = record->metrics.tmHeight + record->metrics.tmExternalLeading;
            owner[code] = int16_t(records.size());
        }
        records.push_back(std::move(record));
    }
    // The line height comes from the space glyph, and is never below 0.
    lineHeight = std::max(0, Glyph(' ').height);

    int32_t pageWidth = 32, pageHeight = 32;
    while (!Pack(pageWidth, pageHeight))
    {
        // Pages grow 32x32, 64x32, 64x64, and so on, widening first when the width is not larger
        // than the height.
        if (pageWidth <= pageHeight)
            pageWidth *= 2;
        else
            pageHeight *= 2;
        if (pageWidth > maxPageSize || pageHeight > maxPageSize)
            return false;
    }
    gdi::Bitmap bitmap;
    if (!gdi::CreateBitmap(bitmap, pageWidth, pageHeight))
        return false;
    ForEachGlyph(
        [&](int32_t code, WeGlyph& glyph)
        {
            if (!glyph.Present() || owner[code] < 0)
                return;
            glyph.du = float(glyph.width) / float(pageWidth);
            glyph.dv = float(glyph.height) / float(pageHeight);
            // Drawn at pixelX - lead, which offsets the glyph origin by the lead within its cell.
            records[size_t(owner[code])]->font.TextOut(bitmap, glyph.pixelX - glyph.lead, glyph.pixelY,
                                                       uint32_t(code));
        });

    // The page is created inside a fixed-loading bracket, which is why ReleaseTexture forces its
    // release.
    WeBeginFixedLoading();
    ReleaseTexture();
    texture = textures.CreateTexture(pageWidth, pageHeight, d3d9::D3DFMT_A8R8G8B8, 0, d3d9::D3DPOOL_MANAGED,
                                     1, true);
    WeEndFixedLoading();
    if (!texture)
        return false;
    void* bits = nullptr;
    int32_t bytes = 0, pitch = 0;
    if (!texture->Lock(&bits, &bytes, &pitch))
    {
        ReleaseTexture();
        return false;
    }
    // Rows are stepped by pitch; each texel is white, with its alpha taken from the low byte of
    // the bitmap pixel.
    for (int32_t y = 0; y < pageHeight; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + size_t(y) * size_t(pitch));
        for (int32_t x = 0; x < pageWidth; ++x)
            row[x] = 0x00FFFFFFu | (bitmap.pixels[size_t(y) * size_t(pageWidth) + size_t(x)] & 0xFFu) << 24;
    }
    texture->Unlock();
    return true;
}

void WeFont::MeasureText(const WeString& text, int32_t& width, int32_t& height, int32_t wrapWidth)
{
    // The copy is needed only because the wrapping function takes a non-const string; with
    // writeBreaks false, it writes nothing to it.
    WeString copy = text;
    WeTextSize size;
    MeasureAndWrapText(copy, size, wrapWidth, false);
    width = size.width;
    height = size.height;
}

void WeFont::MeasureAndWrapText(WeString& text, WeTextSize& size, int32_t wrapWidth, bool writeBreaks)
{
    size = {};
    if (!loaded)
        return;
    double widest = 0.0, total = 0.0;
    // The line so far: completed words with the spaces between them, the space before the
    // current word, and the current word.
    int32_t line = 0, space = 0, word = 0;
    // A line starts at the full line height, so an empty line still adds lineHeight to the total.
    int32_t lineTall = lineHeight, wordTall = 0;
    int32_t lastSpace = -1;
    auto endLine = [&](int32_t width, int32_t tall)
    {
        widest = std::max(widest, double(width));
        total += tall;
    };
    int32_t position = 0;
    for (Token token = NextToken(text, position); token.kind != TokenKind::end;
         token = NextToken(text, position))
    {
        if (token.kind == TokenKind::lineEnd)
        {
            endLine(LineWidth(line, space, word), std::max(lineTall, wordTall));
            line = space = word = wordTall = 0;
            lineTall = lineHeight;
            lastSpace = -1;
            continue;
        }
        if (token.kind != TokenKind::glyph)
            continue;
        const WeGlyph& glyph = Glyph(token.value);
        if (!glyph.Present())
            continue;
        // Only when wrapping does a space close a word; otherwise it is measured as part of the
        // word.
        if (wrapWidth >= 1 && token.value == ' ')
        {
            line += space + word;
            lineTall = std::max(lineTall, wordTall);
            space = glyph.Advance();
            word = wordTall = 0;
            lastSpace = token.start;
            continue;
        }
        word += glyph.Advance();
        wordTall = std::max(wordTall, glyph.height);
        // A break needs a space on the line. It compares the width, scaled by the font's scale,
        // with wrapWidth, ends the line before that space and carries the current word on to the
        // next line.
        if (wrapWidth >= 1 && lastSpace >= 0 && double(space + line + word) * scale >= wrapWidth)
        {
            endLine(line, lineTall);
            if (writeBreaks)
                text.GetBuffer()[lastSpace] = '\n';
            line = space = 0;
            lineTall = lineHeight;
            lastSpace = -1;
        }
    }
    endLine(LineWidth(line, space, word), std::max(lineTall, wordTall));
    size.width = WeNear(widest * scale);
    size.height = WeNear(total * scale);
}

void WeFont::DrawText(WeCanvasText& item)
{
    if (!loaded || !texture)
        return;
    const double s = double(scale) * item.scale;
    WeTextSize size;
    const bool wrap = (item.flags & TEXT_WORDBREAK) != 0;
    // The wrap width is item.w. The size comes back in font-scaled pixels and is multiplied by
    // item.scale for alignment.
    MeasureAndWrapText(item.text, size, wrap ? item.w : 0, wrap);
    int32_t x0 = item.x, y0 = item.y;
    if (item.flags & TEXT_CENTER)
        x0 = item.x + WeNear((item.w - size.width * item.scale) * 0.5);
    else if (item.flags & TEXT_RIGHT)
        x0 = item.x + item.w - WeNear(size.width * item.scale);
    if (item.flags & TEXT_VCENTER)
        y0 = item.y + WeNear((item.h - size.height * item.scale) * 0.5);
    else if (item.flags & TEXT_BOTTOM)
        y0 = item.y + item.h - WeNear(size.height * item.scale);
    float color[4] = {item.r, item.g, item.b, item.a};
    int32_t penX = 0, penY = 0, tall = lineHeight;
    int32_t position = 0;
    for (Token token = NextToken(item.text, position); token.kind != TokenKind::end;
         token = NextToken(item.text, position))
    {
        switch (token.kind)
        {
        case TokenKind::lineEnd:
            penX = 0;
            penY += tall;
            tall = lineHeight;
            break;
        case TokenKind::multiplyColor:
        case TokenKind::setColor:
        {
            // AARRGGBB is unpacked into r, g, b and a floats in [0, 1].
            const float code[4] = {float((token.value >> 16) & 0xFFu) / 255.0f,
                                   float((token.value >> 8) & 0xFFu) / 255.0f,
                                   float(token.value & 0xFFu) / 255.0f, float(token.value >> 24) / 255.0f};
            for (int i = 0; i < 4; ++i)
                color[i] = token.kind == TokenKind::setColor ? code[i] : color[i] * code[i];
            break;
        }
        case TokenKind::restoreColor:
            color[0] = item.r;
            color[1] = item.g;
            color[2] = item.b;
            color[3] = item.a;
            break;
        case TokenKind::glyph:
        {
            const WeGlyph& glyph = Glyph(token.value);
            if (!glyph.Present())
                break;
            const uint32_t argb = WeColor{color[0], color[1], color[2], color[3]}.ToArgb();
            // Pen positions are kept in raster pixels and scaled by s only here, around the
            // aligned origin.
            canvas.DrawRectanglePart(WeNear((glyph.lead + penX) * s + x0), WeNear(penY * s + y0),
                                     WeNear(glyph.width * s), WeNear(glyph.height * s), glyph.u, glyph.v,
                                     glyph.u + glyph.du, glyph.v + glyph.dv, argb, texture, BLENDMODE_NORMAL);
            penX += glyph.Advance();
            tall = std::max(tall, glyph.height);
            break;
        }
        default:
            break;
        }
    }
}

WeFontManager::~WeFontManager()
{
    FreeAll();
}

WeFont* WeFontManager::GetFont(const WeString& fontKey)
{
    if (fontKey.GetLength() == 0)
        return nullptr;
    WeString resolved = fontKey;
    const WeFontSettings& settings = FontSettings();
    // A leading '*' means the default face and '+' the Unicode face: "*:12" becomes "Arial:12"
    // with the default settings.
    if (fontKey[0] == '*' || fontKey[0] == '+')
        resolved = WeString(fontKey[0] == '*' ? settings.defaultFace : settings.defaultUnicodeFace) +
                   fontKey.Substring(1, fontKey.GetLength());
    WeFont* font = nullptr;
    // Cached under the resolved key, so "*:12" and the key it resolves to share one font.
    if (table.Find(resolved, font))
        return font;
    font = new WeFont;
    font->Load(resolved);
    // Cached even if loading failed, so a failing key is loaded only once.
    table.Insert(resolved, font);
    return font;
}

void WeFontManager::OnResetDevice()
{
    table.ForEach(
        [](const WeString&, WeFont* font)
        {
            // Fonts never loaded are skipped. ReleaseTexture clears loaded, which lets Load run
            // again.
            if (!font->loaded)
                return;
            font->ReleaseTexture();
            // A copy, since Load assigns key from its argument, and passing the member itself
            // would alias it.
            const WeString key = font->key;
            font->Load(key);
        });
}

void WeFontManager::FreeAll()
{
    // Each delete runs ~WeFont, which ends the font's script lives and releases its page; Clear
    // then drops the freed pointers.
    table.ForEach([](const WeString&, WeFont* font) { delete font; });
    table.Clear();
}
