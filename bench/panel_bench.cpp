// Panel costs on the message thread: recomposing the canvas (rebuild), painting
// it at 3x into an image, a change followed by its repaint, a poll tick when
// nothing changed (what an idle panel costs 30 times a second), and building
// the editor.

#include <benchmark/benchmark.h>

#include "PanelRig.h"
#include "ProcessorEditor.h"

namespace
{
// A state that draws every part: long arcs, a four-character readout,
// all REPEATS cells and both buttons darkened.
void busyState (quorin::PanelRig& rig)
{
    rig.set ("mix", 0.9f);
    rig.set ("clock", 0.674f);
    rig.set ("speed", 11.0f);
    rig.set ("volume", 0.95f);
    rig.set ("repeats", 10.0f);
    rig.set ("bypass", 1.0f);
    rig.tick();
}

// The busy panel at 3x with an image to paint it into.
struct BusyPanelAt3x
{
    BusyPanelAt3x() { busyState (rig); }

    quorin::PanelRig rig { 3 };
    juce::Image screen { juce::Image::ARGB, rig.panel->getWidth(), rig.panel->getHeight(), true };
    juce::Graphics g { screen };
};

void BM_PanelRebuild (benchmark::State& state)
{
    quorin::PanelRig rig;
    busyState (rig);

    for (auto _ : state)
    {
        rig.panel->rebuild();
        benchmark::DoNotOptimize (rig.panel->getCanvas().getPixelData());
    }
}
BENCHMARK (BM_PanelRebuild)->Unit (benchmark::kMicrosecond);

// A repaint of an unchanged panel, as the window system asks for one.
void BM_PanelPaint3x (benchmark::State& state)
{
    BusyPanelAt3x panel;

    for (auto _ : state)
        panel.rig.panel->paint (panel.g);
}
BENCHMARK (BM_PanelPaint3x)->Unit (benchmark::kMicrosecond);

// What one change costs at 3x: the poll's rebuild and the paint that follows.
void BM_PanelChangeAndPaint3x (benchmark::State& state)
{
    BusyPanelAt3x panel;
    float mix = 0.0f;

    for (auto _ : state)
    {
        mix = mix > 0.9f ? 0.0f : mix + 0.01f;
        panel.rig.storeRaw ("mix", mix);
        panel.rig.tick();
        panel.rig.panel->paint (panel.g);
    }
}
BENCHMARK (BM_PanelChangeAndPaint3x)->Unit (benchmark::kMicrosecond);

void BM_PanelIdlePoll (benchmark::State& state)
{
    quorin::PanelRig rig;
    busyState (rig);

    // At 30 ticks a second, the share of a core is 30 x this time.
    for (auto _ : state)
        rig.tick();
}
BENCHMARK (BM_PanelIdlePoll)->Unit (benchmark::kNanosecond);

void BM_PanelConstruct (benchmark::State& state)
{
    QuorinProcessor proc;

    for (auto _ : state)
    {
        QuorinEditor editor (proc);
        benchmark::DoNotOptimize (editor.getPanel().getLane (0).size());
    }
}
BENCHMARK (BM_PanelConstruct)->Unit (benchmark::kMillisecond);
} // namespace
