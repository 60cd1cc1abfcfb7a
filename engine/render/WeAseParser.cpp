/*
 * Reads an ASE text mesh into flat lists of vertices, texture vertices and faces, one line at a
 * time. NextLine splits a line into tokens: it stores up to maxTokens of them, counts all of them
 * and keeps the last one apart. ParseText dispatches the top-level keywords. Block runs a handler
 * on each line up to a closing line, SkipBlock passes over nested blocks by counting depth, and
 * List reads as many entries as an earlier count announced. Fail keeps the first message and sets
 * error, but parsing goes on; the result is !error, and counts such as *MESH_NUMVERTEX must come
 * before their lists.
 */
#include "WeAseParser.h"

#include "WeFileStream.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace
{

// Bytes up to the blank, and every byte from 128 up (negative as a signed byte), separate tokens.
bool Separates(char byte)
{
    // For example, a tab (9) and the byte 0xE9 (-23 as a signed byte) both separate tokens, but
    // '!' (33) does not.
    return static_cast<signed char>(byte) <= 32;
}

std::string_view Unsigned(std::string_view token)
{
    // std::from_chars does not accept a leading '+', so one '+' is stripped: "+1.5" reads as 1.5,
    // while "++1" becomes "+1", fails and reads as 0.
    return !token.empty() && token[0] == '+' ? token.substr(1) : token;
}

} // namespace

bool WeAseParser::Parse(const WeString& newPath)
{
    // The path is stored before opening, so that every later message can name it.
    path = newPath;
    WeFileStream file;
    if (!file.Open(path))
    {
        error = true;
        message = "cannot open " + path;
        return false;
    }
    // A negative size is clamped to zero, which gives an empty buffer.
    std::string bytes(size_t(std::max<int64_t>(file.GetSize(), 0)), '\0');
    // A short read counts as a failure; only the full size is accepted.
    const bool read = file.Read(bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size());
    file.Close();
    if (!read)
    {
        error = true;
        message = "cannot read " + path;
        return false;
    }
    return ParseText(bytes);
}

bool WeAseParser::ParseText(std::string_view newText)
{
    // Every piece of state is reset here, so one parser can be reused for several texts.
    error = false;
    message = "";
    text = newText;
    at = 0;
    materialCount = numVertex = numFaces = numTVertex = numTVFaces = 0;
    vertices.clear();
    textureVertices.clear();
    faces.clear();
    // Parsing stops at the end of the text or at the first blank line at the top level, keeping
    // whatever was read up to that point.
    while (NextLine() && tokenCount > 0)
        if (First() == "*MATERIAL_LIST")
            MaterialList();
        else if (First() == "*GEOMOBJECT")
            Block([this] { First() == "*MESH" ? Mesh() : Opens() ? SkipBlock() : void(); });
        else if (Opens())
            SkipBlock();
    return !error;
}

bool WeAseParser::NextLine()
{
    // The count is cleared first, so a false return leaves no tokens over from the previous line.
    tokenCount = 0;
    if (at >= text.size())
        return false;
    const size_t feed = text.find('\n', at);
    const size_t end = feed == std::string_view::npos ? text.size() : feed;
    std::string_view whole = text.substr(at, end - at);
    // When the last line has no newline, at becomes size + 1, so the next call returns false.
    at = end + 1;
    // Carriage returns are dropped wherever they stand; they also split tokens, so only a
    // return inside a token needs the copy.
    if (whole.find('\r') != std::string_view::npos)
    {
        // line is a member, so the tokens that point into it stay valid after this call, until the
        // next line that needs the copy.
        line.clear();
        for (const char byte : whole)
            if (byte != '\r')
                line.push_back(byte);
        whole = line;
    }
    for (size_t i = 0; i < whole.size();)
    {
        while (i < whole.size() && Separates(whole[i]))
            ++i;
        const size_t start = i;
        while (i < whole.size() && !Separates(whole[i]))
            ++i;
        // This happens only when the separators run to the end of the line.
        if (i == start)
            break;
        // lastToken is the true last token even past maxTokens; later tokens are counted but not
        // stored.
        lastToken = whole.substr(start, i - start);
        if (tokenCount < maxTokens)
            tokens[tokenCount] = lastToken;
        ++tokenCount;
    }
    return true;
}

