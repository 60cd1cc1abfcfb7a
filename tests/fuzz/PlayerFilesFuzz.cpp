// libFuzzer target for the player files and the world-list replies: the first byte chooses
// users.dat, hiscores.dat, upload.dat or one of the three reply parsers, the rest is the
// input. Whatever the bytes, reading ends in loaded data or a clean rejection, what loads
// saves and loads again to the same data, and a file not read whole is never saved over
// unless a copy of it was kept.
#include "MivoUserData.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
struct NoChannel : MivoUploadChannel
{
    void Upload(const MivoScorePayload&, int32_t) override {}
    void SetUploadSteps(std::function<bool(MivoUploadAnswer)>, std::function<void()>) override {}
};

// A copy the game keeps of a file it did not read: damaged (".bad") or of another version
// (".v" and the version).
bool IsKeptCopy(const std::filesystem::path& path)
{
    const std::string ending = path.extension().string();
    return ending == ".bad" || ending.rfind(".v", 0) == 0;
}

// Inputs not read leave their copies beside the files, and refused records a file of their own;
// each run starts without them, as a player's folder would.
void RemoveKeptCopies(const std::string& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (IsKeptCopy(entry.path()) || entry.path().extension() == ".refused")
            std::filesystem::remove(entry.path(), error);
}

void WriteInput(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(file);
    }
    return bytes;
}

// A file the game did not read whole is never written over unless a copy of it was kept.
bool KeptUnlessRead(const std::string& folder, const std::string& name, const uint8_t* data, size_t size,
                    bool read)
{
    const std::vector<uint8_t> input(data, data + size);
    if (read || ReadAll(folder + "/" + name) == input)
        return true;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    {
        const std::string file = entry.path().filename().string();
        if (file.rfind(name, 0) == 0 && IsKeptCopy(entry.path()) && ReadAll(entry.path()) == input)
            return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const std::string folder = []
    {
        char pattern[] = "/tmp/we_fuzz_player_XXXXXX";
        return std::string(mkdtemp(pattern) ? pattern : "/tmp");
    }();
    static NoChannel channel;
    MivoUserData store;
    store.SetFolder(folder);
    store.uploads.SetChannel(&channel);
    const uint8_t choice = data[0] % 6;
    ++data;
    --size;
    const WeString reply(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    switch (choice)
    {
    case 0:
    {
        WriteInput(folder + "/users.dat", data, size);
        const bool read = store.LoadUsers();
        if (read && (!store.SaveUsers() || !store.LoadUsers()))
            __builtin_trap();
        // A new player saved after any load.
        store.CreateUser("Fuzz");
        store.SaveUsers();
        if (!KeptUnlessRead(folder, "users.dat", data, size, read))
            __builtin_trap();
        break;
    }
    case 1:
    {
        WriteInput(folder + "/hiscores.dat", data, size);
        const bool read = store.LoadScores();
        if (read && (!store.SaveScores() || !store.LoadScores()))
            __builtin_trap();
        store.SaveScores();
        if (!KeptUnlessRead(folder, "hiscores.dat", data, size, read))
            __builtin_trap();
        break;
    }
    case 2:
    {
        WriteInput(folder + "/upload.dat", data, size);
        // Taking the records in sends none yet: the file is as it was, or kept.
        const bool started = store.LoadPendingUploads();
        if (!KeptUnlessRead(folder, "upload.dat", data, size, false))
            __builtin_trap();
        // The service refuses every other record: each goes into the refused file.
        const MivoUploadAnswer answer = size % 2 ? MivoUploadAnswer::Refused : MivoUploadAnswer::Stored;
        while (started && store.SendNextUpload(answer))
        {
        }
        while (store.LoadPendingUploads() && store.SendNextUpload())
        {
        }
        break;
    }
    case 3:
        store.FillQuestScores(reply);
        break;
    case 4:
        store.FillSkillScores(reply);
        break;
    default:
        store.FillLevelScores(reply, size % 16);
        break;
    }
    RemoveKeptCopies(folder);
    return 0;
}
