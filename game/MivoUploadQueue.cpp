#include "MivoUploadQueue.h"

#include "MivoPlayerFile.h"

#include <cstring>

bool operator==(const MivoPendingUpload& a, const MivoPendingUpload& b)
{
    return a.kind == b.kind && std::memcmp(a.payload.text, b.payload.text, sizeof(a.payload.text)) == 0;
}

bool MivoUploadQueue::IsGameRecord(const MivoPendingUpload& record)
{
    return (record.kind == 0 || record.kind == 1) && MivoPayloadDecoder(record.payload).ChecksumsHold();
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
        // Another version's records, laid out as this version's, are sent only when they prove
        // to be scores the game made.
        if (ours || IsGameRecord(record))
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
    const std::string copy = MivoKeepDamagedFile(path, bytes);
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
    readProblems.Found("UI: Upload file damaged", lost);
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

bool MivoUploadQueue::RemoveAccepted(const MivoPendingUpload& accepted)
{
    WeList<MivoPendingUpload> records;
    bool fileExists = false;
    if (!ReadRecords(records, fileExists) || !records.Remove(accepted))
        return false;
    return WriteRecords(records);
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
    channel->SetUploadSteps([this] { return SendNext(); }, [this] { SavePending(); });
    return SendNext();
}

bool MivoUploadQueue::SendNext()
{
    if (hasInFlight)
    {
        hasInFlight = false;
        RemoveAccepted(inFlight);
    }
    if (!channel || !pending.PopBack(&inFlight))
        return false;
    hasInFlight = true;
    channel->Upload(inFlight.payload, inFlight.kind);
    return true;
}

void MivoUploadQueue::SavePending()
{
    // Every record not accepted is still in the file; nothing needs writing back.
    hasInFlight = false;
    ClearPending();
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
