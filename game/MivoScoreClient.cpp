#include "MivoScoreClient.h"

#include "MivoScorePayload.h"
#include "MivoScores.h"
#include "WeConfig.h"

#include <string>

MivoScoreClient scoreClient;

namespace
{
constexpr char kContentType[] = "application/x-www-form-urlencoded";
constexpr uint16_t kServicePort = 80;
constexpr uint16_t kMaxIncoming = 64;

// The body without the whitespace at its end, such as the line end a script's print adds.
std::string_view WithoutTrailingSpace(std::string_view body)
{
    const size_t end = body.find_last_not_of(" \t\r\n");
    return end == std::string_view::npos ? std::string_view() : body.substr(0, end + 1);
}
} // namespace

MivoScoreClient::MivoScoreClient(const WeTimerClock& timerClock)
    : clock(timerClock), tcp(std::make_unique<raknet::TCPInterface>())
{
}

void MivoScoreClient::SetUploadSteps(std::function<bool(MivoUploadAnswer)> next, std::function<void()> done)
{
    onNextRequest = std::move(next);
    onDone = std::move(done);
}

void MivoScoreClient::Connect()
{
    http.reset();
    tcp->Stop();
    const WeString& address = WeConfig::GetString("Mivo.Network.ServerAddress", "");
    connected = !address.IsEmpty() && tcp->Start(0, kMaxIncoming);
    if (connected)
        http = std::make_unique<raknet::HTTPConnection>(
            *tcp, std::string(address.GetData(), static_cast<size_t>(address.GetLength())), kServicePort);
    state = connected ? Idle : Failed;
}

void MivoScoreClient::Disconnect()
{
    if (connected)
    {
        http.reset();
        tcp->Stop();
        connected = false;
    }
    const std::function<void()> done = std::move(onDone);
    onNextRequest = nullptr;
    onDone = nullptr;
    if (done)
        done();
}

void MivoScoreClient::EndRequest()
{
    Disconnect();
    state = Idle;
}

void MivoScoreClient::Post(const char* path, const std::string& text, bool upload)
{
    uploading = upload;
    http->Post(path, text, kContentType);
    http->Update();
    state = Running;
}

void MivoScoreClient::Upload(const MivoScorePayload& payload, int32_t kind)
{
    // Each post has a connection of its own: the service answers once and closes.
    Connect();
    if (!connected)
        return;
    Post(kind == 0 ? "/stats/upload_highscore.php" : "/stats/upload_highscore_level.php",
         std::string(payload.text, MivoScorePayload::kLength), true);
}

void MivoScoreClient::RequestScores(int32_t scoreType, int32_t databaseId)
{
    Connect();
    if (!connected)
        return;
    Post("/stats/get_highscores.php",
         "ScoreType=" + std::to_string(scoreType) + "&MivoDatabaseID=" + std::to_string(databaseId), false);
}

bool MivoScoreClient::TakeArrived()
{
    const int64_t budget = static_cast<int64_t>(kPollBudget * static_cast<double>(clock.frequency));
    const int64_t start = clock.counter();
    bool finished = false;
    while (!finished && clock.counter() - start < budget)
    {
        raknet::Packet* packet = tcp->Receive();
        if (!packet)
            break;
        finished = http->ProcessTCPPacket(packet);
        tcp->DeallocatePacket(packet);
    }
    return finished;
}

void MivoScoreClient::Poll()
{
    if (!connected || state != Running)
        return;
    const bool finished = TakeArrived();
    http->Update();
    // A refused connection is a bad answer without any packet.
    if (finished || http->HasBadResponse())
        Finish();
}

std::optional<MivoUploadAnswer> MivoScoreClient::UploadAnswer(std::string_view body)
{
    const std::string_view word = WithoutTrailingSpace(body);
    if (word == kMivoServiceOk)
        return MivoUploadAnswer::Stored;
    if (word == kMivoServiceRefused)
        return MivoUploadAnswer::Refused;
    return std::nullopt;
}

bool MivoScoreClient::IsServiceAnswer(std::string_view body, bool toUpload)
{
    if (toUpload)
        return UploadAnswer(body).has_value();
    const char separators[] = {MivoScoreTables::kRecordEnd, MivoScoreTables::kBlockEnd, '\0'};
    return body.find_first_of(separators) != std::string_view::npos ||
           WithoutTrailingSpace(body) == kMivoServiceOk;
}

void MivoScoreClient::Finish()
{
    const std::string& body = http->Read();
    // A good status alone is not enough: whatever answers on the way to the service (a proxy, a
    // captive portal) gives one too, and an upload it "took" would leave the queue unsent.
    if (http->HasBadResponse() || !IsServiceAnswer(body, uploading))
    {
        state = Failed;
        Disconnect();
        return;
    }
    // The lists end in a number: whitespace after it is no part of them.
    const std::string_view text = WithoutTrailingSpace(body);
    responseText = WeString(text.data(), static_cast<int32_t>(text.size()));
    state = Idle;
    if (!onNextRequest)
        return;
    if (onNextRequest(UploadAnswer(body).value_or(MivoUploadAnswer::Stored)))
        state = Running;
    else
        Disconnect();
}
