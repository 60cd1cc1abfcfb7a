/*
 * Runs a Direct3D 9 style device on an OpenGL 3.3 core context made through SDL. The device's
 * surfaces, textures, buffers and shaders get GL objects from CreateStorage and lose them in
 * DestroyStorage, and each keeps its GL name in backendName. Draw and Clear share one path:
 * SettleTargets decides whether the back buffer stays in the window's own framebuffer or moves
 * into a texture or renderbuffer, then BindTargets, the render states, the samplers, the linked
 * program and the vertex arrays follow. Each of those steps keeps a copy of what it last sent and
 * skips GL calls that would change nothing; ForgetDrawState and the "known" flags make the next
 * draw send everything again after a framebuffer or scissor change. Shader code is wrapped in GLSL
 * that maps Direct3D's clip space, rows and depth to GL's and adds the alpha test and linear fog.
 * Present either swaps the window or blits the back buffer into it, and each swap first waits on a
 * fence from the frame before.
 */
#include "d3d9/GlBackend.h"

#include "d3d9/BlockDecoder.h"
#include "d3d9/D3d9Device.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3d9
{

namespace
{

// Describes how one Direct3D format is stored and uploaded in GL, and how sampling must rearrange
// its channels so that shaders read them as Direct3D would.
struct GlFormat
{
    // Zero marks a format with no GL storage (the default case of FormatOf); every CreateStorage
    // overload checks for it and fails.
    GLenum internal;
    GLenum format;
    GLenum type;
    // Applied as GL_TEXTURE_SWIZZLE_RGBA by CreateStorage(BaseTexture), so that formats without
    // some channels still give shaders four meaningful values.
    GLint swizzle[4];
};

// GL_BGRA with GL_UNSIGNED_BYTE or the _REV packed types reads Direct3D's little-endian ARGB
// memory as it lies. For example, an A8R8G8B8 pixel is stored as the bytes B, G, R, A, which
// GL_BGRA takes in that order, so surface memory can be handed to glTexSubImage2D without
// conversion.
GlFormat FormatOf(Format format)
{
    constexpr GLint r = GL_RED, g = GL_GREEN, b = GL_BLUE, a = GL_ALPHA, one = GL_ONE, zero = GL_ZERO;
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {r, g, b, a}};
    // The X formats store the same bits as their A twins, and the swizzle makes sampling read
    // alpha as one, whatever the unused bits hold.
    case D3DFMT_X8R8G8B8:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {r, g, b, one}};
    case D3DFMT_X1R5G5B5:
        return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {r, g, b, one}};
    case D3DFMT_A1R5G5B5:
        return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {r, g, b, a}};
    case D3DFMT_R5G6B5:
        return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {r, g, b, one}};
    case D3DFMT_A4R4G4B4:
        return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {r, g, b, a}};
    // An alpha-only surface is kept in the red channel, and sampling moves it to alpha with black
    // colour.
    case D3DFMT_A8:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {zero, zero, zero, r}};
    case D3DFMT_L8:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {r, r, r, one}};
    // Float formats with fewer channels read their missing channels as one through the swizzle.
    case D3DFMT_R16F:
        return {GL_R16F, GL_RED, GL_HALF_FLOAT, {r, one, one, one}};
    case D3DFMT_G16R16F:
        return {GL_RG16F, GL_RG, GL_HALF_FLOAT, {r, g, one, one}};
    case D3DFMT_A16B16G16R16F:
        return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {r, g, b, a}};
    case D3DFMT_R32F:
        return {GL_R32F, GL_RED, GL_FLOAT, {r, one, one, one}};
    // The depth formats only serve as renderbuffers, since CreateStorage(BaseTexture) turns away
    // depth textures; their swizzle is never applied.
    case D3DFMT_D24S8:
        return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {r, g, b, a}};
    case D3DFMT_D16:
        return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {r, g, b, a}};
    // Block formats are stored decoded (see BlockDecoder.h).
    case D3DFMT_DXT1:
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {r, g, b, a}};
    // Any format not listed yields internal 0, which the callers report as failure.
    default:
        return {0, 0, 0, {r, g, b, a}};
    }
}

// Indexed by the D3DCMP value: 1 never, 2 less, 3 equal, 4 less-equal, 5 greater, 6 not-equal, 7
// greater-equal, 8 always. Entry 0 and any value past 8 give GL_ALWAYS.
GLenum Comparison(uint32_t func)
{
    static const GLenum table[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return func < 9 ? table[func] : GL_ALWAYS;
}

// Indexed by the D3DBLEND value, from 1 (zero) to 11 (source alpha saturate). Entry 0 and every
// value from 12 up give GL_ONE.
GLenum BlendFactor(uint32_t blend)
{
    static const GLenum table[] = {GL_ONE,
                                   GL_ZERO,
                                   GL_ONE,
                                   GL_SRC_COLOR,
                                   GL_ONE_MINUS_SRC_COLOR,
                                   GL_SRC_ALPHA,
                                   GL_ONE_MINUS_SRC_ALPHA,
                                   GL_DST_ALPHA,
                                   GL_ONE_MINUS_DST_ALPHA,
                                   GL_DST_COLOR,
                                   GL_ONE_MINUS_DST_COLOR,
                                   GL_SRC_ALPHA_SATURATE};
    return blend < 12 ? table[blend] : GL_ONE;
}

// D3DBLENDOP 1 to 5 are add, subtract, reverse subtract, min and max. Entry 0 and out-of-range
// values add.
GLenum BlendEquation(uint32_t op)
{
    static const GLenum table[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                   GL_MIN,      GL_MAX};
    return op < 6 ? table[op] : GL_FUNC_ADD;
}

// D3DSTENCILOP 1 to 8. The saturating increment and decrement (4 and 5) map to GL_INCR and
// GL_DECR, which clamp, and the wrapping ones (7 and 8) map to the _WRAP forms. Anything else
// keeps the stencil value.
GLenum StencilOperation(uint32_t op)
{
    static const GLenum table[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                   GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op < 9 ? table[op] : GL_KEEP;
}

// A triangle list and any value the switch does not name draw GL_TRIANGLES.
GLenum Primitive(PrimitiveType type)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    case D3DPT_TRIANGLELIST:
        break;
    }
    return GL_TRIANGLES;
}

// The clip planes a draw can turn on.
constexpr GLenum clipPlanes = 6;

// Whether the vertex code writes clip distances (see the vertex epilogue).
bool WritesClipDistances(const std::string& code)
{
    // A plain text search: the name anywhere in the source counts, and Compile then declares the
    // clip distance array for that code.
    return code.find("gl_ClipDistance") != std::string::npos;
}

// Attribute locations 0 to 8 carry the usages shaders read (see CreateVertexShader).
constexpr GLuint attributeLocations = 9;

// The location of an element's usage, or -1 for a usage no shader reads.
GLint AttributeLocation(const VertexElement& element)
{
    // One entry per usage and usage index that has a fixed attribute location.
    struct Slot
    {
        uint8_t usage;
        uint8_t index;
        GLint location;
    };
    // POSITION and POSITIONT share location 0. Locations 0, 1 and 2 are the position, colour and
    // first texture coordinate that the built-in vertex code declares. The binormal's location 8
    // can be shared with the instance vectors (see BindInstances).
    static const Slot slots[] = {
        {D3DDECLUSAGE_POSITION, 0, 0}, {D3DDECLUSAGE_POSITIONT, 0, 0}, {D3DDECLUSAGE_COLOR, 0, 1},
        {D3DDECLUSAGE_TEXCOORD, 0, 2}, {D3DDECLUSAGE_NORMAL, 0, 3},    {D3DDECLUSAGE_TEXCOORD, 1, 4},
        {D3DDECLUSAGE_TEXCOORD, 2, 5}, {D3DDECLUSAGE_TANGENT, 0, 6},   {D3DDECLUSAGE_TEXCOORD, 3, 7},
        {D3DDECLUSAGE_BINORMAL, 0, 8},
    };
    // The first matching entry wins. An element with no entry gets -1, and SpecifyAttributes
    // leaves it out.
    for (const Slot& slot : slots)
        if (slot.usage == element.usage && slot.index == element.usageIndex)
            return slot.location;
    return -1;
}

// The GL target a texture binds to.
GLenum TargetOf(const BaseTexture& texture)
{
    // The cube test comes first, so a texture that reports both cube and volume binds as a cube.
    return texture.IsCube() ? GL_TEXTURE_CUBE_MAP : texture.IsVolume() ? GL_TEXTURE_3D : GL_TEXTURE_2D;
}

// Wrap, and any value the switch does not name, repeat.
GLenum Address(uint32_t mode)
{
    switch (mode)
    {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

// Every min filter except point and none counts as linear, anisotropic included. The mip filter
// picks the GL mipmap mode: none gives no mipmapping, point picks the nearest level, and anything
// else blends two levels. For example, min linear with mip point gives GL_LINEAR_MIPMAP_NEAREST.
GLenum Minification(uint32_t min, uint32_t mip)
{
    const bool linear = min != D3DTEXF_POINT && min != D3DTEXF_NONE;
    switch (mip)
    {
    case D3DTEXF_NONE:
        return linear ? GL_LINEAR : GL_NEAREST;
    case D3DTEXF_POINT:
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    default:
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
}

// A D3DCOLOR is 0xAARRGGBB. For example, 0x80FF0000 gives red 1, green 0, blue 0 and alpha
// 128/255, about 0.502.
void ColorOf(D3DCOLOR color, float out[4])
{
    out[0] = float((color >> 16) & 0xFF) / 255.0f;
    out[1] = float((color >> 8) & 0xFF) / 255.0f;
    out[2] = float(color & 0xFF) / 255.0f;
    out[3] = float(color >> 24) / 255.0f;
}

// Render states hold floats as their bit pattern; memcpy reinterprets the bits without breaking
// aliasing rules, so 0x3F800000 comes back as 1.0f.
float FloatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Ordinary row-by-column product, so Multiply(world, view) applies world first for row vectors, as
// Direct3D does.
Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix product;
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[row][k] * b.m[k][column];
            product.m[row][column] = sum;
        }
    }
    return product;
}

// Texture stage operation as the built-in program takes it: 0 vertex colour only, 1 texture
// only, 2 texture times vertex colour.
int StageOperation(uint32_t op)
{
    // Every operation other than DISABLE and SELECTARG1 is drawn as texture times vertex colour,
    // and SELECTARG1 always takes the texture, whatever its argument state says.
    switch (op)
    {
    case D3DTOP_DISABLE:
        return 0;
    case D3DTOP_SELECTARG1:
        return 1;
    default:
        return 2;
    }
}

