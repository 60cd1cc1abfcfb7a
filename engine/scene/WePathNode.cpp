/*
 * Path node actors: their record, their editor display and their named links, together with the
 * scene routines that chain these nodes into one closed path. BuildPathGraph clears the walk
 * flags, picks the lowest-numbered plain node as root, and calls WalkPath. WalkPath keeps picking
 * the next unvisited node, by number or by proximity. It links plain nodes into a chain, passes
 * forks to WalkFork, which walks two branches up to a join, and passes jump starts to WalkJump,
 * which links them to a jump end. The walks add up distances along the path, and
 * AssignPathPositions turns these into positions from 0 to 1 of the loop's total length. The
 * links, flags and distances live in the nodes themselves and are rewritten on each build.
 */
#include "WePathNode.h"

#include "WeDebugRenderer.h"
#include "WeEngine.h"
#include "WeFileStream.h"
#include "WeRecordReader.h"
#include "WeScene.h"

#include <algorithm>
#include <string>

// Holds the highest node number loaded so far, so that copies are numbered above every loaded
// node.
int32_t WePathNode::nodeCounter = 0;

namespace
{

// The editor's line colours, by visit order.
constexpr uint32_t walkColours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                     0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};

void ReadColour(WeRecordReader& reader, WeColor& colour)
{
    reader.ReadFloats(&colour.r, 4);
}

bool WriteColour(WeFileStream& stream, const WeColor& colour)
{
    return stream.WriteVector4(&colour.r);
}

bool WriteFloats(WeFileStream& stream, const float* values, int32_t first, int32_t last)
{
    // The range runs from first to last, both included.
    bool written = true;
    for (int32_t k = first; k <= last; ++k)
        written = written && stream.WriteFloat(values[k]);
    return written;
}

// The text up to the first blank, leading blanks left out.
std::string FirstWord(const std::string& text)
{
    // Only spaces count as blanks.
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return {};
    // When no space follows, find returns npos and substr clips the length at the end. For
    // example, "  Node7 copy" gives "Node7".
    return text.substr(start, text.find(' ', start) - start);
}

void ResolveList(WeScene& scene, const WeString& names, WeList<WeActor*>& links)
{
    // The items are separated by ';'. Each item's first word is looked up as a name prefix, and an
    // actor is linked only when its own first word matches exactly, so "Gate1" does not link
    // "Gate10". An item holding only spaces is skipped.
    links.Clear();
    const std::string all = names.GetData();
    WeList<WeActor*> found;
    for (size_t start = 0; start < all.size();)
    {
        const size_t end = std::min(all.find(';', start), all.size());
        if (end == start)
            break; // an empty item ends the list
        const std::string key = FirstWord(all.substr(start, end - start));
        start = end + 1;
        if (key.empty())
            continue;
        scene.FindActorsByPrefix(key.c_str(), found);
        for (WeActor* actor : found)
            if (FirstWord(actor->name.GetData()) == key)
                links.PushBack(actor);
    }
}

} // namespace

WePathNode::WePathNode()
{
    type = WeActorTypePathNode;
    modelName = "Config.Assets.PathNode";
    const std::pair<int32_t, float> defaults[] = {{4, 500.0f}, {5, 2000.0f}, {7, 1.0f},   {8, 10.0f},
                                                  {9, 900.0f}, {10, 4.0f},   {17, 60.0f}, {25, 0.1f}};
    for (const auto& [index, value] : defaults)
        values[index] = value;
}

WeString WePathNode::GetDisplayName() const
{
    // A node that the last graph build did not place is shown as INVALID.
    WeString shown = placed ? name : "INVALID " + name;
    for (const WeString* links : {&LinkNamesA, &LinkNamesB})
        if (!links->IsEmpty())
            shown += "   [" + *links + "]";
    return shown;
}

