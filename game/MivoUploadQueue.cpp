#include "MivoUploadQueue.h"

#include "MivoPlayerFile.h"

#include <cstring>

bool operator==(const MivoPendingUpload& a, const MivoPendingUpload& b)
{
    return a.kind == b.kind && std::memcmp(a.payload.text, b.payload.text, sizeof(a.payload.text)) == 0;
}

bool MivoUploadQueue::IsKnownKind(int32_t kind)
{
    return kind == 0 || kind == 1;
}

bool MivoUploadQueue::IsGameRecord(const MivoPendingUpload& record)
{
    return IsKnownKind(record.kind) && MivoPayloadDecoder(record.payload).ChecksumsHold();
}

void MivoUploadQueue::SetPath(const std::string& filePath)
{
    path = filePath;
    owed.Clear();
    fileOwed = false;
}

bool MivoUploadQueue::ReadRecords(WeList<MivoPendingUpload>& records, bool& fileExists)
{
    records.Clear();
    if (fileOwed)
    {
        // The file is behind: what it should hold is here.
        fileExists = true;
        records = owed;
        return true;
    }
    std::vector<uint8_t> bytes;
    const MivoFileStatus status = MivoReadPlayerFile(path, bytes);
    fileExists = status != MivoFileStatus::Missing;
    if (status == MivoFileStatus::Failed)
    {
        lastError = WeString("Cannot read the upload file ") + path.c_str();
        readProblems.Found("UI: Upload file unreadable");
        return false;
    }
    if (status == MivoFileStatus::Missing)
        return true;
    MivoFileReader reader(bytes);
    const int32_t version = reader.ReadInt();
    const bool ours = reader.Ok() && version == kFileVersion;
    int32_t lost = 0;
    while (reader.Ok() && reader.Remaining() >= kRecordSize)
    {
        MivoPendingUpload record;
        record.kind = reader.ReadInt();
        reader.ReadBytes(record.payload.text, MivoScorePayload::kLength);
        record.payload.text[MivoScorePayload::kLength] = '\0';
        // A record of a kind the game does not make has no address to go to; another version's
        // records, laid out as this version's, are sent only when they prove to be scores the
        // game made.
        if (ours ? IsKnownKind(record.kind) : IsGameRecord(record))
            records.PushBack(record);
        else
            ++lost;
    }
    // A last record cut short, or a version cut short.
    lost += reader.AtEnd() ? 0 : 1;
    if (lost == 0)
    {
        // Another version's file that read whole takes this version's number at the next write.
        return true;
    }
    // What cannot be sent is kept aside, and the file is rebuilt from the records that can, so
    // that it cannot block the queue (a rebuild that cannot be written is owed, as any write).
    const std::string copy = MivoKeepFileCopy(path, bytes);
    if (copy.empty())
    {
        lastError = WeString("The upload file ") + path.c_str() +
                    " does not read whole and no copy could be kept; it is left as it is";
        readProblems.Found("UI: Upload file unreadable");
        return false;
    }
    lastError = WeString("The upload file ") + path.c_str() +
                " did not read whole: " + WeString().AppendInt(lost) +
                " records not read; a copy was kept as " + copy.c_str();
    readProblems.Found("UI: Upload file damaged", copy, lost, "UI: Scores not read");
    WriteRecords(records);
    return true;
}

bool MivoUploadQueue::WriteRecords(const WeList<MivoPendingUpload>& records)
{
    MivoFileWriter writer;
    writer.WriteInt(kFileVersion);
    for (const MivoPendingUpload& record : records)
    {
        writer.WriteInt(record.kind);
        writer.WriteBytes(record.payload.text, MivoScorePayload::kLength);
    }
    // Without a folder (no path) nothing is written, and the records stay owed.
    if (path.empty() || !MivoWritePlayerFile(path, writer.Bytes()))
    {
        lastError = WeString("Cannot write the upload file ") + path.c_str();
        owed = records;
        fileOwed = true;
        return false;
    }
    owed.Clear();
    fileOwed = false;
    return true;
}

bool MivoUploadQueue::RemoveAnswered(const MivoPendingUpload& answered)
{
    WeList<MivoPendingUpload> records;
    bool fileExists = false;
    if (!ReadRecords(records, fileExists) || !records.Remove(answered))
        return false;
    return WriteRecords(records);
}

bool MivoUploadQueue::SetAsideRefused(const MivoPendingUpload& refused)
{
    // Whatever the refused file holds stays in front: its records, or bytes of its own.
    std::vector<uint8_t> kept;
    const MivoFileStatus status =
        path.empty() ? MivoFileStatus::Failed : MivoReadPlayerFile(RefusedPath(), kept);
    if (status == MivoFileStatus::Failed)
        return false;
    MivoFileWriter writer;
    if (status == MivoFileStatus::Missing)
        writer.WriteInt(kFileVersion);
    writer.WriteBytes(kept.data(), kept.size());
    writer.WriteInt(refused.kind);
    writer.WriteBytes(refused.payload.text, MivoScorePayload::kLength);
    if (!MivoWritePlayerFile(RefusedPath(), writer.Bytes()))
        return false;
    ++refusedCount;
    return RemoveAnswered(refused);
}

bool MivoUploadQueue::Append(int32_t kind, const MivoScorePayload& payload)
{
    WeList<MivoPendingUpload> records;
    bool fileExists = false;
    if (!ReadRecords(records, fileExists))
        return false;
    MivoPendingUpload& record = records.PushBack();
    record.kind = kind;
    record.payload = payload;
    return WriteRecords(records);
}

bool MivoUploadQueue::LoadPending()
{
    ClearPending();
    bool fileExists = false;
    if (!channel || !ReadRecords(pending, fileExists) || pending.IsEmpty())
    {
        pending.Clear();
        return false;
    }
    hasInFlight = false;
    refusedCount = 0;
    channel->SetUploadSteps([this](MivoUploadAnswer answer) { return SendNext(answer); },
                            [this] { SavePending(); });
    return SendNext(MivoUploadAnswer::Stored);
}

bool MivoUploadQueue::SendNext(MivoUploadAnswer answer)
{
    if (hasInFlight)
    {
        hasInFlight = false;
        if (answer == MivoUploadAnswer::Refused)
            SetAsideRefused(inFlight);
        else
            RemoveAnswered(inFlight);
    }
    if (!channel || !pending.PopBack(&inFlight))
        return false;
    hasInFlight = true;
    channel->Upload(inFlight.payload, inFlight.kind);
    return true;
}

void MivoUploadQueue::SavePending()
{
    // Every record not answered is still in the file; nothing needs writing back.
    hasInFlight = false;
    ClearPending();
    if (refusedCount > 0)
        readProblems.Report("UI: Upload refused", RefusedPath(), refusedCount, "UI: Scores refused");
    refusedCount = 0;
}

void MivoUploadQueue::ClearPending()
{
    pending.Clear();
}

bool MivoUploadQueue::SaveOwed()
{
    // A copy: the write replaces what is owed.
    return !fileOwed || WriteRecords(WeList<MivoPendingUpload>(owed));
}