// What the layer wraps around every vertex stage: the code's main runs first, then the
// Direct3D clip space (depth 0..1, pixel centres on integer coordinates) becomes GL's.
const char* vertexPrologue = R"(#version 330 core
uniform vec4 we_Viewport;
out float we_FogDepth;
#define main we_EffectMain
)";

// Code that writes clip distances (CLIP_PLANES defined) draws with every plane turned on, and the
// planes the render state leaves off (we_ClipPlanes) keep everything: llvmpipe clips by every
// distance the code writes when none is turned on.
const char* vertexEpilogue = R"(
#undef main
#ifdef CLIP_PLANES
uniform int we_ClipPlanes;
#endif
void main()
{
    we_FogDepth = -1e30;
    we_EffectMain();
#ifdef CLIP_PLANES
    for (int plane = 0; plane < 6; ++plane)
        if ((we_ClipPlanes & (1 << plane)) == 0)
            gl_ClipDistance[plane] = 1.0;
#endif
    vec4 p = gl_Position;
    if (we_FogDepth == -1e30)
        we_FogDepth = p.w;
    p.x += p.w / we_Viewport.z;
    p.y -= p.w / we_Viewport.w;
    gl_Position = vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w);
}
)";

// And around every pixel stage: the alpha test and linear fog of the render states, which GL's
// core profile does not have. The code reads the fragment's position with its rows counted from
// the top as in Direct3D (we_FragCoord stands for gl_FragCoord), whichever way the target's run.
const char* pixelPrologue = R"(#version 330 core
uniform vec2 we_FragRows; // the scale and offset taking gl_FragCoord.y to the row from the top
vec4 we_FragCoord;
uniform int we_AlphaFunc;
uniform float we_AlphaRef;
uniform bool we_Fog;
uniform vec4 we_FogColor;
uniform vec2 we_FogRange;
in float we_FogDepth;
layout(location = 0) out vec4 o_color;
#define main we_EffectMain
#line 1
)";

// The alpha is rounded to the 0..255 scale of the reference (0.5 becomes floor(128.0) = 128), and
// the cases follow the D3DCMP numbering of Comparison. The fog factor is (end - depth) / (end -
// start), clamped to 0..1: with start 10, end 110 and depth 60 it is 0.5, an even mix of fog and
// colour. The 1e-6 floor keeps equal start and end from dividing by zero. we_FragCoord is set
// before the shader's main so that the renamed references read it.
const char* pixelEpilogue = R"(
#undef main
bool we_AlphaPasses(float alpha)
{
    float a = floor(alpha * 255.0 + 0.5);
    switch (we_AlphaFunc)
    {
    case 1: return false;
    case 2: return a < we_AlphaRef;
    case 3: return a == we_AlphaRef;
    case 4: return a <= we_AlphaRef;
    case 5: return a > we_AlphaRef;
    case 6: return a != we_AlphaRef;
    case 7: return a >= we_AlphaRef;
    default: return true;
    }
}
void main()
{
    we_FragCoord = vec4(gl_FragCoord.x, we_FragRows.x * gl_FragCoord.y + we_FragRows.y, gl_FragCoord.zw);
    we_EffectMain();
    if (!we_AlphaPasses(o_color.a))
        discard;
    if (we_Fog)
    {
        float range = max(we_FogRange.y - we_FogRange.x, 1e-6);
        float f = clamp((we_FogRange.y - we_FogDepth) / range, 0.0, 1.0);
        o_color.rgb = mix(we_FogColor.rgb, o_color.rgb, f);
    }
}
)";

// The same for draws with neither an alpha test nor fog: without a discard that may happen, a
// software rasteriser can write covered tiles outright.
const char* plainPixelEpilogue = R"(
#undef main
void main()
{
    we_FragCoord = vec4(gl_FragCoord.x, we_FragRows.x * gl_FragCoord.y + we_FragRows.y, gl_FragCoord.zw);
    we_EffectMain();
}
)";

// True when the render states ask for neither the alpha test nor linear fog.
bool PlainPixels(const uint32_t* rs)
{
    // An alpha test that is enabled but compares with ALWAYS still counts as plain, and fog only
    // counts in the linear table mode, the only mode the epilogue draws.
    const bool alphaTest = rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS;
    return !alphaTest && !(rs[D3DRS_FOGENABLE] && rs[D3DRS_FOGTABLEMODE] == D3DFOG_LINEAR);
}

// The fixed-function vertex and pixel processing the device offers without shaders.
const char* builtInVertexCode = R"(layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_tex0;
uniform mat4 u_worldView;
uniform mat4 u_projection;
uniform bool u_pretransformed;
uniform bool u_hasColor;
out vec4 v_color;
out vec2 v_tex;
void main()
{
    if (u_pretransformed)
    {
        float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;
        vec2 ndc = vec2((a_position.x - we_Viewport.x) / we_Viewport.z * 2.0 - 1.0,
                        1.0 - (a_position.y - we_Viewport.y) / we_Viewport.w * 2.0);
        gl_Position = vec4(ndc * w, a_position.z * w, w);
        we_FogDepth = a_position.z;
    }
    else
    {
        vec4 eye = u_worldView * vec4(a_position.xyz, 1.0);
        we_FogDepth = eye.z;
        gl_Position = u_projection * eye;
    }
    v_color = u_hasColor ? a_color : vec4(1.0);
    v_tex = a_tex0;
}
)";

// Sampler u_texture is set to unit 0 by ProgramFor. A stage with no flat texture is bound to the
// white texture, and UploadFixed then passes operation 0, so the vertex colour goes through
// unchanged. Operations 1 and 2 follow StageOperation.
const char* builtInPixelCode = R"(in vec4 v_color;
in vec2 v_tex;
uniform sampler2D u_texture;
uniform int u_colorOp;
uniform int u_alphaOp;
void main()
{
    vec4 texel = texture(u_texture, v_tex);
    vec4 c = v_color;
    if (u_colorOp == 1) c.rgb = texel.rgb; else if (u_colorOp == 2) c.rgb *= texel.rgb;
    if (u_alphaOp == 1) c.a = texel.a; else if (u_alphaOp == 2) c.a *= texel.a;
    o_color = c;
}
)";