int32_t WeAseParser::Int(std::string_view token)
{
    token = Unsigned(token);
    int32_t value = 0;
    // If the conversion fails, from_chars leaves value at 0; "12abc" reads as 12.
    std::from_chars(token.data(), token.data() + token.size(), value);
    return value;
}

float WeAseParser::Float(int index) const
{
    const std::string_view token = Unsigned(Token(index));
    float value = 0.0f;
    std::from_chars(token.data(), token.data() + token.size(), value);
    return value;
}

void WeAseParser::Fail(const char* why)
{
    // Only the first failure sets the message; later failures only keep error set.
    if (!error)
        message = WeString(why) + " (" + path + ")";
    error = true;
}

template <typename F> void WeAseParser::Block(F&& handle)
{
    while (NextLine())
    {
        if (Closes())
            return;
        handle();
    }
    // Reached only when the text ends before a closing line.
    Fail("a block is cut off by the end of the file");
}

void WeAseParser::SkipBlock()
{
    // An opening line inside the block raises depth to 2, so two closing lines are needed to leave
    // it.
    for (int depth = 1; depth >= 1;)
    {
        if (!NextLine())
            return Fail("a block is cut off by the end of the file");
        if (Opens())
            ++depth;
        else if (Closes())
            --depth;
    }
}

void WeAseParser::MaterialList()
{
    Block(
        [this]
        {
            if (First() == "*MATERIAL_COUNT")
                materialCount = Int(Last());
            else if (First() == "*MATERIAL" && materialCount <= 0)
            {
                // A *MATERIAL with no positive count before it fails, and its whole block is
                // skipped.
                Fail("a material before any material count");
                SkipBlock();
            }
            else if (First() == "*MATERIAL")
                Block([this] { First() != "*MATERIAL_NAME" && Opens() ? SkipBlock() : void(); });
            else if (Opens())
                SkipBlock();
        });
}

template <typename F>
void WeAseParser::List(std::string_view keyword, int32_t announced, const char* what, F&& entry)
{
    // counted covers every line that is not a comment, and taken only the lines with the keyword.
    // For example, with announced 3 and the lines VERTEX, FOO, VERTEX, counted reaches 3 and taken
    // 2; if a closing line follows, the result is Fail(what).
    int32_t counted = 0, taken = 0;
    while (counted < announced)
    {
        if (!NextLine())
            return Fail("a list is cut off by the end of the file");
        if (First() == "*COMMENT")
            continue;
        ++counted;
        if (First() == keyword)
        {
            entry();
            ++taken;
        }
    }
    // The line right after the counted entries must close the list; a comment line there also
    // fails. An announced count of 0 or less expects the closing line at once.
    if (!NextLine() || !Closes())
        Fail("a list does not end where its count says");
    else if (taken < announced)
        Fail(what);
}

void WeAseParser::Mesh()
{
    Block(
        [this]
        {
            const std::string_view first = First();
            // Every count is read from the last token of its line.
            const auto count = [this] { return Int(Last()); };
            if (first == "*MESH_NUMVERTEX")
                numVertex = count();
            else if (first == "*MESH_NUMFACES")
                numFaces = count();
            else if (first == "*MESH_NUMTVERTEX")
                numTVertex = count();
            else if (first == "*MESH_NUMTVFACES")
                numTVFaces = count();
            else if (first == "*MESH_VERTEX_LIST")
                List(
                    "*MESH_VERTEX", numVertex, "fewer vertices than announced",
                    [this] {
                        // "*MESH_VERTEX 0 x y z": token 1 is not read, so vertices are appended in
                        // file order whatever index they name.
                        vertices.push_back({Float(2), Float(3), Float(4)});
                    });
            else if (first == "*MESH_FACE_LIST" && numVertex <= 0)
            {
                // A face list with no positive vertex count fails and is skipped, so Face is never
                // reached for it.
                Fail("faces without vertices");
                SkipBlock();
            }
            else if (first == "*MESH_FACE_LIST")
                List(
                    "*MESH_FACE", numFaces, "fewer faces than announced", [this] { Face(); });
            else if (first == "*MESH_TVERTLIST")
                List(
                    "*MESH_TVERT", numTVertex, "fewer texture vertices than announced",
                    [this] {
                        // Only the u and v tokens are read; z is always 0.
                        textureVertices.push_back({Float(2), Float(3), 0.0f});
                    });
            else if (first == "*MESH_TFACELIST" && numTVFaces <= 0)
            {
                Fail("texture faces without a count");
                SkipBlock();
            }
            else if (first == "*MESH_TFACELIST")
                List(
                    "*MESH_TFACE", numTVFaces, "fewer texture faces than announced",
                    [this] { TextureFace(); });
            else if (first == "*MESH_NORMALS")
                List(
                    "*MESH_FACENORMAL", numFaces, "fewer face normals than faces", [this] { FaceNormals(); });
            else if (Opens())
                SkipBlock();
        });
}

