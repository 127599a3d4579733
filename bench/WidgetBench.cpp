// Drawing cost of an editor frame: a whole redraw against the redraw of one changed slider, and
// a scripted drag (each step draws the slider through its offscreen). Frames per second.

#include <benchmark/benchmark.h>

#include <vector>

#include "loopplayer/editor/controls/CVerticalSliderEx.h"
#include "platform/gui/CFrame.h"

namespace {

class EditorFrame : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        frame = new CFrame(CRect(0, 0, 535, 394), nullptr, nullptr);
        auto* back = new CBitmap(535, 394);
        back->canvas()->fill(CRect(0, 0, 535, 394), kGreyCColor);
        frame->setBackground(back);
        auto* handle = new CBitmap(24, 24);
        handle->canvas()->fill(CRect(0, 0, 24, 24), kWhiteCColor);
        for (int left : {21, 50, 79, 175, 204}) {
            auto* s = new CVerticalSliderEx(CRect(left, 82, left + 24, 167), nullptr, 1, 82, 155, handle,
                                            back, nullptr, CPoint(left, 82));
            frame->addView(s);
            sliders.push_back(s);
        }
        handle->forget();
        back->forget();
        frame->idle();
    }
    void TearDown(const benchmark::State&) override {
        delete frame;
        sliders.clear();
    }

    CFrame* frame = nullptr;
    std::vector<CVerticalSliderEx*> sliders;
};

void framesPerSecond(benchmark::State& state) {
    state.counters["fps"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK_F(EditorFrame, WholeFrame)(benchmark::State& state) {
    for (auto _ : state) {
        frame->redraw();
        benchmark::DoNotOptimize(frame->getCanvas());
    }
    framesPerSecond(state);
}

BENCHMARK_F(EditorFrame, OneSlider)(benchmark::State& state) {
    float v = 0.0f;
    for (auto _ : state) {
        v = v > 0.5f ? 0.1f : 0.9f;
        sliders[0]->setValue(v);
        frame->idle();
        benchmark::DoNotOptimize(frame->getCanvas());
    }
    framesPerSecond(state);
}

BENCHMARK_F(EditorFrame, DragOfTwentySteps)(benchmark::State& state) {
    for (auto _ : state)
        frame->drag(CPoint(30, 160), CPoint(30, 90), 20);
    framesPerSecond(state);
}