// The shader's code wrapped by the layer. The variant of a vertex stage reads instances (with
// INSTANCED defined); that of a pixel stage is the plain one.
GLuint Compile(GLenum kind, const std::string& code, std::string& problem, bool variant = false)
{
    // The vertex variant differs only in defining INSTANCED; the pixel variant swaps the epilogue
    // for the one without alpha test and fog.
    const bool vertex = kind == GL_VERTEX_SHADER;
    const char* pixelEnd = variant ? plainPixelEpilogue : pixelEpilogue;
    // The code writes gl_ClipDistance, so GLSL needs the array redeclared with its size.
    // CLIP_PLANES turns on the epilogue's loop that sets the planes the render state leaves off.
    const char* clipping =
        vertex && WritesClipDistances(code) ? "#define CLIP_PLANES\nout float gl_ClipDistance[6];\n" : "";
    const std::string prologue =
        vertex ? std::string(vertexPrologue) + (variant ? "#define INSTANCED\n" : "") + clipping + "#line 1\n"
               : pixelPrologue;
    // Each "gl_FragCoord" in pixel code has its first three characters replaced, so it reads
    // we_FragCoord. The search resumes at the same offset, where the text now starts with "we_",
    // so it moves on; the !vertex test leaves vertex code untouched.
    std::string body = code;
    for (size_t at = body.find("gl_FragCoord"); !vertex && at != std::string::npos;
         at = body.find("gl_FragCoord", at))
        body.replace(at, 3, "we_");
    const std::string source = prologue + body + (vertex ? vertexEpilogue : pixelEnd);
    const char* text = source.c_str();
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // On failure the log, cut to 2048 bytes, goes into problem with the stage named. The shader is
    // deleted and 0 returned, which every caller treats as failure.
    if (!ok)
    {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        problem = std::string(vertex ? "vertex shader: " : "pixel shader: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Floats per element of a uniform type, and whether it takes integers; 0 for types no
// constant can fill.
struct UniformShape
{
    GLint floats;
    bool integer;
};

// Bools and samplers take the integer glUniform calls. Of the matrices, only mat4 is filled, with
// 16 floats.
UniformShape ShapeOf(GLenum type)
{
    switch (type)
    {
    case GL_FLOAT:
        return {1, false};
    case GL_FLOAT_VEC2:
        return {2, false};
    case GL_FLOAT_VEC3:
        return {3, false};
    case GL_FLOAT_VEC4:
        return {4, false};
    case GL_FLOAT_MAT4:
        return {16, false};
    case GL_INT:
    case GL_BOOL:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_3D:
        return {1, true};
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
        return {2, true};
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
        return {3, true};
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
        return {4, true};
    default:
        return {0, false};
    }
}

// Callers pass only types with a nonzero width, because the element count divides the values by
// it. The count is the smaller of the array size and the whole elements the values hold: a vec4[8]
// given 20 floats gets 5 elements. Values too short for one element send nothing.
void UploadUniform(GLint location, GLenum type, GLint size, const std::vector<float>& values)
{
    const UniformShape shape = ShapeOf(type);
    const GLsizei count = std::min(GLsizei(size), GLsizei(values.size() / size_t(shape.floats)));
    if (count <= 0)
        return;
    if (shape.integer)
    {
        // Integer uniforms are rounded to the nearest integer, so 0.9999 becomes 1 rather than 0.
        std::vector<GLint> ints(size_t(count) * size_t(shape.floats));
        for (size_t i = 0; i < ints.size(); ++i)
            ints[i] = GLint(std::lround(values[i]));
        switch (shape.floats)
        {
        case 1:
            return glUniform1iv(location, count, ints.data());
        case 2:
            return glUniform2iv(location, count, ints.data());
        case 3:
            return glUniform3iv(location, count, ints.data());
        default:
            return glUniform4iv(location, count, ints.data());
        }
    }
    switch (shape.floats)
    {
    case 1:
        return glUniform1fv(location, count, values.data());
    case 2:
        return glUniform2fv(location, count, values.data());
    case 3:
        return glUniform3fv(location, count, values.data());
    case 4:
        return glUniform4fv(location, count, values.data());
    default:
        // Only GL_FLOAT_MAT4 gets here, the one float shape wider than four.
        return glUniformMatrix4fv(location, count, GL_FALSE, values.data());
    }
}

// The layer's own uniforms (we_ from the wrappers, u_ from the built-in program) are set by
// UploadFixed and ProgramFor. This prefix test leaves them out of the shader constants, along with
// any uniform of the shader's own whose name starts with u_.
bool BuiltInUniform(const std::string& name)
{
    return name.rfind("we_", 0) == 0 || name.rfind("u_", 0) == 0;
}

// Mesa's rasterisers that run on the processor.
bool SoftwareRenderer()
{
    // glGetString can give null, which is taken as an empty name and so as hardware.
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string name = renderer ? renderer : "";
    return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos;
}

// Whether a clear of the rectangle with the flags leaves nothing of the depth-stencil's contents.
bool Overwrites(const Surface& depthStencil, uint32_t flags, const Rect& rect)
{
    // D16 has no stencil, so the stencil flag is needed only for D24S8. The rectangle must cover
    // the whole surface: an 800x600 D24S8 cleared with ZBUFFER | STENCIL over {0, 0, 800, 600} is
    // overwritten, while a clear of the depth alone is not.
    const SurfaceDesc desc = depthStencil.GetDesc();
    const bool stencilToo = desc.format != D3DFMT_D24S8 || (flags & D3DCLEAR_STENCIL);
    return (flags & D3DCLEAR_ZBUFFER) && stencilToo && rect.left <= 0 && rect.top <= 0 &&
           rect.right >= int32_t(desc.width) && rect.bottom >= int32_t(desc.height);
}

} // namespace

// SDL takes these attributes when the GL window is created, so this must run before that. A sample
// count of zero or less asks for no multisample buffer.
void RequestWindowDepthStencil(int samples)
{
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, std::max(samples, 0));
}

GlBackend::GlBackend(WindowHandle window) : window(window) {}

// GL calls act on the current context, so it is made current before anything is deleted. glDelete*
// ignores the name 0, which covers objects never made and programs recorded as failed.
GlBackend::~GlBackend()
{
    if (!context)
        return;
    SDL_GL_MakeCurrent(window, context);
    for (const auto& entry : programs)
        glDeleteProgram(entry.second.name);
    glDeleteShader(builtInVertex);
    glDeleteShader(builtInPixel);
    glDeleteShader(builtInPlainPixel);
    glDeleteTextures(1, &whiteTexture);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(1, &userBuffer);
    glDeleteBuffers(1, &userIndexBuffer);
    glDeleteBuffers(1, &instanceBuffer);
    glDeleteFramebuffers(1, &drawFramebuffer);
    glDeleteFramebuffers(1, &readFramebuffer);
    glDeleteFramebuffers(1, &resolveFramebuffer);
    glDeleteFramebuffers(1, &copyFramebuffer);
    glDeleteRenderbuffers(1, &resolveRenderbuffer);
    glDeleteRenderbuffers(1, &spareDepth);
    glDeleteSamplers(16, samplers);
    glDeleteSync(frameBefore);
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
}

// A 3.3 core context matches the #version 330 core of every wrapped shader. On failure, problem
// holds SDL's message.
HRESULT GlBackend::Open(const PresentParameters& parameters, Surface& backBuffer)
{
    if (!window)
    {
        problem = "no device window";
        return D3DERR_INVALIDCALL;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    context = SDL_GL_CreateContext(window);
    if (!context)
    {
        problem = SDL_GetError();
        return D3DERR_NOTAVAILABLE;
    }
    SDL_GL_MakeCurrent(window, context);
    // maxSamples caps every sample count that Samples hands out.
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Without clip control the back buffer never lives in the window (see FitsWindow), since
    // BindTargets needs it to turn the window's clip space over.
    clipControl = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
    // Right after the context is made, the default framebuffer is bound, so these read the
    // window's own depth, stencil and sample counts, which FitsWindow and WindowHoldsDepth compare
    // against.
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                          &windowDepthBits);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                          &windowStencilBits);
    glGetIntegerv(GL_SAMPLES, &windowSamples);
    // A software rasteriser takes several texels per sample even where a texture is not seen at a
    // slant, which doubles the cost of a screen of flat quads; it filters linearly instead.
    anisotropic = (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") || epoxy_gl_version() >= 46) &&
                  !SoftwareRenderer();
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &userBuffer);
    glGenBuffers(1, &userIndexBuffer);
    glGenBuffers(1, &instanceBuffer);
    glGenFramebuffers(1, &drawFramebuffer);
    glGenFramebuffers(1, &readFramebuffer);
    glGenFramebuffers(1, &resolveFramebuffer);
    glGenFramebuffers(1, &copyFramebuffer);
    // One sampler object per stage stays bound to its unit for the context's life; ApplySampler
    // changes its parameters in place.
    glGenSamplers(16, samplers);
    for (GLuint unit = 0; unit < maxSamplers; ++unit)
        glBindSampler(unit, samplers[unit]);
    // Rows are tightly packed in surface memory, so any width works: a 3-pixel R5G6B5 row of 6
    // bytes would be padded to 8 under the default alignment of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!MakeBuiltIns())
        return D3DERR_NOTAVAILABLE;
    // Reset then makes the back buffer's storage, or places it in the window.
    return Reset(parameters, backBuffer);
}

// The built-in pixel stage comes twice, once with the alpha test and fog epilogue and once plain,
// so that PixelStage can pick either. Returns false if any of the three fails to compile, with
// problem holding the last failure.
bool GlBackend::MakeBuiltIns()
{
    builtInVertex = Compile(GL_VERTEX_SHADER, builtInVertexCode, problem);
    builtInPixel = Compile(GL_FRAGMENT_SHADER, builtInPixelCode, problem);
    builtInPlainPixel = Compile(GL_FRAGMENT_SHADER, builtInPixelCode, problem, true);
    // A 1x1 white texture stands in at every stage with no flat texture, so sampling it gives one
    // in each channel.
    glGenTextures(1, &whiteTexture);
    // Binding the white texture changes unit 0's binding behind ApplySamplers' back, so its cache
    // must be dropped.
    texturesKnown = false;
    glBindTexture(GL_TEXTURE_2D, whiteTexture);
    const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // With MAX_LEVEL 0, level 0 alone makes the texture complete, even when a sampler asks for
    // mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return builtInVertex && builtInPixel && builtInPlainPixel;
}

// Without a pixel shader the built-in one is used; with one, the plain case compiles (once) a
// variant that has the plain epilogue.
GLuint GlBackend::PixelStage(const DeviceState& state, bool plain)
{
    if (!state.pixelShader)
        return plain ? builtInPlainPixel : builtInPixel;
    if (!plain)
        return state.pixelShader->backendName;
    return Variant(*state.pixelShader);
}

// The built-in vertex stage has no instanced variant, so an instanced draw without a vertex shader
// uses it as it is.
GLuint GlBackend::VertexStage(const DeviceState& state, bool instanced)
{
    if (!state.vertexShader)
        return builtInVertex;
    return instanced ? Variant(*state.vertexShader) : state.vertexShader->backendName;
}

// Variants are compiled on first use and cached by shader id. A failed compile leaves 0 in the
// cache, so the next call tries again.
GLuint GlBackend::Variant(const Shader& shader)
{
    GLuint& made = variants[shader.Id()];
    if (!made)
    {
        made = Compile(shader.IsVertex() ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, shader.Source(), problem,
                       true);
    }
    return made;
}

// Programs are cached by vertex shader id, pixel shader id, plain pixels and instancing; 0 stands
// for the built-in stage. A failed link keeps an entry with name 0, so later draws with the same
// pair return null at once instead of linking again.
GlBackend::Program* GlBackend::ProgramFor(const DeviceState& state, bool instanced)
{
    const bool plain = PlainPixels(state.renderStates);
    const ProgramKey key{state.vertexShader ? state.vertexShader->Id() : 0,
                         state.pixelShader ? state.pixelShader->Id() : 0, plain, instanced};
    const auto found = programs.find(key);
    if (found != programs.end())
        return found->second.name ? &found->second : nullptr;
    Program& made = programs[key]; // a pair that fails to link stays recorded as failed
    made.name = glCreateProgram();
    glAttachShader(made.name, VertexStage(state, instanced));
    glAttachShader(made.name, PixelStage(state, plain));
    glLinkProgram(made.name);
    GLint linked = 0;
    glGetProgramiv(made.name, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        char log[2048] = {};
        glGetProgramInfoLog(made.name, sizeof log, nullptr, log);
        problem = std::string("the shaders do not link: ") + log;
        glDeleteProgram(made.name);
        made.name = 0;
        return nullptr;
    }
    // Names a program does not use give location -1, and GL ignores glUniform calls at -1, so
    // UploadFixed can send every fixed value to every program.
    const GLuint p = made.name;
    made.worldView = glGetUniformLocation(p, "u_worldView");
    made.projection = glGetUniformLocation(p, "u_projection");
    made.pretransformed = glGetUniformLocation(p, "u_pretransformed");
    made.viewport = glGetUniformLocation(p, "we_Viewport");
    made.fragRows = glGetUniformLocation(p, "we_FragRows");
    made.clipPlanes = glGetUniformLocation(p, "we_ClipPlanes");
    made.hasColor = glGetUniformLocation(p, "u_hasColor");
    made.colorOp = glGetUniformLocation(p, "u_colorOp");
    made.alphaOp = glGetUniformLocation(p, "u_alphaOp");
    made.alphaFunc = glGetUniformLocation(p, "we_AlphaFunc");
    made.alphaRef = glGetUniformLocation(p, "we_AlphaRef");
    made.fog = glGetUniformLocation(p, "we_Fog");
    made.fogColor = glGetUniformLocation(p, "we_FogColor");
    made.fogRange = glGetUniformLocation(p, "we_FogRange");
    // glUniform acts on the program in use, so it is bound here, and currentProgram is updated to
    // spare ApplyProgram a second glUseProgram.
    glUseProgram(p);
    currentProgram = p;
    glUniform1i(glGetUniformLocation(p, "u_texture"), 0);
    GLint count = 0;
    glGetProgramiv(p, GL_ACTIVE_UNIFORMS, &count);
    // GL reports arrays as "name[0]", and that suffix is cut so the name matches the shader
    // constant. Layer uniforms, struct members (names with a dot) and types ShapeOf cannot fill
    // are skipped. Each uniform starts with stamp 0, so a constant with any other stamp is sent on
    // its first draw.
    for (GLint i = 0; i < count; ++i)
    {
        char text[256] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(p, GLuint(i), sizeof text, nullptr, &size, &type, text);
        std::string name = text;
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0)
            name.resize(name.size() - 3);
        if (BuiltInUniform(name) || ShapeOf(type).floats == 0 || name.find('.') != std::string::npos)
            continue;
        made.uniforms.push_back({ShaderConstantId(name), glGetUniformLocation(p, text), type, size, 0});
    }
    return &made;
}