bool WePathNode::SaveNode(WeFileStream& stream) const
{
    // The write order interleaves flags, value ranges and colours exactly as LoadNode and
    // ReadLaterFields read them when every version test passes. values 0, 3 and 33, flags[0] and
    // texts[0] are not part of the record.
    bool written =
        stream.WriteInt(recordVersion) && stream.WriteInt(Number) && WriteFloats(stream, values, 1, 2) &&
        stream.WriteBool(flags[1]) && stream.WriteInt(Kind) && stream.WriteInt(BranchA) &&
        stream.WriteInt(BranchB) && stream.WriteBool(flags[2]) && stream.WriteBool(flags[3]) &&
        stream.WriteBool(flags[4]) && stream.WriteInt(value3) && stream.WriteBool(flags[5]) &&
        WriteColour(stream, colourA) && stream.WriteBool(flags[6]) && WriteFloats(stream, values, 4, 7) &&
        WriteColour(stream, colourB) && stream.WriteBool(flags[7]) && WriteFloats(stream, values, 8, 10) &&
        stream.WriteBool(flags[8]) && stream.WriteBool(flags[9]) && WriteFloats(stream, values, 11, 15) &&
        stream.WriteBool(flags[10]) && WriteFloats(stream, values, 16, 16) && stream.WriteBool(flags[11]) &&
        WriteFloats(stream, values, 17, 18) && stream.WriteBool(flags[12]) &&
        WriteFloats(stream, values, 19, 20) && stream.WriteBool(flags[13]) &&
        WriteFloats(stream, values, 21, 23) && stream.WriteBool(flags[14]) &&
        WriteFloats(stream, values, 24, 25) && stream.WriteBool(flags[15]) && stream.WriteBool(flags[16]) &&
        WriteFloats(stream, values, 26, 31);
    for (const WeString* text : {&LinkNamesA, &LinkNamesB, &texts[1], &texts[2]})
        written = written && stream.WriteString(*text);
    return written && stream.WriteBool(flags[17]) && stream.WriteString(texts[3]) &&
           stream.WriteBool(flags[18]) && WriteFloats(stream, values, 32, 32) && stream.WriteInt(value33) &&
           stream.WriteBool(flags[19]) && WriteFloats(stream, values, 34, 34);
}

bool WePathNode::Save(WeFileStream& stream)
{
    return WeActor::Save(stream) && SaveNode(stream);
}

void WePathNode::ReadValues(WeRecordReader& reader, int32_t first, int32_t last)
{
    reader.ReadFloats(&values[first], last - first + 1);
}

bool WePathNode::LoadNode(WeRecordReader& reader)
{
    int32_t v = reader.ReadInt();
    if (v < 0)
        reader.StepBack(4); // no version word: the record starts with the number
    v = std::max(v, 0);
    Number = reader.ReadInt();
    // Keeps the highest number seen, so that CopyFrom numbers new nodes above every loaded one.
    nodeCounter = std::max(nodeCounter, Number);
    if (v < 13)
        reader.Skip((v >= 2 ? 16 : 0) + (v >= 9 ? 4 : 0));
    if (v >= 3)
        values[1] = reader.ReadFloat();
    if (v >= 4)
    {
        if (v < 14)
            reader.Skip(4);
        values[2] = reader.ReadFloat();
    }
    if (v >= 11)
        flags[1] = reader.ReadBool();
    else if (v >= 5)
        flags[1] = reader.ReadInt() == 2;
    if (v >= 6)
        Kind = reader.ReadInt();
    if (v >= 7)
    {
        BranchA = reader.ReadInt();
        BranchB = reader.ReadInt();
        if (v < 14)
            reader.Skip(4);
    }
    // Each pair gives the first version that holds the flag, then the flag's index.
    for (const auto& [from, flag] : {std::pair{8, 2}, std::pair{10, 3}, std::pair{12, 4}})
        if (v >= from)
            flags[flag] = reader.ReadBool();
    if (v >= 15)
        value3 = reader.ReadInt();
    ReadLaterFields(reader, v);
    // Reports whether every read stayed within the record.
    return reader.Ok();
}