namespace
{

// An index within the entries read, else 0; false when there is none to take.
bool Clamp(int32_t& index, size_t count)
{
    // Example: index 7 with 5 entries becomes 0. When count is 0 the result is false, and the
    // caller must not use the index.
    if (index < 0 || size_t(index) >= count)
        index = 0;
    return count > 0;
}

} // namespace

void WeAseParser::Face()
{
    // No face is kept without vertices to name: even a failed parse holds no dangling index.
    if (vertices.empty())
        return Fail("a face before its vertices");
    // Faces are appended in file order, so a face's position in faces is the number that texture
    // faces and normals later name.
    WeAseFace& face = faces.emplace_back();
    for (int corner = 0; corner < 3; ++corner)
    {
        // In "*MESH_FACE 0: A: 1 B: 2 C: 3" the indices are tokens 3, 5 and 7. An index outside
        // the vertices read is quietly taken as vertex 0.
        int32_t index = Int(Token(3 + 2 * corner));
        Clamp(index, vertices.size());
        face.vertexIndex[corner] = index;
        face.positions[corner] = vertices[size_t(index)];
    }
}

void WeAseParser::TextureFace()
{
    // Token 1 names the face; a face index out of range becomes face 0, and only the absence of
    // any face fails.
    int32_t face = Int(Token(1));
    if (!Clamp(face, faces.size()))
        return Fail("texture faces before the faces");
    for (int corner = 0; corner < 3; ++corner)
    {
        // Tokens 2 to 4 name the texture vertices. A failure here leaves the corners already
        // written in place.
        int32_t index = Int(Token(2 + corner));
        if (!Clamp(index, textureVertices.size()))
            return Fail("texture faces before the texture vertices");
        const WeVector& uv = textureVertices[size_t(index)];
        float* target = faces[size_t(face)].texCoords[corner];
        target[0] = uv.x;
        target[1] = uv.y;
        target[2] = uv.z;
    }
}

void WeAseParser::FaceNormals()
{
    const int32_t selected = Int(Token(1));
    const bool known = selected >= 0 && size_t(selected) < faces.size();
    // An unknown face still has its three lines read below, so the list stays in step with its
    // count.
    if (!known)
        Fail("a face normal names no face");
    for (int position = 0; position < 3;)
    {
        if (!NextLine())
            return Fail("face normals are cut off by the end of the file");
        // Comment lines do not advance position; only real lines count towards the three.
        if (First() == "*COMMENT")
            continue;
        if (known && First() == "*MESH_VERTEXNORMAL")
        {
            WeAseFace& face = faces[size_t(selected)];
            const int32_t vertex = Int(Token(1));
            // The normal goes to the corner whose vertex index matches token 1. For example, with
            // vertexIndex {4, 9, 2}, a line naming 9 fills corner 1; when nothing matches, the
            // line's order picks the corner.
            int corner = position;
            for (int i = 0; i < 3; ++i)
                if (face.vertexIndex[i] == vertex)
                {
                    corner = i;
                    break;
                }
            face.normals[corner] = {Float(2), Float(3), Float(4)};
        }
        ++position;
    }
}