// Full screen or not is the device's business with the window layer, settled before this.
void GlBackend::ApplyPresentation(const PresentParameters& parameters)
{
    // Immediate presentation turns vertical sync off, and any other interval turns it on with a
    // wait of one frame.
    SDL_GL_SetSwapInterval(parameters.presentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
}

// Cleared ids make BindTargets attach again, and clearing windowRefused lets a new back buffer try
// the window once more. After ForgetDrawState the next draw rebinds its framebuffer and sends
// every render state.
HRESULT GlBackend::Reset(const PresentParameters& parameters, Surface& backBuffer)
{
    ApplyPresentation(parameters);
    std::fill(std::begin(boundTargets), std::end(boundTargets), 0u);
    windowTarget = 0;
    windowRefused = false;
    ForgetDrawState();
    return CreateStorage(backBuffer) ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

// The multisample type is the sample count, except that NONMASKABLE asks for 4. The result is
// capped by the context's maximum: 8 samples where the maximum is 4 gives 4.
GLsizei GlBackend::Samples(MultisampleType type) const
{
    if (type == D3DMULTISAMPLE_NONE)
        return 0;
    const GLint wanted = type == D3DMULTISAMPLE_NONMASKABLE ? 4 : GLint(type);
    return std::min(wanted, maxSamples);
}

// A texture level uses its container's storage, so it needs none of its own. A back buffer the
// window can hold gets no GL object: its size is recorded and its id becomes windowTarget.
bool GlBackend::CreateStorage(Surface& surface)
{
    if (surface.Kind() == SurfaceKind::textureLevel)
        return true;
    const SurfaceDesc desc = surface.GetDesc();
    const GlFormat format = FormatOf(desc.format);
    if (format.internal == 0)
        return false;
    if (FitsWindow(surface))
    {
        windowTarget = surface.Id();
        windowWidth = desc.width;
        windowHeight = desc.height;
        return true;
    }
    // Errors still pending from earlier calls are drained, so the check after allocation sees only
    // the errors that allocation raised.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLuint name = 0;
    // Single-sampled 32-bit back buffers become textures; every other surface becomes a
    // renderbuffer with its sample count.
    const bool inTexture = InWindowLayout(surface);
    if (inTexture)
    {
        // An unsized internal format takes the layout of the pixels it is given.
        glGenTextures(1, &name);
        texturesKnown = false;
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(desc.width), GLsizei(desc.height), 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, nullptr);
    }
    else
    {
        glGenRenderbuffers(1, &name);
        glBindRenderbuffer(GL_RENDERBUFFER, name);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, Samples(desc.multiSampleType), format.internal,
                                         GLsizei(desc.width), GLsizei(desc.height));
    }
    // A failed allocation deletes the half-made object and leaves backendName as it was.
    if (glGetError() != GL_NO_ERROR)
    {
        inTexture ? glDeleteTextures(1, &name) : glDeleteRenderbuffers(1, &name);
        return false;
    }
    surface.backendName = name;
    return true;
}

// The window holds the back buffer only if clip control can turn its rows over, it has a depth or
// stencil buffer, it has not been given up since the last Reset, and the back buffer's format,
// sample count and size match the window's drawable exactly.
bool GlBackend::FitsWindow(const Surface& backBuffer) const
{
    const SurfaceDesc desc = backBuffer.GetDesc();
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    // Without a depth-stencil buffer the window would be drawn by llvmpipe's linear rasteriser
    // (see AttachSpareDepth), which the texture and its spare depth-stencil avoid.
    const bool depthBuffer = windowDepthBits > 0 || windowStencilBits > 0;
    return clipControl && depthBuffer && !windowRefused && WindowPixels(backBuffer) &&
           Samples(desc.multiSampleType) == windowSamples && uint32_t(width) == desc.width &&
           uint32_t(height) == desc.height;
}

// Depth is copied between the window and the surface with glBlitFramebuffer, which needs the same
// depth and stencil formats on both sides, so the bits must match exactly: D24S8 needs 24 and 8,
// and D16 needs 16. The sample count and size must match too.
bool GlBackend::WindowHoldsDepth(const Surface& depthStencil) const
{
    const SurfaceDesc desc = depthStencil.GetDesc();
    const bool bits = desc.format == D3DFMT_D24S8 ? windowDepthBits == 24 && windowStencilBits == 8
                                                  : desc.format == D3DFMT_D16 && windowDepthBits == 16;
    return bits && Samples(desc.multiSampleType) == windowSamples && desc.width == windowWidth &&
           desc.height == windowHeight;
}

// The window can serve only when it is target 0 (or slot 0 is empty), no other target is set, and
// any depth-stencil the call uses fits the window's depth buffer. For example, the back buffer in
// slot 0 with another target in slot 1 moves the back buffer into a texture for good, and the
// depth then stays off the window.
void GlBackend::SettleTargets(const DeviceState& state, bool depthTouched, bool depthOverwritten)
{
    Surface* backBuffer = nullptr;
    bool alone = true; // the window is target 0 and the only one
    for (uint32_t i = 0; i < maxRenderTargets; ++i)
    {
        Surface* target = state.renderTargets[i];
        const bool window = target && InWindow(*target);
        backBuffer = window ? target : backBuffer;
        alone = alone && (i == 0 ? target == nullptr || window : target == nullptr);
    }
    const Surface* depth = depthTouched ? state.depthStencil : nullptr;
    if (backBuffer && !(alone && (!depth || WindowHoldsDepth(*depth))))
    {
        MoveToTexture(*backBuffer);
        backBuffer = nullptr;
    }
    if (depth)
        PlaceDepth(*depth, backBuffer != nullptr, depthOverwritten);
}

// windowDepth names the surface whose contents sit in the window's depth buffer. Nothing happens
// if that already matches the request: this surface in the window when asked for the window, or
// not in it when not.
void GlBackend::PlaceDepth(const Surface& depthStencil, bool intoWindow, bool overwritten)
{
    if (intoWindow == (windowDepth == &depthStencil))
        return;
    // What the window holds goes back to its own surface, unless it is the one being overwritten.
    if (windowDepth && (windowDepth != &depthStencil || !overwritten))
        CopyDepth(*windowDepth, false);
    windowDepth = intoWindow ? &depthStencil : nullptr;
    // A surface about to be cleared whole is not copied in, since the clear replaces everything
    // the copy would bring.
    if (intoWindow && !overwritten)
        CopyDepth(depthStencil, true);
}

// One D24S8 renderbuffer is shared by every window-layout target drawn without a depth surface. It
// is made again only when the size changes, so 800x600 draws reuse it frame after frame.
void GlBackend::AttachSpareDepth(const Surface& backBuffer)
{
    const SurfaceDesc desc = backBuffer.GetDesc();
    if (spareDepthWidth != desc.width || spareDepthHeight != desc.height)
    {
        glDeleteRenderbuffers(1, &spareDepth);
        glGenRenderbuffers(1, &spareDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, spareDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(desc.width),
                              GLsizei(desc.height));
        spareDepthWidth = desc.width;
        spareDepthHeight = desc.height;
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, spareDepth);
}

// Only back buffers that FormatOf maps to GL_RGBA8 with GL_BGRA (the A8R8G8B8 and X8R8G8B8 kind)
// match the window's pixels.
bool GlBackend::WindowPixels(const Surface& surface)
{
    const GlFormat format = FormatOf(surface.GetDesc().format);
    return surface.Kind() == SurfaceKind::backBuffer && format.internal == GL_RGBA8 &&
           format.format == GL_BGRA;
}

// These back buffers are stored as textures with the pixels' own layout, so a blit between them
// and the window copies memory; multisampled ones stay renderbuffers.
bool GlBackend::InWindowLayout(const Surface& surface) const
{
    return WindowPixels(surface) && Samples(surface.GetDesc().multiSampleType) == 0;
}

// Depth formats and formats with no GL storage are turned away. Each level of each face is
// allocated empty here, and Upload fills them later.
bool GlBackend::CreateStorage(BaseTexture& texture)
{
    const GlFormat format = FormatOf(texture.GetFormat());
    if (format.internal == 0 || IsDepthFormat(texture.GetFormat()))
        return false;
    while (glGetError() != GL_NO_ERROR)
    {
    }
    const GLenum target = TargetOf(texture);
    GLuint name = 0;
    glGenTextures(1, &name);
    texturesKnown = false;
    glBindTexture(target, name);
    // MAX_LEVEL is the last level made, so a texture of 3 levels is complete with levels 0 to 2
    // alone.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(texture.GetLevelCount()) - 1);
    glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, format.swizzle);
    if (auto* volume = dynamic_cast<VolumeTexture*>(&texture))
    {
        for (uint32_t level = 0; level < texture.GetLevelCount(); ++level)
        {
            const Box box = volume->LevelBox(level);
            glTexImage3D(target, GLint(level), GLint(format.internal), GLsizei(box.right),
                         GLsizei(box.bottom), GLsizei(box.back), 0, format.format, format.type, nullptr);
        }
    }
    // Volume textures got their levels in the 3D loop above, so they take no 2D faces; a cube
    // takes six, in GL's face order from POSITIVE_X.
    const uint32_t faces = texture.IsVolume() ? 0 : texture.IsCube() ? 6 : 1;
    // A flat 32-bit colour target takes the layout of its pixels (an unsized internal format), as
    // the single-sampled back buffer does, so a copy between the two is a copy of memory.
    const bool pixelLayout = target == GL_TEXTURE_2D && (texture.GetUsage() & D3DUSAGE_RENDERTARGET) &&
                             format.internal == GL_RGBA8 && format.format == GL_BGRA;
    const GLint internal = pixelLayout ? GL_RGBA : GLint(format.internal);
    for (uint32_t face = 0; face < faces; ++face)
    {
        const GLenum imageTarget = texture.IsCube() ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
        for (uint32_t level = 0; level < texture.GetLevelCount(); ++level)
        {
            const SurfaceDesc desc = texture.Level(face, level)->GetDesc();
            glTexImage2D(imageTarget, GLint(level), internal, GLsizei(desc.width), GLsizei(desc.height), 0,
                         format.format, format.type, nullptr);
        }
    }
    if (glGetError() != GL_NO_ERROR)
    {
        glDeleteTextures(1, &name);
        return false;
    }
    texture.backendName = name;
    return true;
}