void WePathNode::ReadLaterFields(WeRecordReader& reader, int32_t v)
{
    // Each block is gated on the version that added it. Fields missing from an older record keep
    // their current values, which are the constructor's defaults for a new node. For example,
    // version 17 reads flags 9, 10, 12 and 14 and values 11 to 16, 19, 20 and 24, with values[15]
    // copied from values[11].
    if (v >= 16)
    {
        flags[5] = reader.ReadBool();
        ReadColour(reader, colourA);
        flags[6] = reader.ReadBool();
        ReadValues(reader, 4, 7);
        ReadColour(reader, colourB);
        flags[7] = reader.ReadBool();
        ReadValues(reader, 8, 10);
    }
    if (v >= 17)
    {
        // The && short-circuits, so before version 24 no word is read and the flag is false.
        flags[8] = v >= 24 && reader.ReadBool();
        flags[9] = reader.ReadBool();
        ReadValues(reader, 11, 14);
        values[15] = v >= 18 ? reader.ReadFloat() : values[11];
        flags[10] = reader.ReadBool();
        values[16] = reader.ReadFloat();
        if (v >= 28)
        {
            flags[11] = reader.ReadBool();
            ReadValues(reader, 17, 18);
        }
        flags[12] = reader.ReadBool();
        ReadValues(reader, 19, 20);
        if (v >= 22)
        {
            flags[13] = reader.ReadBool();
            ReadValues(reader, 21, 23);
        }
        flags[14] = reader.ReadBool();
        values[24] = reader.ReadFloat();
        if (v >= 21)
            values[25] = reader.ReadFloat();
        if (v >= 23)
            flags[15] = reader.ReadBool();
        if (v >= 27)
            flags[16] = reader.ReadBool();
    }
    if (v >= 19)
    {
        ReadValues(reader, 26, 28);
        if (v >= 25)
            values[29] = reader.ReadFloat();
        ReadValues(reader, 30, 31);
        reader.ReadString(LinkNamesA);
        if (v >= 32)
            reader.ReadString(LinkNamesB);
        if (v >= 20)
            reader.ReadString(texts[1]);
    }
    if (v >= 33)
        reader.ReadString(texts[2]);
    if (v >= 26)
    {
        flags[17] = reader.ReadBool();
        reader.ReadString(texts[3]);
        flags[18] = reader.ReadBool();
        values[32] = reader.ReadFloat();
    }
    if (v >= 29)
        value33 = reader.ReadInt();
    if (v >= 30)
        flags[19] = reader.ReadBool();
    if (v >= 31)
        values[34] = reader.ReadFloat();
}

bool WePathNode::Load(WeRecordReader& reader)
{
    return WeActor::Load(reader) && LoadNode(reader);
}

void WePathNode::OnAddedToScene()
{
    physicModel.type = WePhysicModel::none;
    const bool editor = engine.settings.editorMode;
    active = editor;
    // Outside the editor the node is hidden, static and orthonormalised; in the editor it stays
    // active.
    if (!editor)
    {
        visible = false;
        SetStatic(true);
        Orthonormalise(true);
    }
    keptHelperMarks[0] = keptHelperMarks[1] = true;
    shadowVolume = false;
    WeActor::OnAddedToScene();
}

void WePathNode::CopyRecord(const WePathNode& other)
{
    std::copy(std::begin(other.values), std::end(other.values), values);
    std::copy(std::begin(other.flags), std::end(other.flags), flags);
    std::copy(std::begin(other.texts), std::end(other.texts), texts);
    value3 = other.value3;
    value33 = other.value33;
    colourA = other.colourA;
    colourB = other.colourB;
    Kind = other.Kind;
    BranchA = other.BranchA;
    BranchB = other.BranchB;
    LinkNamesA = other.LinkNamesA;
    LinkNamesB = other.LinkNamesB;
}

