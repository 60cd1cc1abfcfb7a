// A full 16 x 16 board (a track piece and a numbered block in every cell: 512 block actors) seen
// through the first camera view:
// - drawn by the play over the test map World1 (lit per pixel by its point lights) at 1024 x 768
//   on the OpenGL back end, without multisampling, with bloom and with 4x, beside the bare frame
//   (clear and present) of the same device, each both in the hidden window of the offscreen video
//   driver and in a shown X11 window as the player sees the game (when DISPLAY names a display).
//   Targets, in the window: the frame's cost over the bare frame at most 10 ms without
//   multisampling (Irrlicht 1.8.5 10.0 ms for the same board in a window on this machine), 12 ms
//   with bloom and bloom at most 1.3 times the frame without (Irrlicht 12.2-13.1 ms), 15 ms with
//   4x (Irrlicht 13.1-13.4 ms for its board without a map). The window rows repeat the offscreen
//   figure of their case. Beside them, the map alone with the blocks hidden and the board's own
//   cost (board_ms: the frame less the map alone), processor time of all threads (cpu_ms, which a
//   busy machine inflates less than wall time) and of the main thread (main_ms: the engine, the
//   driver's state, vertices and binning, which a window's frame cannot overlap with the
//   rasterising of the frame before). The fragments rasterised per pixel over the bare frame, of
//   the map alone and of the whole frame, are what the 4x frame's cost follows on the software
//   rasteriser (see FragmentsPerPixel);
// - the play's picking under the mouse beside a bare loop of the same 512 box probes. Target:
//   within 1.5 times the bare loop.
#include "../tests/scene/SceneFrame.h"
#include "GlBench.h"
#include "MivoBoard.h"
#include "MivoGame.h"
#include "MivoGameCamera.h"
#include "MivoGameScene.h"
#include "MivoMapDatabase.h"
#include "MivoPlayGamePhase.h"
#include "WeModel.h"
#include "WePostProcess.h"
#include "WeRenderDevice.h"
#include "WeSubsystemParts.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <vector>

namespace
{

// The play phase over a full board in the scene of the map (an empty scene for none), the camera
// at the first view.
struct FullBoard
{
    explicit FullBoard(const char* mapName = nullptr)
    {
        WeSetBackBufferSize(1024, 768); // a device made for the frame has that size
        for (int32_t x = 0; x < MivoMapTable::kSize; ++x)
            for (int32_t y = 0; y < MivoMapTable::kSize; ++y)
            {
                table.PlaceFromText(x, y, "R,3,1");
                table.PlaceFromText(x, y, WeString("N,").AppendInt((x + y) % 9 + 1));
            }
        MivoPlayGamePhase& play = playGamePhase;
        play.scene = std::make_unique<MivoGameScene>();
        mapLoaded = mapName && gl_bench::LoadMap(*play.scene, mapName);
        play.board = MivoBoard::Create();
        play.table = &table;
        play.board->SetTable(&table);
        play.boardCentreX = play.boardCentreZ = 7.5f * MivoPlayGamePhase::kCellPitch;
        play.LayoutBlocks();
        table.ForEachCell(
            [&](MivoMapCell& cell)
            {
                for (MivoBlock* block : {cell.floor.get(), cell.top.get()})
                    actors.push_back(play.CreateBlockActor(block->x, -block->y, block, 0, true, true));
            });
        play.camera = std::make_unique<MivoGameCamera>();
        play.camera->bases[MivoGameCamera::vertical] = 89.0f;
        play.camera->bases[MivoGameCamera::distance] = 19.0f;
        play.camera->Update();
    }
    ~FullBoard()
    {
        playGamePhase.Leave();
        playGamePhase.blockMaterials.clear();
    }

    void ShowBlocks(bool shown)
    {
        for (MivoActor* actor : actors)
            if (actor)
                actor->visible = shown;
    }