// Index buffers are made through GL_ARRAY_BUFFER too, since a GL buffer can later be bound to any
// target. The dynamic usage picks the GL usage hint only. The contents arrive through
// Upload(Buffer).
bool GlBackend::CreateStorage(Buffer& buffer)
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(buffer.Length()), nullptr,
                 (buffer.Usage() & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    buffer.backendName = name;
    return true;
}

// A shader's plain form is compiled once here; backendName 0 means failure, and problem says why.
bool GlBackend::CreateStorage(Shader& shader)
{
    shader.backendName =
        Compile(shader.IsVertex() ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, shader.Source(), problem);
    return shader.backendName != 0;
}

// windowDepth is dropped before the backendName test, because a depth surface held by the window
// may have no GL object of its own.
void GlBackend::DestroyStorage(Resource& resource)
{
    if (&resource == windowDepth)
        windowDepth = nullptr;
    if (!resource.backendName)
        return;
    GLuint name = resource.backendName;
    // Every program linked with this shader as its vertex or pixel stage is deleted with it, and
    // so is its cached variant. currentProgram is reset if it named one of them, so the next
    // ApplyProgram binds afresh.
    if (const auto* shader = dynamic_cast<Shader*>(&resource))
    {
        for (auto entry = programs.begin(); entry != programs.end();)
        {
            const bool uses =
                (shader->IsVertex() ? std::get<0>(entry->first) : std::get<1>(entry->first)) == shader->Id();
            if (uses)
            {
                glDeleteProgram(entry->second.name);
                currentProgram = entry->second.name == currentProgram ? 0 : currentProgram;
            }
            entry = uses ? programs.erase(entry) : std::next(entry);
        }
        glDeleteShader(name);
        if (const auto variant = variants.find(shader->Id()); variant != variants.end())
        {
            glDeleteShader(variant->second);
            variants.erase(variant);
        }
        resource.backendName = 0;
        return;
    }
    if (dynamic_cast<Buffer*>(&resource))
    {
        glDeleteBuffers(1, &name); // which unbinds it from the vertex array too
        // The vertex array may have pointed at this buffer, and the index binding may have named
        // it, so both caches are dropped.
        verticesKnown = false;
        boundIndexBuffer = 0;
    }
    else if (const auto* surface = dynamic_cast<Surface*>(&resource);
             dynamic_cast<BaseTexture*>(&resource) || (surface && InWindowLayout(*surface)))
    {
        glDeleteTextures(1, &name);
        texturesKnown = false; // its name may come back for another texture
    }
    else
    {
        glDeleteRenderbuffers(1, &name);
    }
    resource.backendName = 0;
    // A framebuffer may still have had the name attached, so every attachment is redone at the
    // next BindTargets.
    std::fill(std::begin(boundTargets), std::end(boundTargets), 0u);
}

// Only a surface that belongs to a texture uploads; other surfaces keep their pixels in GL
// storage. The whole level is replaced from the surface's memory.
void GlBackend::Upload(Surface& surface)
{
    const BaseTexture* texture = surface.Container();
    if (!texture)
        return;
    const SurfaceDesc desc = surface.GetDesc();
    const GlFormat format = FormatOf(desc.format);
    const GLenum imageTarget =
        texture->IsCube() ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + surface.Face() : GL_TEXTURE_2D;
    texturesKnown = false;
    glBindTexture(TargetOf(*texture), texture->backendName);
    const uint8_t* pixels = surface.Memory().data();
    // Block formats go into the texture decoded, as FormatOf's BGRA8 entry for them expects; the
    // decoded member is a scratch buffer reused from call to call.
    if (IsBlockFormat(desc.format))
    {
        DecodeBlocks(desc.format, desc.width, desc.height, pixels, surface.Memory().size(), decoded);
        pixels = decoded.data();
    }
    glTexSubImage2D(imageTarget, GLint(surface.Level()), 0, 0, GLsizei(desc.width), GLsizei(desc.height),
                    format.format, format.type, pixels);
}

// Replaces one whole level of a volume texture from its memory, in the layout FormatOf gives.
void GlBackend::Upload(VolumeTexture& texture, uint32_t level)
{
    const GlFormat format = FormatOf(texture.GetFormat());
    const Box box = texture.LevelBox(level);
    texturesKnown = false;
    glBindTexture(GL_TEXTURE_3D, texture.backendName);
    glTexSubImage3D(GL_TEXTURE_3D, GLint(level), 0, 0, 0, GLsizei(box.right), GLsizei(box.bottom),
                    GLsizei(box.back), format.format, format.type, texture.LevelMemory(level).data());
}

// Binding renderbuffer 0 detaches whatever the attachment held, texture or renderbuffer, so a null
// surface clears both kinds.
void GlBackend::Attach(GLenum target, GLenum attachment, const Surface* surface)
{
    if (!surface)
    {
        glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, 0);
        return;
    }
    if (const BaseTexture* texture = surface->Container())
    {
        const GLenum imageTarget =
            texture->IsCube() ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + surface->Face() : GL_TEXTURE_2D;
        glFramebufferTexture2D(target, attachment, imageTarget, texture->backendName,
                               GLint(surface->Level()));
        return;
    }
    if (InWindowLayout(*surface))
    {
        glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, surface->backendName, 0);
        return;
    }
    glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, surface->backendName);
}

// glBindFramebuffer on GL_FRAMEBUFFER sets both the read and the draw binding to the copy
// framebuffer. Re-binding one of the two to 0 then makes the window the destination (into) or the
// source (out of). The rows are turned over on the way (0..h against h..0), because the window
// keeps its rows bottom first and the surfaces keep theirs top first. The scissor is off, since
// blits obey it.
void GlBackend::CopyDepth(const Surface& depthStencil, bool intoWindow)
{
    // This changes framebuffer bindings and the scissor, so the draw caches must be dropped.
    ForgetDrawState();
    const SurfaceDesc desc = depthStencil.GetDesc();
    const bool packed = desc.format == D3DFMT_D24S8;
    const GLenum attachment = packed ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glBindFramebuffer(GL_FRAMEBUFFER, copyFramebuffer);
    // Colour is detached so that the copy framebuffer holds only the depth being copied.
    Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
    Attach(GL_FRAMEBUFFER, attachment, &depthStencil);
    glBindFramebuffer(intoWindow ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    const GLint w = GLint(desc.width), h = GLint(desc.height);
    glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_DEPTH_BUFFER_BIT | (packed ? GL_STENCIL_BUFFER_BIT : 0u),
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, copyFramebuffer);
    // Detached again so that the copy framebuffer keeps no reference to the surface once the copy
    // is done.
    Attach(GL_FRAMEBUFFER, attachment, nullptr);
}

// The window's depth is saved to its surface first, because the window stops being the target.
// windowRefused keeps FitsWindow from taking the window back before the next Reset, so
// CreateStorage now allocates real storage. The window's picture is blitted into it upside down,
// so it keeps what was drawn so far with its rows top first. If allocation fails, problem says so
// and the back buffer has no storage.
void GlBackend::MoveToTexture(Surface& backBuffer)
{
    if (windowDepth)
    {
        CopyDepth(*windowDepth, false);
        windowDepth = nullptr;
    }
    windowTarget = 0;
    windowRefused = true;
    std::fill(std::begin(boundTargets), std::end(boundTargets), 0u);
    if (!CreateStorage(backBuffer))
    {
        problem = "no memory for the back buffer";
        return;
    }
    ForgetDrawState();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copyFramebuffer);
    Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, &backBuffer);
    glDisable(GL_SCISSOR_TEST);
    const GLint w = GLint(windowWidth), h = GLint(windowHeight);
    glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// Framebuffer objects keep their rows top first, so a rectangle's top is used as it is. The window
// keeps its rows bottom first: with height 600, a rectangle at top 100 and 50 high starts at row
// 450.
GLint GlBackend::FirstRow(int32_t top, int32_t height) const
{
    return windowBound ? GLint(windowHeight) - top - height : top;
}

// The same turn for one edge: in a window of 600 rows, y = 0 becomes 600 and y = 600 becomes 0, so
// a blit from it is flipped.
GLint GlBackend::RowEdge(const Surface& surface, int32_t y) const
{
    return InWindow(surface) ? GLint(windowHeight) - y : y;
}

// Returns the framebuffer now bound for reading: 0 for the window, or the read framebuffer with
// the surface as its first colour attachment.
GLuint GlBackend::BindForReading(const Surface& surface)
{
    const GLuint framebuffer = InWindow(surface) ? 0 : readFramebuffer;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    if (framebuffer)
        Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, &surface);
    return framebuffer;
}

// glReadPixels and scaled blits cannot read multisampled storage, so a multisampled surface is
// resolved into a single-sampled RGBA8 renderbuffer first. The resolve buffer is kept and made
// again only when the size changes. Texture levels and single-sampled surfaces are returned as
// bound.
GLuint GlBackend::ReadableFramebuffer(const Surface& surface)
{
    ForgetDrawState();
    const GLuint framebuffer = BindForReading(surface);
    const SurfaceDesc desc = surface.GetDesc();
    if (surface.Container() || Samples(desc.multiSampleType) == 0)
        return framebuffer;
    if (resolveWidth != desc.width || resolveHeight != desc.height)
    {
        glDeleteRenderbuffers(1, &resolveRenderbuffer);
        glGenRenderbuffers(1, &resolveRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, resolveRenderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(desc.width), GLsizei(desc.height));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  resolveRenderbuffer);
        resolveWidth = desc.width;
        resolveHeight = desc.height;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
    glDisable(GL_SCISSOR_TEST);
    const GLint w = GLint(desc.width), h = GLint(desc.height);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFramebuffer);
    return resolveFramebuffer;
}