void WePathNode::CopyFrom(const WeActor& source)
{
    WeActor::CopyFrom(source);
    // Each copy is numbered 10 above the highest number so far, leaving nine numbers free in
    // between. The copied record does not include Number.
    nodeCounter += 10;
    Number = nodeCounter;
    if (const auto* other = dynamic_cast<const WePathNode*>(&source))
        CopyRecord(*other);
}

void WePathNode::Render(WeCamera* camera)
{
    WeActor::Render(camera);
    if (!engine.settings.editorMode)
        return;
    // The double modulo keeps the index between 0 and 5 even for a negative visit order.
    const uint32_t colour = walkColours[((visitOrder % 6) + 6) % 6];
    const WeVector from = GetWorldPosition();
    for (const WePathNode* following : {next, secondNext})
        if (following && following->position > position)
            debugRenderer.AddLine(from, following->GetWorldPosition(), colour, true);
    for (const WeList<WeActor*>* links : {&linksA, &linksB})
        for (const WeActor* linked : *links)
            debugRenderer.AddLine(from, linked->GetWorldPosition(), colour, true);
}

void WePathNode::ResolveLinks()
{
    if (!scene)
        return;
    // The links are resolved again from their names on each call.
    ResolveList(*scene, LinkNamesA, linksA);
    ResolveList(*scene, LinkNamesB, linksB);
}

// The path graph of a scene.

namespace
{

float Distance(const WePathNode& a, const WePathNode& b)
{
    return d3dx::D3DXVec3Length(a.GetWorldPosition() - b.GetWorldPosition());
}

float DistanceSquared(const WePathNode& a, const WePathNode& b)
{
    const WeVector d = a.GetWorldPosition() - b.GetWorldPosition();
    return d3dx::D3DXVec3Dot(d, d);
}

} // namespace

WePathNode* WeScene::FindPathNodeByNumber(int32_t number)
{
    // Returns the first match in the order of pathNodes, so with duplicate numbers only one node
    // is found.
    WePathNode* found = nullptr;
    pathNodes.ForEach(
        [&](const WeString&, WeActor* actor)
        {
            auto* node = static_cast<WePathNode*>(actor);
            if (!found && node->Number == number)
                found = node;
        });
    return found;
}

WePathNode* WeScene::FindNextPathNode(const WePathNode* from, int32_t kind, int32_t limit, bool byProximity)
{
    // By number, the result is the unvisited node of the given kind (any kind when kind is
    // negative) with the lowest Number above from's Number, or above 0 without a from. By
    // proximity with a from, it is the nearest such node by squared distance. By proximity without
    // a from, it is the lowest Number of all.
    const bool nearest = byProximity && from;
    const int32_t after = from ? from->Number : 0;
    WePathNode* best = nullptr;
    float bestDistance = 0.0f;
    pathNodes.ForEach(
        [&](const WeString&, WeActor* actor)
        {
            auto* node = static_cast<WePathNode*>(actor);
            if (node->visited || (kind >= 0 && node->Kind != kind) || (!byProximity && node->Number <= after))
                return;
            const float distance = nearest ? DistanceSquared(*node, *from) : 0.0f;
            if (!best || (nearest ? distance < bestDistance : node->Number < best->Number))
            {
                best = node;
                bestDistance = distance;
            }
        });
    // The limit applies only in number mode, and only when it is 1 or more.
    if (best && !byProximity && limit >= 1 && best->Number > limit)
        return nullptr;
    return best;
}

