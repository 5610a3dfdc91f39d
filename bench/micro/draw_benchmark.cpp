// Timings of the machine's hot paths, each run beside the plain memory operation that bounds it
// from below, and a summary of how far each is from its bound. Every figure is measured in this
// binary, in this run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/video/framebuffer.h"
#include "machine/video/palette.h"
#include "platform/binding/machine_binding.h"
#include "platform/graphics.h"
#include "program/app/lifecycle.h"
#include "program/app/main_screen.h"
#include "program/ui/button.h"

namespace {

constexpr std::size_t kPixelCount = std::size_t{pc::screen::kWidth} * pc::screen::kHeight;
constexpr int kDarkGrey = 8;

constexpr const char* kMemsetName = "memset/framebuffer";
constexpr const char* kBarName = "bar/full_screen";
constexpr const char* kMainScreenName = "main_screen/draw";
constexpr const char* kMemcpyName = "memcpy/xrgb8888_frame";
constexpr const char* kToXrgbName = "toXrgb8888/frame";
constexpr const char* kShownTextsName = "shown_texts/main_screen";

// A machine in graphics mode that the program's calls go to while it lives.
struct BoundMachine {
    BoundMachine() : binding(machine) {
        int driver = graphics::kVgaDriver;
        int mode = graphics::kVgaHighMode;
        initgraph(&driver, &mode, "");
    }
    machine::Machine machine;
    platform::MachineBinding binding;
};

// The floor for filling the screen: one memset over the framebuffer's 640 x 480 bytes.
void memsetFramebuffer(benchmark::State& state) {
    BoundMachine bound;
    std::uint8_t* pixels = bound.machine.frame().row(0);
    for (auto _ : state) {
        std::memset(pixels, kDarkGrey, kPixelCount);
        benchmark::DoNotOptimize(pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPixelCount));
}

// The same bytes through the program's own call: viewport, clipping and all.
void fullScreenBar(benchmark::State& state) {
    BoundMachine bound;
    setfillstyle(graphics::kSolidFill, kDarkGrey);
    const std::uint8_t* pixels = bound.machine.frame().data();
    for (auto _ : state) {
        bar(0, 0, getmaxx(), getmaxy());
        benchmark::DoNotOptimize(pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPixelCount));
}

// What main() draws before it waits for the first click: the dark-grey screen, the title, the
// channel keys, the timbre grid and Exit and Info.
void drawProgramScreen() {
    const int maxX = getmaxx();
    const int maxY = getmaxy();
    startGraphics();
    drawTitle(maxX);
    Button exitButton;
    Button infoButton;
    drawMainScreen(exitButton, infoButton, 0, maxX, maxY);
}

// Each grid button saves what is under it at its first show; giving the saved backgrounds back
// makes the next drawing save them again, as the program's first does.
void forgetSavedBackgrounds() {
    for (Button& button : instrumentButtons) button.hide();
}

void mainScreen(benchmark::State& state) {
    BoundMachine bound;
    for (auto _ : state) {
        drawProgramScreen();
        state.PauseTiming();
        forgetSavedBackgrounds();
        state.ResumeTiming();
    }
}

// The floor for presenting: copying a frame that is already 32 bits a pixel.
void memcpyFrame(benchmark::State& state) {
    const std::vector<std::uint32_t> source(kPixelCount, 0x00555555);
    std::vector<std::uint32_t> target(kPixelCount);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kPixelCount * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * kPixelCount * sizeof(std::uint32_t)));
}

// The main screen's colour indices turned into the 32-bit pixels a window surface takes.
void convertFrame(benchmark::State& state) {
    BoundMachine bound;
    drawProgramScreen();
    const machine::video::Framebuffer& frame = bound.machine.frame();
    std::vector<std::uint32_t> target(kPixelCount);
    for (auto _ : state) {
        machine::video::toXrgb8888(frame, target.data());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    forgetSavedBackgrounds();
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * kPixelCount * sizeof(std::uint32_t)));
}

// The texts the main screen shows, read back as a display that reads them does with each new
// frame.
void shownTexts(benchmark::State& state) {
    BoundMachine bound;
    drawProgramScreen();
    const machine::video::DrawnTexts& texts = bound.machine.raster().texts();
    for (auto _ : state) {
        std::vector<machine::video::ShownText> shown = texts.shown();
        benchmark::DoNotOptimize(shown.data());
    }
    forgetSavedBackgrounds();
}

struct Comparison {
    const char* subject;
    const char* reference;
    double aim;  // the subject may take at most this many times the reference's time
    const char* description;
};

constexpr Comparison kComparisons[] = {
    {kBarName, kMemsetName, 1.5, "full-screen bar / memset of the framebuffer"},
    {kMainScreenName, kMemsetName, 4.0, "main screen / memset of the framebuffer"},
    {kToXrgbName, kMemcpyName, 2.0, "toXrgb8888 / memcpy of a 32-bit frame"},
    {kShownTextsName, kToXrgbName, 2.0, "main screen's texts read / toXrgb8888"},
};

// The console table as usual, then each subject's time as a multiple of its reference's, beside
// the aim. A repeated benchmark is summed up by its median.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            Timing& timing = seconds_[run.run_name.str()];
            if (timing.fromMedian && !median) continue;
            timing.seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            timing.fromMedian = median;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::string text =
            "\nEach against its limit (real time per iteration, the median when repeated):\n";
        char line[160];
        for (const Comparison& c : kComparisons) {
            const auto subject = seconds_.find(c.subject);
            const auto reference = seconds_.find(c.reference);
            if (subject == seconds_.end() || reference == seconds_.end()) {
                std::snprintf(line, sizeof line, "  %-44s not run\n", c.description);
            } else {
                const double ratio = subject->second.seconds / reference->second.seconds;
                std::snprintf(line, sizeof line, "  %-44s %6.2fx   aim: within %.1fx   %s\n",
                              c.description, ratio, c.aim, ratio <= c.aim ? "met" : "MISSED");
            }
            text += line;
        }
        GetOutputStream() << text << std::flush;
    }

private:
    struct Timing {
        double seconds = 0;
        bool fromMedian = false;
    };
    std::map<std::string, Timing> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark(kMemsetName, memsetFramebuffer)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(kBarName, fullScreenBar)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(kMainScreenName, mainScreen)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(kMemcpyName, memcpyFrame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(kToXrgbName, convertFrame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(kShownTextsName, shownTexts)->Unit(benchmark::kMicrosecond);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