// A mirrored or scaled blit needs a single-sampled source, hence the resolved copy when the sizes
// differ; a same-size blit from multisampled storage is itself the resolve. Each side is turned
// over by RowEdge only if it lies in the window. A linear filter applies only when scaling, since
// a same-size blit has nothing to blend.
void GlBackend::Copy(Surface& source, const Rect& from, Surface& dest, const Rect& to, bool linear)
{
    // A multisampled surface resolves straight into a destination of the same size, which keeps
    // float formats whole; other sizes go through the readable copy.
    const bool multisampled = !source.Container() && Samples(source.GetDesc().multiSampleType) > 0;
    const bool sameSize =
        from.right - from.left == to.right - to.left && from.bottom - from.top == to.bottom - to.top;
    ForgetDrawState();
    if (multisampled && sameSize)
        BindForReading(source);
    else
        ReadableFramebuffer(source);
    // The window is drawn to directly; any other destination is attached to the copy framebuffer.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, InWindow(dest) ? 0 : copyFramebuffer);
    if (!InWindow(dest))
        Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, &dest);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(from.left, RowEdge(source, from.top), from.right, RowEdge(source, from.bottom), to.left,
                      RowEdge(dest, to.top), to.right, RowEdge(dest, to.bottom), GL_COLOR_BUFFER_BIT,
                      linear && !sameSize ? GL_LINEAR : GL_NEAREST);
}

// The read framebuffer must already be bound to the picture. The destination rows are given top
// minus height, so a picture stored top first shows upright. A picture that fills less than the
// window clears the rest to black first; that clear honours the colour write mask, hence the mask
// reset.
void GlBackend::BlitToWindow(int width, int height, const SurfaceDesc& desc, GLenum filter)
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const Rect shown = PresentedRect(width, height, int32_t(desc.width), int32_t(desc.height));
    if (shown != Rect{0, 0, width, height})
    {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT); // the bars, and an odd pixel beyond the picture
    }
    glBlitFramebuffer(0, 0, GLint(desc.width), GLint(desc.height), shown.left, height - shown.top,
                      shown.right, height - shown.bottom, GL_COLOR_BUFFER_BIT, filter);
}

// Blits the back buffer straight to the window, resolving it if multisampled. Errors are drained
// first so that the result says only whether this blit raised one, which Present uses to tell
// whether the driver accepts a mirrored resolve.
bool GlBackend::BlitBackBuffer(const Surface& backBuffer, int width, int height)
{
    ForgetDrawState();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, &backBuffer);
    while (glGetError() != GL_NO_ERROR)
    {
    }
    BlitToWindow(width, height, backBuffer.GetDesc(), GL_NEAREST);
    return glGetError() == GL_NO_ERROR;
}

// Pixels are read in the format's own layout, so the memory gets the same bytes an upload would
// take.
void GlBackend::Download(Surface& surface)
{
    const SurfaceDesc desc = surface.GetDesc();
    const GlFormat format = FormatOf(desc.format);
    ReadableFramebuffer(surface);
    std::vector<uint8_t>& memory = surface.Memory();
    glReadPixels(0, 0, GLsizei(desc.width), GLsizei(desc.height), format.format, format.type, memory.data());
    // Read from the window, the rows arrive bottom first and are swapped into place: with 4 rows,
    // 0 swaps with 3 and 1 with 2. The pitch comes from the memory size, so the memory must hold
    // exactly height rows.
    if (InWindow(surface))
    {
        const size_t pitch = memory.size() / desc.height;
        for (size_t top = 0, bottom = desc.height - 1; top < bottom; ++top, --bottom)
        {
            std::swap_ranges(memory.begin() + ptrdiff_t(top * pitch),
                             memory.begin() + ptrdiff_t((top + 1) * pitch),
                             memory.begin() + ptrdiff_t(bottom * pitch));
        }
    }
    // Every fourth byte of X8R8G8B8 memory is its unused X byte, which is set to 0xFF whatever GL
    // returned.
    if (desc.format == D3DFMT_X8R8G8B8)
        for (size_t i = 3; i < memory.size(); i += 4)
            memory[i] = 0xFF;
}

// Copies bytes offset to offset + size from the buffer's memory into its GL object at the same
// offset.
void GlBackend::Upload(Buffer& buffer, uint32_t offset, uint32_t size)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer.backendName);
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(size), buffer.Data() + offset);
}

// Called wherever framebuffer bindings, the scissor or the write masks change outside a draw, so
// that the next draw binds its framebuffer and sends every render state again.
void GlBackend::ForgetDrawState()
{
    drawFramebufferBound = false;
    renderStatesKnown = false;
}

// Drawing to the window binds framebuffer 0 and turns its clip space over; the window has nothing
// to attach. Otherwise the ids of the wanted targets and depth-stencil are compared with those
// last attached, and only a change attaches them again and checks completeness. The result of that
// check is kept for later draws with the same set.
bool GlBackend::BindTargets(const DeviceState& state)
{
    const bool toWindow = state.renderTargets[0] && InWindow(*state.renderTargets[0]);
    if (!drawFramebufferBound || toWindow != windowBound)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, toWindow ? 0 : drawFramebuffer);
        // The window's rows run the other way: its clip space is turned over with them, which
        // keeps the vertex stages, the winding and the rasteriser's tie rules as they are for
        // framebuffer objects.
        if (clipControl)
            glClipControl(toWindow ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        drawFramebufferBound = true;
        windowBound = toWindow;
    }
    if (toWindow)
        return true;
    // The slots before the last hold the render target ids and the last holds the depth-stencil's;
    // 0 means an empty slot.
    uint32_t wanted[5];
    for (uint32_t i = 0; i < maxRenderTargets; ++i)
        wanted[i] = state.renderTargets[i] ? state.renderTargets[i]->Id() : 0;
    wanted[4] = state.depthStencil ? state.depthStencil->Id() : 0;
    if (!std::equal(std::begin(wanted), std::end(wanted), std::begin(boundTargets)))
    {
        GLenum buffers[maxRenderTargets];
        for (uint32_t i = 0; i < maxRenderTargets; ++i)
        {
            Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, state.renderTargets[i]);
            buffers[i] = state.renderTargets[i] ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        }
        // A packed D24S8 surface goes on the depth-stencil attachment, and anything else on depth
        // alone. Each call also clears the attachment the surface does not use, so a surface left
        // from an earlier set cannot linger.
        const Surface* depth = state.depthStencil;
        const bool packed = depth && depth->GetDesc().format == D3DFMT_D24S8;
        Attach(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, packed ? depth : nullptr);
        if (!packed)
            Attach(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, depth);
        // A window-layout target without a depth surface gets the shared spare depth-stencil (see
        // AttachSpareDepth).
        if (!depth && state.renderTargets[0] && InWindowLayout(*state.renderTargets[0]))
            AttachSpareDepth(*state.renderTargets[0]);
        glDrawBuffers(maxRenderTargets, buffers);
        std::copy(std::begin(wanted), std::end(wanted), std::begin(boundTargets));
        targetsComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (!targetsComplete)
    {
        problem = "the bound render targets and depth-stencil surface do not fit together";
        return false;
    }
    return true;
}