WePathNode* WeScene::WalkPath(WePathNode* start, int32_t limit, int32_t branch, float& length,
                              bool byProximity, int32_t& counter)
{
    // Follows the path from start until no next node is found, or until a fork or jump cannot be
    // closed. It returns the last node it linked, and the caller links onward from there. In
    // proximity mode each found node is renumbered 10 above the current one, so its number follows
    // the walk order.
    WePathNode* current = start;
    for (WePathNode* next = FindNextPathNode(start, -1, limit, byProximity); next;
         next = FindNextPathNode(current, -1, limit, byProximity))
    {
        next->branch = branch;
        next->visitOrder = counter++;
        if (byProximity)
            next->Number = current->Number + 10;
        switch (next->Kind)
        {
        // pathNodeCount counts only the plain nodes linked here, besides the root.
        case WePathNode::plain:
            next->visited = true;
            current->next = next;
            next->previous = current;
            ++pathNodeCount;
            ++pathLinkCount;
            length += Distance(*current, *next);
            next->distance = length;
            current = next;
            break;
        // On success the walk continues from the join. A fork that cannot be walked ends this walk
        // at current, without linking the fork.
        case WePathNode::fork:
            if (!WalkFork(current, next, limit, length, byProximity, counter))
                return current;
            current = next->partner;
            break;
        case WePathNode::jumpStart:
            if (!WalkJump(current, next, limit, length, byProximity))
                return current;
            current = next->next;
            break;
        // Other kinds reached here, such as a join or a jump end, are marked visited and skipped
        // without a link, and current stays where it was.
        default:
            next->visited = true;
            break;
        }
    }
    return current;
}

bool WeScene::WalkFork(WePathNode* current, WePathNode* forkNode, int32_t limit, float& length,
                       bool byProximity, int32_t& counter)
{
    // The join is the next join after the fork. Each branch is walked up to the join's BranchA or
    // BranchB as its limit, so those numbers bound branch 1 and branch 2.
    WePathNode* joinNode = FindNextPathNode(forkNode, WePathNode::join, limit, byProximity);
    if (!joinNode || forkNode->BranchA > joinNode->BranchA)
        return false;
    WePathNode* a = FindPathNodeByNumber(forkNode->BranchA);
    WePathNode* b = FindPathNodeByNumber(forkNode->BranchB);
    // A branch must start at a node of its own that the walk has not reached: one that names the
    // fork, the root or an earlier node would link the graph back into itself.
    if (!a || !b || a == b || a == forkNode || b == forkNode || a == joinNode || b == joinNode ||
        a->visited || b->visited)
        return false;
    float lengthA = Distance(*forkNode, *a), lengthB = Distance(*forkNode, *b);
    // Each branch's first node lies its own distance from the fork (its walk places only the
    // nodes after it).
    a->distance = lengthA;
    b->distance = lengthB;
    // Both branch walks share the visit counter, and each adds its length onto its own running
    // total.
    WePathNode* endA = WalkPath(a, joinNode->BranchA, 1, lengthA, byProximity, counter);
    WePathNode* endB = WalkPath(b, joinNode->BranchB, 2, lengthB, byProximity, counter);
    lengthA += Distance(*endA, *joinNode);
    lengthB += Distance(*endB, *joinNode);
    for (WePathNode* node : {forkNode, joinNode, a, b, endA, endB})
        node->visited = true;
    current->next = forkNode;
    forkNode->previous = current;
    forkNode->partner = joinNode;
    joinNode->partner = forkNode;
    ++pathLinkCount;
    length += Distance(*current, *forkNode);
    forkNode->distance = length;
    // The shorter branch becomes next, the main line, with A winning a tie; the other becomes
    // secondNext. Only the shorter length is added to the path. Example: A 30 and B 40 give next =
    // a, a ratio of 0.75 and length += 30.
    const bool aShorter = lengthB >= lengthA;
    forkNode->next = aShorter ? a : b;
    forkNode->secondNext = aShorter ? b : a;
    (aShorter ? endA : endB)->next = joinNode;
    joinNode->previous = aShorter ? endA : endB;
    (aShorter ? endB : endA)->next = joinNode;
    joinNode->secondPrevious = aShorter ? endB : endA;
    a->previous = b->previous = forkNode;
    const float shorter = std::min(lengthA, lengthB), longer = std::max(lengthA, lengthB);
    forkNode->branchRatio = longer > 0.0f ? shorter / longer : 1.0f;
    length += shorter;
    joinNode->distance = length;
    ++pathLinkCount;
    return true;
}

