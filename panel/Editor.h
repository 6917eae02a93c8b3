#pragma once

#include "PanelCanvas.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class QuorinProcessor;

// The QUORIN panel as a component: polls the processor 30 times a second,
// has the canvas recompose when anything shown changed, draws it at an
// integer scale, and turns the mouse into parameter changes.
class QuorinEditor : public juce::AudioProcessorEditor,
                     public juce::Timer
{
public:
    explicit QuorinEditor (QuorinProcessor&);
    ~QuorinEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The 30 Hz poll: rebuilds and repaints when anything shown has changed.
    void timerCallback() override;

    // Recomposes the canvas from the values the poll took over and the live switches.
    void rebuild();

    // Knob under a point in component pixels, or -1.
    int knobAt (juce::Point<int>) const;
    // A knob's value in 0..1 (SPEED maps -12..12 semitones onto it).
    float knobValue (int knob) const;
    // Limits, snaps SPEED to whole semitones and tells the host; no gesture.
    void setKnobValue (int knob, float value);

    // What the scale menu does with its result (0 or less: dismissed).
    void scaleMenuChosen (int result);

    const juce::Image& getCanvas() const noexcept { return canvas.image(); }
    const juce::Array<quorin::LanePx>& getLane (int knob) const { return canvas.lane (knob); }

    static const std::array<const char*, quorin::kNumKnobs> ids;
    static const std::array<float, quorin::kNumKnobs> defs;

private:
    int scale() const noexcept;
    void applyScale (int newScale);
    void showScaleMenu();

    juce::RangedAudioParameter* parameter (const char* id) const;
    float raw (const std::atomic<float>* value) const noexcept;
    void toggle (const char* id);
    void setRepeats (int count);

    QuorinProcessor& proc;
    quorin::PanelCanvas canvas;
    std::array<float, quorin::kNumKnobs> lastVal { -1.0f, -1.0f, -1.0f, -1.0f };
    bool lastBypass = false;
    bool lastSync = false;
    int lastRepeats = -1;
    int lastDiv = -2;
    int dragKnob = -1;
    float dragStartVal = 0.0f;
    int dragStartY = 0;

    // The raw parameter values the poll reads 30 times a second, looked up once.
    std::array<std::atomic<float>*, quorin::kNumKnobs> knobRaw {};
    std::atomic<float>* bypassRaw = nullptr;
    std::atomic<float>* syncRaw = nullptr;
    std::atomic<float>* repeatsRaw = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorinEditor)
};