    // The mean number of point lights the block models were last drawn with.
    double PointLightsPerBlock() const
    {
        double lights = 0;
        for (const MivoActor* actor : actors)
            lights += actor && actor->model ? double(actor->model->pointLightCount) : 0.0;
        return actors.empty() ? 0.0 : lights / double(actors.size());
    }

    MivoMapTable table;
    std::vector<MivoActor*> actors; // the blocks', owned by the scene
    bool mapLoaded = false;
};

// Nanoseconds a round of the work takes, over a batch of rounds.
template <class Work> double BatchNanoseconds(int32_t rounds, Work&& work)
{
    const auto begin = std::chrono::steady_clock::now();
    for (int32_t round = 0; round < rounds; ++round)
        work();
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - begin;
    return spent.count() / double(rounds);
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Milliseconds of processor time this thread has spent.
double ThreadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Milliseconds a frame takes: wall clock, processor time of every thread (the rasteriser's too)
// and of this thread alone (the engine, the driver's state, vertex and binning work).
struct FrameCost
{
    double wall = 0.0, cpu = 0.0, main = 0.0;
};

// The cost of a frame of the application (the bare frame for none) over a few frames.
FrameCost CostOfFrames(WeApplication* frame)
{
    constexpr int32_t frames = 6;
    const double cpu = gl_bench::ProcessCpuMilliseconds(), main = ThreadCpuMilliseconds();
    FrameCost cost;
    cost.wall = gl_bench::FrameMilliseconds(frame, frames);
    // FrameMilliseconds draws one frame more before it starts timing.
    cost.cpu = (gl_bench::ProcessCpuMilliseconds() - cpu) / (frames + 1);
    cost.main = (ThreadCpuMilliseconds() - main) / (frames + 1);
    return cost;
}

// Fragments rasterised per pixel of the screen over a frame of the application (the bare frame
// for none), as the driver counts its pixel stage's invocations (0 where it has no such count).
// The software rasteriser counts hidden fragments too: without multisampling, those behind what
// is already drawn fail the depth test before they are shaded; with 4x every one is shaded and
// tested and written at each sample, so the 4x frame's cost follows this figure whatever the
// order of the draws.
double FragmentsPerPixel(WeApplication* frame)
{
    if (!epoxy_has_gl_extension("GL_ARB_pipeline_statistics_query"))
        return 0.0;
    application = frame;
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, query);
    engine.DrawFrame();
    glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    GLuint64 fragments = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &fragments);
    glDeleteQueries(1, &query);
    application = nullptr;
    return double(fragments) / double(renderDevice.BackBufferWidth() * renderDevice.BackBufferHeight());
}

// The bare loop: the box probe of every block's centre along the pick ray; the hits.
int32_t ProbeAll(const std::vector<WeVector>& centres, const WeVector& origin, const WeVector& direction)
{
    int32_t hits = 0;
    for (const WeVector& centre : centres)
        hits += MivoPlayGamePhase::ProbeBlock(centre, origin, direction);
    return hits;
}

void BM_PickBlock(benchmark::State& state)
{
    constexpr double targetRatio = 1.5;
    FullBoard board;
    std::vector<WeVector> centres;
    for (const MivoBlock* block : playGamePhase.level.blocks)
        centres.push_back({block->x, 0.0f, -block->y});
    WeVector origin, direction;
    playGamePhase.camera->GetPickRay(0.0f, 0.0f, origin, direction);
    // Picking and the bare loop take turns, a batch each per iteration, so that both meet the
    // same load; the figures are the batches' medians.
    constexpr int32_t rounds = 400;
    WeActor* actor = nullptr;
    MivoBlock* block = nullptr;
    std::vector<double> picks, bares, ratios;
    for (auto _ : state)
    {
        picks.push_back(BatchNanoseconds(
            rounds,
            [&]
            {
                playGamePhase.PickBlock(actor, block);
                benchmark::DoNotOptimize(actor);
            }));
        bares.push_back(BatchNanoseconds(
            rounds, [&] { benchmark::DoNotOptimize(ProbeAll(centres, origin, direction)); }));
        ratios.push_back(picks.back() / bares.back());
    }
    const double pickNs = Median(picks), bareNs = Median(bares), ratio = Median(ratios);
    state.counters["boxes"] = double(playGamePhase.level.blocks.size());
    state.counters["pick_ns"] = pickNs;
    state.counters["bare_ns"] = bareNs;
    state.counters["pick/bare"] = ratio;
    state.counters["target"] = targetRatio;
    state.counters["meets_target"] = ratio <= targetRatio ? 1.0 : 0.0;
}
BENCHMARK(BM_PickBlock);

void BM_BareBoxProbes(benchmark::State& state)
{
    FullBoard board;
    std::vector<WeVector> centres;
    for (const MivoBlock* block : playGamePhase.level.blocks)
        centres.push_back({block->x, 0.0f, -block->y});
    WeVector origin, direction;
    playGamePhase.camera->GetPickRay(0.0f, 0.0f, origin, direction);
    for (auto _ : state)
        benchmark::DoNotOptimize(ProbeAll(centres, origin, direction));
    state.counters["boxes"] = double(centres.size());
}
BENCHMARK(BM_BareBoxProbes);

// One round of frames in turn: the bare frame, the map alone (the blocks hidden), the board over
// it, and with bloom the board bloomed.
struct Round
{
    FrameCost bare, map, board, bloomed;
};

// The bloom option as the game applies it, the chain built again for it.
void UseBloom(bool bloom)
{
    gameApp.bloom = bloom;
    gameApp.ApplyBloom();
    postProcess.Release();
    postProcess.Build();
}

Round TimeRound(FullBoard& board, WeApplication& frame, bool bloom)
{
    Round round;
    round.bare = CostOfFrames(nullptr);
    board.ShowBlocks(false);
    round.map = CostOfFrames(&frame);
    board.ShowBlocks(true);
    round.board = CostOfFrames(&frame);
    if (bloom)
    {
        UseBloom(true);
        round.bloomed = CostOfFrames(&frame);
        UseBloom(false);
    }
    return round;
}

// The window figure of each case, as the offscreen run of the same case measured it first.
struct OffscreenFigures
{
    double overBare = 0.0, cpu = 0.0;
};
std::map<int64_t, OffscreenFigures> offscreenFigures;

// Arguments: the multisampling, bloom (0 or 1), the screen (0 the hidden offscreen window, 1 an
// X11 window), the target over the bare frame in hundredths of a ms, Irrlicht's figure in
// hundredths of a ms. Bare, map, board (and bloomed) frames are timed in alternating rounds; each
// figure is the median over the rounds, so that a machine whose load changes moves them alike.
void BM_FullBoardFrame(benchmark::State& state)
{
    const auto samples = int32_t(state.range(0));
    const bool bloom = state.range(1) != 0;
    const auto screen = state.range(2) != 0 ? gl_bench::Screen::window : gl_bench::Screen::hidden;
    const double targetMs = double(state.range(3)) / 100.0, irrlichtMs = double(state.range(4)) / 100.0;
    if (!gl_bench::ScreenAvailable(screen))
    {
        state.SkipWithError("no display for the window (DISPLAY is not set)");
        return;
    }
    gl_bench::Device device(1024, 768, samples, false, screen);
    if (!device.Started())
    {
        state.SkipWithError("no OpenGL device");
        return;
    }
    FullBoard board("World1");
    if (!board.mapLoaded)
    {
        state.SkipWithError("Maps/World1.map missing");
        return;
    }
    playGamePhase.BuildBlockMaterials();
    playGamePhase.state = MivoPlayGamePhase::Playing;
    UseBloom(bloom);
    const bool bloomBuilt = postProcess.effects.GetCount() == 1;
    UseBloom(false);
    if (bloom && !bloomBuilt)
    {
        state.SkipWithError("the device builds no bloom");
        return;
    }
    // The play's frame at play, the camera at rest: the scene through the camera.
    SceneFrame frame(*playGamePhase.scene, *playGamePhase.camera);
    // Over the bare frame, whose copy to the window is counted too.
    const double bareFragments = FragmentsPerPixel(nullptr);
    board.ShowBlocks(false);
    const double mapFragments = FragmentsPerPixel(&frame) - bareFragments;
    board.ShowBlocks(true);
    const double fragments = FragmentsPerPixel(&frame) - bareFragments;
    std::vector<Round> rounds;
    for (auto _ : state)
    {
        rounds.push_back(TimeRound(board, frame, bloom));
        state.SetIterationTime((bloom ? rounds.back().bloomed : rounds.back().board).wall / 1000.0);
    }
    const auto median = [&rounds](auto figure)
    {
        std::vector<double> values;
        for (const Round& round : rounds)
            values.push_back(figure(round));
        return Median(values);
    };
    const auto shown = [bloom](const Round& r) { return bloom ? r.bloomed : r.board; };
    const double over = median([&](const Round& r) { return shown(r).wall - r.bare.wall; });
    const double cpu = median([&](const Round& r) { return shown(r).cpu - r.bare.cpu; });
    state.counters["bare_ms"] = median([](const Round& r) { return r.bare.wall; });
    state.counters["frame_ms"] = median([&](const Round& r) { return shown(r).wall; });
    state.counters["over_bare_ms"] = over;
    state.counters["fps"] = 1000.0 / state.counters["frame_ms"];
    // Processor time of all threads over the bare frame's, which a busy machine inflates less,
    // and of the main thread (the engine, the driver's state, vertex and binning work).
    state.counters["cpu_ms"] = cpu;
    state.counters["main_ms"] = median([&](const Round& r) { return shown(r).main; });
    state.counters["map_ms"] = median([](const Round& r) { return r.map.wall - r.bare.wall; });
    state.counters["map_cpu_ms"] = median([](const Round& r) { return r.map.cpu - r.bare.cpu; });
    // The board's own cost, the frame less the map alone: Irrlicht's figures are of a board alone.
    state.counters["board_ms"] = median([](const Round& r) { return r.board.wall - r.map.wall; });
    state.counters["map_fragments/px"] = mapFragments;
    state.counters["fragments/px"] = fragments;
    if (bloom)
        state.counters["bloom/plain"] = median([](const Round& r) { return r.bloomed.wall / r.board.wall; });
    const int64_t key = state.range(0) * 2 + state.range(1);
    if (screen == gl_bench::Screen::hidden)
    {
        offscreenFigures[key] = {over, cpu};
        return;
    }
    // The targets are on the window, the game as the player sees it.
    constexpr double targetRatio = 1.3;
    if (const auto offscreen = offscreenFigures.find(key); offscreen != offscreenFigures.end())
        state.counters["offscreen_over_bare_ms"] = offscreen->second.overBare;
    const bool ratioMet = !bloom || state.counters["bloom/plain"] <= targetRatio;
    state.counters["target_ms"] = targetMs;
    state.counters["over/target"] = over / targetMs;
    state.counters["meets_target"] = over <= targetMs && ratioMet ? 1.0 : 0.0;
    state.counters["irrlicht_ms"] = irrlichtMs;
}
BENCHMARK(BM_FullBoardFrame)
    ->ArgNames({"samples", "bloom", "window", "target_cms", "irrlicht_cms"})
    ->Args({0, 0, 0, 0, 0})
    ->Args({0, 1, 0, 0, 0})
    ->Args({4, 0, 0, 0, 0})
    ->Args({0, 0, 1, 1000, 1000})
    ->Args({0, 1, 1, 1200, 1220})
    ->Args({4, 0, 1, 1500, 1310})
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

BENCHMARK_MAIN();