bool WeScene::WalkJump(WePathNode* current, WePathNode* jump, int32_t limit, float& length, bool byProximity)
{
    // The landing is searched for after current, not after the jump start.
    WePathNode* landing = FindNextPathNode(current, WePathNode::jumpEnd, limit, byProximity);
    if (!landing)
        return false;
    jump->BranchA = landing->Number;
    jump->visited = landing->visited = true;
    current->next = jump;
    jump->previous = current;
    jump->next = landing;
    landing->previous = jump;
    pathLinkCount += 2;
    jump->partner = landing;
    landing->partner = jump;
    length += Distance(*current, *jump);
    // The jump start and its landing share one distance, so the jump adds no length. The walk
    // carries on from the landing.
    jump->distance = landing->distance = length;
    return true;
}

void WeScene::AssignPathPositions(WePathNode* first, const WePathNode* stop, float offset, float scale)
{
    // Walks next links from first until stop, setting position = (distance*scale +
    // offset)/pathLength. At a fork it places each branch up to the join, with the fork's distance
    // as offset, scaling secondNext by branchRatio so the longer branch fits the shorter one's
    // span. For example, a node 20 along a branch with ratio 0.75 lands 15 past the fork. It then
    // resumes at the join. The placed flag stops any revisit, and a zero pathLength gives position
    // 0.
    WePathNode* node = first;
    do
    {
        // A node placed already, or a link the walk never made, ends the stretch.
        if (!node || node->placed)
            return;
        node->position = pathLength > 0.0f ? (node->distance * scale + offset) / pathLength : 0.0f;
        node->scaledDistance = node->position * pathLength;
        node->placed = true;
        if (node->Kind == WePathNode::fork && node->partner)
        {
            AssignPathPositions(node->next, node->partner, node->distance, 1.0f);
            AssignPathPositions(node->secondNext, node->partner, node->distance, node->branchRatio);
            node = node->partner;
        }
        else
            node = node->next;
    } while (node != stop);
}

void WeScene::BuildPathGraph(bool createIfNone, bool byProximity)
{
    // Only the placed and visited flags are cleared here; the links are set again by the walk.
    pathNodes.ForEach(
        [](const WeString&, WeActor* actor)
        {
            auto* node = static_cast<WePathNode*>(actor);
            node->placed = node->visited = false;
        });
    pathLinkCount = pathNodeCount = 0;
    WePathNode* root = nullptr;
    pathNodes.ForEach(
        [&root](const WeString&, WeActor* actor)
        {
            auto* node = static_cast<WePathNode*>(actor);
            // The root is the plain node with the lowest Number of 1 or more.
            if (node->Kind == WePathNode::plain && node->Number >= 1 &&
                (!root || node->Number < root->Number))
                root = node;
        });
    pathRoot = root;
    if (!root && !createIfNone)
        return;
    if (!root)
    {
        // With no root and createIfNone set, a new node is added that links to itself, with a path
        // length of 1 and position 0.
        root = pathRoot = new WePathNode;
        AddActor(root);
        root->next = root->previous = root;
        root->visited = true;
        root->scaledDistance = 0.0f;
        pathLinkCount = pathNodeCount = 1;
        pathLength = 1.0f;
        AssignPathPositions(root, root, 0.0f, 1.0f);
        return;
    }
    root->visited = true;
    root->scaledDistance = 0.0f;
    root->visitOrder = 0;
    int32_t counter = 1;
    pathLinkCount = pathNodeCount = 1;
    float length = 0.0f;
    // A limit of 0 means no limit on numbers.
    WePathNode* end = WalkPath(root, 0, 0, length, byProximity, counter);
    end->next = root;
    root->previous = end;
    // The total length includes the closing segment from the last node back to the root.
    pathLength = length + Distance(*end, *root);
    AssignPathPositions(root, root, 0.0f, 1.0f);
}