// A depth clear that covers the whole surface counts as an overwrite, so SettleTargets need not
// copy the old depth into the window first.
void GlBackend::Clear(const DeviceState& state, uint32_t flags, D3DCOLOR color, float z, uint32_t stencil)
{
    const Rect rect = ClearRect(state);
    const Surface* depth = state.depthStencil;
    const bool depthTouched = depth && (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL));
    SettleTargets(state, depthTouched, depthTouched && Overwrites(*depth, flags, rect));
    if (!BindTargets(state))
        return;
    // glClear honours the scissor and the write masks, so both are set for the clear, and the next
    // draw must send its own again. With a window 600 high, a rectangle from top 100 to bottom 150
    // becomes scissor row 450, height 50.
    renderStatesKnown = false; // the scissor and the write masks change
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect.left, FirstRow(rect.top, rect.bottom - rect.top), rect.right - rect.left,
              rect.bottom - rect.top);
    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET)
    {
        float rgba[4];
        ColorOf(color, rgba);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER)
    {
        glDepthMask(GL_TRUE);
        glClearDepth(z);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    // The stencil is cleared only in a D24S8 surface, the one depth format here that has stencil
    // bits.
    if ((flags & D3DCLEAR_STENCIL) && state.depthStencil->GetDesc().format == D3DFMT_D24S8)
    {
        glStencilMask(0xFF);
        glClearStencil(GLint(stencil));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
}

// The whole set is compared as one snapshot, and any difference sends every state again. The
// window flag is part of it because the viewport and scissor rows depend on which way the target's
// rows run.
void GlBackend::ApplyRenderStates(const DeviceState& state)
{
    AppliedRenderStates wanted;
    std::copy(std::begin(state.renderStates), std::end(state.renderStates), wanted.renderStates);
    wanted.viewport = state.viewport;
    wanted.scissor = state.scissor;
    wanted.depthStencil = state.depthStencil != nullptr;
    wanted.window = windowBound;
    if (renderStatesKnown && wanted == appliedRenderStates)
        return;
    appliedRenderStates = wanted;
    renderStatesKnown = true;
    const uint32_t* rs = state.renderStates;
    const Viewport& v = state.viewport;
    // With the window bound, height 600 and a viewport at y 0 and 600 high, the first row is 0; a
    // viewport at y 100 and 200 high starts at row 300.
    glViewport(GLint(v.x), FirstRow(int32_t(v.y), int32_t(v.height)), GLsizei(v.width), GLsizei(v.height));
    // The vertex epilogue maps Direct3D's depth range 0..w to GL's -w..w (2z - w), so the
    // viewport's minZ and maxZ can go to glDepthRange as they are.
    glDepthRange(v.minZ, v.maxZ);
    // The depth test is on only with a depth-stencil surface bound, whatever ZENABLE says.
    const bool depth = state.depthStencil && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    glDepthFunc(Comparison(rs[D3DRS_ZFUNC]));
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    rs[D3DRS_ALPHABLENDENABLE] ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    glBlendFunc(BlendFactor(rs[D3DRS_SRCBLEND]), BlendFactor(rs[D3DRS_DESTBLEND]));
    glBlendEquation(BlendEquation(rs[D3DRS_BLENDOP]));
    // Rows are stored top first, which turns Direct3D's clockwise front faces into GL's
    // counter-clockwise ones.
    glFrontFace(GL_CCW);
    // D3DCULL_CW culls clockwise faces, which are GL's front faces after the flip, hence GL_FRONT;
    // CCW culls the back.
    switch (rs[D3DRS_CULLMODE])
    {
    case D3DCULL_CW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case D3DCULL_CCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    default:
        glDisable(GL_CULL_FACE);
        break;
    }
    // Fill mode 1 draws points, wireframe draws lines, and any other value fills.
    glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                     : rs[D3DRS_FILLMODE] == 1               ? GL_POINT
                                                                             : GL_FILL);
    // The stencil test is on only with a depth-stencil surface bound.
    const bool stencil = rs[D3DRS_STENCILENABLE] && state.depthStencil;
    stencil ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    glStencilFunc(Comparison(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
    glStencilOp(StencilOperation(rs[D3DRS_STENCILFAIL]), StencilOperation(rs[D3DRS_STENCILZFAIL]),
                StencilOperation(rs[D3DRS_STENCILPASS]));
    glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    // Each render target has its own write mask.
    const uint32_t masks[maxRenderTargets] = {rs[D3DRS_COLORWRITEENABLE], rs[D3DRS_COLORWRITEENABLE1],
                                              rs[D3DRS_COLORWRITEENABLE2], rs[D3DRS_COLORWRITEENABLE3]};
    // Bits 0 to 3 of a mask enable red, green, blue and alpha, so 0x7 writes colour but not alpha.
    for (GLuint i = 0; i < maxRenderTargets; ++i)
        glColorMaski(i, masks[i] & 1, (masks[i] >> 1) & 1, (masks[i] >> 2) & 1, (masks[i] >> 3) & 1);
    if (rs[D3DRS_SCISSORTESTENABLE])
    {
        const Rect& s = state.scissor;
        glEnable(GL_SCISSOR_TEST);
        // An inverted scissor rectangle clamps to zero width or height, so it draws nothing rather
        // than passing a negative size.
        const int32_t height = std::max(0, s.bottom - s.top);
        glScissor(s.left, FirstRow(s.top, height), std::max(0, s.right - s.left), height);
    }
    else
    {
        glDisable(GL_SCISSOR_TEST);
    }
    // Multisample rasterisation follows the render state.
    rs[D3DRS_MULTISAMPLEANTIALIAS] ? glEnable(GL_MULTISAMPLE) : glDisable(GL_MULTISAMPLE);
}

// Sampler parameters are sent only when the stage's states differ from those last sent. Each unit
// binds all three targets: a stage that turns from a cube to a flat texture would otherwise keep
// its old cube bound. A stage with no texture, or with a cube or volume texture, gets the white
// texture on its flat target.
void GlBackend::ApplySamplers(const DeviceState& state)
{
    for (uint32_t stage = 0; stage < maxSamplers; ++stage)
    {
        const uint32_t* ss = state.samplerStates[stage];
        AppliedStage& applied = appliedStages[stage];
        if (!applied.samplerKnown || !std::equal(ss, ss + D3DSAMP_COUNT, applied.samplerStates))
        {
            ApplySampler(samplers[stage], ss);
            std::copy(ss, ss + D3DSAMP_COUNT, applied.samplerStates);
            applied.samplerKnown = true;
        }
        const BaseTexture* texture = state.textures[stage];
        const GLenum target = texture ? TargetOf(*texture) : GL_TEXTURE_2D;
        const GLuint flat = target == GL_TEXTURE_2D && texture ? texture->backendName : whiteTexture;
        const GLuint cube = target == GL_TEXTURE_CUBE_MAP ? texture->backendName : 0;
        const GLuint volume = target == GL_TEXTURE_3D ? texture->backendName : 0;
        // texturesKnown is false after any glBindTexture outside this function, and then every
        // unit is bound again.
        if (!texturesKnown || applied.flat != flat || applied.cube != cube || applied.volume != volume)
        {
            glActiveTexture(GL_TEXTURE0 + stage);
            glBindTexture(GL_TEXTURE_2D, flat);
            glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
            glBindTexture(GL_TEXTURE_3D, volume);
            applied.flat = flat;
            applied.cube = cube;
            applied.volume = volume;
        }
    }
    // Unit 0 is left active, so the glBindTexture calls in Upload and CreateStorage change unit 0
    // alone, which their clearing of texturesKnown covers.
    glActiveTexture(GL_TEXTURE0);
    texturesKnown = true;
}

// Magnification is nearest only for point, and linear otherwise. The border colour comes from a
// D3DCOLOR. Anisotropy is set only where the context offers it, and applies only when the min or
// mag filter asks for it; a maximum of 0 counts as 1.
void GlBackend::ApplySampler(GLuint sampler, const uint32_t* ss)
{
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                        ss[D3DSAMP_MAGFILTER] == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                        GLint(Minification(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MIPFILTER])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(Address(ss[D3DSAMP_ADDRESSU])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(Address(ss[D3DSAMP_ADDRESSV])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(Address(ss[D3DSAMP_ADDRESSW])));
    float border[4];
    ColorOf(ss[D3DSAMP_BORDERCOLOR], border);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    if (anisotropic)
    {
        const bool on =
            ss[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || ss[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            on ? float(std::max(1u, ss[D3DSAMP_MAXANISOTROPY])) : 1.0f);
    }
}

// Returns false when the shaders do not link, and the draw is then skipped.
bool GlBackend::ApplyProgram(const DeviceState& state, bool instanced)
{
    Program* linked = ProgramFor(state, instanced);
    if (!linked)
        return false;
    if (linked->name != currentProgram)
    {
        glUseProgram(linked->name);
        currentProgram = linked->name;
    }
    // A program has a we_ClipPlanes location only when its vertex code writes clip distances. All
    // six distances are turned on for such programs, and the epilogue sets the planes the render
    // state leaves off to 1.0, so they keep everything. The enables change only when the next
    // program differs in this.
    if (clipDistances != (linked->clipPlanes >= 0))
    {
        clipDistances = linked->clipPlanes >= 0;
        for (GLenum plane = 0; plane < clipPlanes; ++plane)
            clipDistances ? glEnable(GL_CLIP_DISTANCE0 + plane) : glDisable(GL_CLIP_DISTANCE0 + plane);
    }
    UploadFixed(state, *linked);
    UploadConstants(state, *linked);
    return true;
}

void GlBackend::UploadFixed(const DeviceState& state, Program& program)
{
    const uint32_t* rs = state.renderStates;
    FixedValues wanted;
    if (program.worldView >= 0)
    {
        // Only the built-in program has u_worldView. The product goes up untransposed, so GLSL
        // sees the transpose, and u_worldView * v then gives the row-vector result v * world *
        // view.
        wanted.worldView = Multiply(state.world, state.view);
        wanted.projection = state.projection;
    }
    // A pretransformed position is already in pixels, and the built-in vertex code turns it into
    // clip space with the viewport.
    wanted.pretransformed = FindElement(state.layout, D3DDECLUSAGE_POSITIONT, 0) != nullptr;
    const Viewport& v = state.viewport;
    // The epilogue also uses the viewport size to move positions by half a pixel: with width 800,
    // x gains w / 800, which is half of the 2 / 800 that one pixel spans in clip space.
    wanted.viewport = {float(v.x), float(v.y), float(v.width), float(v.height)};
    // Scale and offset that turn gl_FragCoord.y into the row from the top. Under the window's
    // bottom-first rows with height 600, y = 599.5 becomes 0.5; framebuffer objects are already
    // top first and keep y as it is.
    wanted.fragRows =
        windowBound ? std::array<float, 2>{-1.0f, float(windowHeight)} : std::array<float, 2>{1.0f, 0.0f};
    wanted.hasColor = FindElement(state.layout, D3DDECLUSAGE_COLOR, 0) != nullptr;
    // The built-in program samples only a flat texture at unit 0 and needs the first texture
    // coordinate; without both, the stage draws the vertex colour alone.
    const bool textured = state.textures[0] && !state.textures[0]->IsCube() &&
                          FindElement(state.layout, D3DDECLUSAGE_TEXCOORD, 0);
    wanted.colorOp = textured ? StageOperation(state.stageStates[0][D3DTSS_COLOROP]) : 0;
    wanted.alphaOp = textured ? StageOperation(state.stageStates[0][D3DTSS_ALPHAOP]) : 0;
    // A disabled alpha test is sent as ALWAYS, which the epilogue passes; only the low byte of the
    // reference counts, on the same 0..255 scale as the rounded alpha.
    wanted.alphaFunc = rs[D3DRS_ALPHATESTENABLE] ? GLint(rs[D3DRS_ALPHAFUNC]) : GLint(D3DCMP_ALWAYS);
    wanted.alphaRef = float(rs[D3DRS_ALPHAREF] & 0xFF);
    wanted.fog = rs[D3DRS_FOGENABLE] && rs[D3DRS_FOGTABLEMODE] == D3DFOG_LINEAR;
    // Only the six planes the epilogue handles are kept: an enable of 0x43 sends 0x03.
    wanted.clipPlanes = GLint(rs[D3DRS_CLIPPLANEENABLE] & ((1u << clipPlanes) - 1));
    ColorOf(rs[D3DRS_FOGCOLOR], wanted.fogColor.data());
    wanted.fogRange = {FloatOf(rs[D3DRS_FOGSTART]), FloatOf(rs[D3DRS_FOGEND])};
    // Only the values that differ from what the program holds are handed over.
    const bool known = program.fixedKnown;
    FixedValues& held = program.fixed;
    // Until the program's first upload nothing is known, so every value is sent once.
    const auto changed = [known](const auto& now, const auto& before) { return !known || !(now == before); };
    if (changed(wanted.worldView, held.worldView))
        glUniformMatrix4fv(program.worldView, 1, GL_FALSE, &wanted.worldView.m[0][0]);
    if (changed(wanted.projection, held.projection))
        glUniformMatrix4fv(program.projection, 1, GL_FALSE, &wanted.projection.m[0][0]);
    const std::pair<GLint, GLint FixedValues::*> integers[] = {
        {program.pretransformed, &FixedValues::pretransformed},
        {program.hasColor, &FixedValues::hasColor},
        {program.colorOp, &FixedValues::colorOp},
        {program.alphaOp, &FixedValues::alphaOp},
        {program.alphaFunc, &FixedValues::alphaFunc},
        {program.fog, &FixedValues::fog},
        {program.clipPlanes, &FixedValues::clipPlanes}};
    for (const auto& [location, member] : integers)
        if (changed(wanted.*member, held.*member))
            glUniform1i(location, wanted.*member);
    if (changed(wanted.alphaRef, held.alphaRef))
        glUniform1f(program.alphaRef, wanted.alphaRef);
    if (changed(wanted.viewport, held.viewport))
        glUniform4fv(program.viewport, 1, wanted.viewport.data());
    if (changed(wanted.fogColor, held.fogColor))
        glUniform4fv(program.fogColor, 1, wanted.fogColor.data());
    if (changed(wanted.fragRows, held.fragRows))
        glUniform2fv(program.fragRows, 1, wanted.fragRows.data());
    if (changed(wanted.fogRange, held.fogRange))
        glUniform2fv(program.fogRange, 1, wanted.fogRange.data());
    // The held values belong to the program, so switching programs keeps each cache valid for the
    // program it describes.
    held = wanted;
    program.fixedKnown = true;
}

// Each uniform remembers the stamp of the constant it last sent, so a constant that changed while
// another program was in use is still sent when this one comes back. Uniforms whose constant index
// lies past the current list are skipped.
void GlBackend::UploadConstants(const DeviceState& state, Program& program)
{
    for (Uniform& uniform : program.uniforms)
    {
        if (uniform.constant >= state.constants.size())
            continue;
        const ShaderConstant& constant = state.constants[uniform.constant];
        if (constant.stamp != uniform.stamp)
        {
            UploadUniform(uniform.location, uniform.type, uniform.size, constant.values);
            uniform.stamp = constant.stamp;
        }
    }
}

// Vertices given by pointer are copied into the user buffer on every draw and start at offset 0.
// The attribute pointers name the buffer object, so refilling it keeps them valid; only a change
// of buffer, offset, stride or layout specifies the attributes again.
void GlBackend::BindVertices(const DeviceState& state, const DrawCall& call)
{
    uintptr_t base = 0;
    GLsizei stride = GLsizei(state.streamStride);
    GLuint buffer = 0;
    if (call.userVertices)
    {
        stride = GLsizei(call.userStride);
        buffer = userBuffer;
        glBindBuffer(GL_ARRAY_BUFFER, userBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(call.userVertexCount) * call.userStride),
                     call.userVertices, GL_STREAM_DRAW);
    }
    else
    {
        buffer = state.stream->backendName;
        base = state.streamOffset;
    }
    if (!verticesKnown || buffer != attributeBuffer || base != attributeBase || stride != attributeStride ||
        state.layout != attributeLayout)
        SpecifyAttributes(state.layout, buffer, base, stride);
    GLuint indexBuffer = boundIndexBuffer;
    // User indices are copied for each draw, in 16 or 32 bits as the call says. An index buffer is
    // bound only when it differs from the one last bound; DestroyStorage resets that record when a
    // buffer goes away.
    if (call.userIndices)
    {
        indexBuffer = userIndexBuffer;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, userIndexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     GLsizeiptr(size_t(call.indexCount) * (call.userIndices32 ? 4 : 2)), call.userIndices,
                     GL_STREAM_DRAW);
    }
    else if (call.indexCount && state.indices->backendName != boundIndexBuffer)
    {
        indexBuffer = state.indices->backendName;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    }
    boundIndexBuffer = indexBuffer;
}

// Each instance carries the given number of vec4s in a single stream buffer, read at locations
// from firstInstanceLocation on with a divisor of 1. With 3 vectors the stride is 48 bytes and
// vector 2 sits at offset 32. Locations used by the previous instanced draw but not this one are
// turned off, with their divisor back at 0. Nothing is done when neither this draw nor the one
// before was instanced.
void GlBackend::BindInstances(const DeviceState& state, bool instanced)
{
    const GLuint vectors = instanced ? state.instanceVectors : 0;
    if (vectors == 0 && instanceVectors == 0)
        return;
    glBindVertexArray(vertexArray);
    const GLsizei stride = GLsizei(vectors * 4 * sizeof(float));
    if (vectors > 0)
    {
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(stride) * GLsizeiptr(state.instanceCount), state.instances,
                     GL_STREAM_DRAW);
    }
    for (GLuint vector = 0; vector < std::max(vectors, instanceVectors); ++vector)
    {
        const GLuint location = firstInstanceLocation + vector;
        if (vector < vectors)
        {
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(uintptr_t(vector) * 4 * sizeof(float)));
        }
        else
        {
            glDisableVertexAttribArray(location);
        }
        glVertexAttribDivisor(location, vector < vectors ? 1 : 0);
    }
    instanceVectors = vectors;
    // The locations may have been the vertices' (the binormal), or must be theirs again.
    verticesKnown = false;
    // Their enabled bits are dropped, so that SpecifyAttributes turns the vertex attribute there
    // on again instead of taking it as already on.
    enabledAttributes &= ~(((1u << Device::maxInstanceVectors) - 1) << firstInstanceLocation);
}

// Every element except a D3DCOLOR is read as floats, one per four bytes of its type: a 12-byte
// FLOAT3 gives 3 components.
void GlBackend::SpecifyAttributes(const std::vector<VertexElement>& layout, GLuint buffer, uintptr_t base,
                                  GLsizei stride)
{
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    uint32_t enabled = 0;
    for (const VertexElement& element : layout)
    {
        const GLint location = AttributeLocation(element);
        if (location < 0)
            continue;
        const void* pointer = reinterpret_cast<const void*>(base + element.offset);
        enabled |= 1u << location;
        glEnableVertexAttribArray(GLuint(location));
        // A size of GL_BGRA reads the colour bytes in B, G, R, A order into red, green, blue,
        // alpha, and the normalised flag turns 0..255 into 0..1, so a D3DCOLOR arrives as the same
        // colour.
        if (element.type == D3DDECLTYPE_D3DCOLOR)
        {
            glVertexAttribPointer(GLuint(location), GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, pointer);
        }
        else
        {
            glVertexAttribPointer(GLuint(location), GLint(DeclTypeSize(element.type) / 4), GL_FLOAT, GL_FALSE,
                                  stride, pointer);
        }
    }
    // Locations enabled before but not used by this layout are turned off, so a shader cannot read
    // a stale array from the last layout.
    for (GLuint location = 0; location < attributeLocations; ++location)
        if ((enabledAttributes & ~enabled) & (1u << location))
            glDisableVertexAttribArray(location);
    enabledAttributes = enabled;
    attributeBuffer = buffer;
    attributeBase = base;
    attributeStride = stride;
    attributeLayout = layout;
    verticesKnown = true;
}

// The depth-stencil is touched when the depth test or stencil is enabled, and a draw never
// overwrites it whole. The targets are settled before binding, since settling may move the back
// buffer out of the window.
void GlBackend::Draw(const DeviceState& state, const DrawCall& call)
{
    const uint32_t* rs = state.renderStates;
    SettleTargets(state, state.depthStencil && (rs[D3DRS_ZENABLE] != D3DZB_FALSE || rs[D3DRS_STENCILENABLE]),
                  false);
    if (!BindTargets(state))
        return;
    ApplyRenderStates(state);
    ApplySamplers(state);
    if (!ApplyProgram(state, call.instanced))
        return; // shaders that do not link draw nothing
    BindVertices(state, call);
    BindInstances(state, call.instanced);
    const GLenum mode = Primitive(call.type);
    // A buffer's start index is a byte offset into the bound index buffer: start 30 with 16-bit
    // indices reads from byte 60. User indices were uploaded from their first index, so they start
    // at 0.
    if (call.indexCount)
    {
        const bool wide =
            call.userIndices ? call.userIndices32 : state.indices->GetFormat() == D3DFMT_INDEX32;
        const uintptr_t first = call.userIndices ? 0 : uintptr_t(call.startIndex) * (wide ? 4 : 2);
        const GLenum indexType = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        const auto* indices = reinterpret_cast<const void*>(first);
        if (call.instanced)
        {
            glDrawElementsInstancedBaseVertex(mode, GLsizei(call.indexCount), indexType, indices,
                                              GLsizei(state.instanceCount), call.baseVertex);
        }
        else
        {
            glDrawElementsBaseVertex(mode, GLsizei(call.indexCount), indexType, indices, call.baseVertex);
        }
    }
    else
    {
        // Draws without indices start at startVertex and take no base vertex.
        glDrawArrays(mode, GLint(call.startVertex), GLsizei(call.vertexCount));
    }
}

// A window resized under a back buffer it held moves the picture into a texture before it is
// shown.
HRESULT GlBackend::Present(Surface& backBuffer)
{
    const SurfaceDesc desc = backBuffer.GetDesc();
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    const bool sameSize = uint32_t(width) == desc.width && uint32_t(height) == desc.height;
    if (InWindow(backBuffer) && !sameSize)
        MoveToTexture(backBuffer); // the window changed size under it
    if (InWindow(backBuffer))
    {
        Swap();
        return D3D_OK;
    }
    // A back buffer of the window's size goes to the window in one blit, turned the right way up
    // on the way: a multisampled one is resolved by that blit, which saves a full-screen pass over
    // resolving it first. A driver that refuses a mirrored resolve gets the resolved copy.
    const bool multisampled = Samples(desc.multiSampleType) > 0;
    bool shown = false;
    if (sameSize && (mirroredResolve || !multisampled))
    {
        shown = BlitBackBuffer(backBuffer, width, height);
        mirroredResolve = shown || !multisampled;
    }
    if (!shown)
    {
        ReadableFramebuffer(backBuffer);
        BlitToWindow(width, height, desc, sameSize ? GL_NEAREST : GL_LINEAR);
    }
    Swap();
    // After presenting, every attachment is redone at the next BindTargets.
    std::fill(std::begin(boundTargets), std::end(boundTargets), 0u);
    return D3D_OK;
}

// A fence marks the end of this frame's commands, and the flush submits it. The wait is on the
// fence of the frame before, for up to five seconds, so the processor runs at most about one frame
// ahead of the GPU.
void GlBackend::Swap()
{
    const GLsync drawn = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    if (frameBefore)
    {
        constexpr GLuint64 patience = 5'000'000'000; // nanoseconds
        glClientWaitSync(frameBefore, 0, patience);
        glDeleteSync(frameBefore);
    }
    frameBefore = drawn;
    SDL_GL_SwapWindow(window);
}

} // namespace d3d9
