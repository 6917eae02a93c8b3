#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

class QuorinProcessor;

namespace quorin
{
// One pixel of a knob track: where it is and how far along the arc it lies
// (0 at value 0, 1 at value 1; the round ends reach slightly beyond).
struct LanePx
{
    std::int16_t x;
    std::int16_t y;
    float pos;
};
} // namespace quorin

// The QUORIN panel: one 528 x 288 pixel-art image, recomposed pixel by pixel
// when the processor's state changes and drawn at an integer scale.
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

    // Recomposes the canvas from the background and the current state.
    void rebuild();

    // Knob under a point in component pixels, or -1.
    int knobAt (juce::Point<int>) const;
    // A knob's value in 0..1 (SPEED maps -12..12 semitones onto it).
    float knobValue (int knob) const;
    // Limits, snaps SPEED to whole semitones and tells the host; no gesture.
    void setKnobValue (int knob, float value);

    // What the scale menu does with its result (0 or less: dismissed).
    void scaleMenuChosen (int result);

    const juce::Image& getCanvas() const noexcept { return canvas; }
    const juce::Array<quorin::LanePx>& getLane (int knob) const { return lanes[(size_t) knob]; }

    static constexpr std::array<float, 4> kCX { 155.5f, 255.5f, 355.5f, 455.5f };
    static constexpr float kCY = 151.0f;
    static constexpr float kDotR = 34.82f;
    static constexpr float kStartDeg = 241.4f;
    static constexpr float kSweepDeg = 302.8f;
    static constexpr std::array<std::uint32_t, 4> kCol { 0xffff9900, 0xffffcc99, 0xffcc6666, 0xffcc99cc };

    static const std::array<const char*, 4> ids;
    static const std::array<float, 4> defs;

private:
    void cutDotSprites (const juce::Image& dots);
    void findTrackPixels();

    void drawKnob (int knob, bool syncOn, int div);
    juce::String readoutText (int knob, bool syncOn, int div) const;
    void drawRepeats (int repeats);
    void darken (juce::Rectangle<int> area);

    const juce::Image& enlargedCanvas (int factor);

    int scale() const noexcept;
    void applyScale (int newScale);
    void showScaleMenu();

    juce::RangedAudioParameter* parameter (const char* id) const;
    float raw (const std::atomic<float>* value) const noexcept;
    void toggle (const char* id);
    void setRepeats (int count);
    int panelKnobAt (int px, int py) const noexcept;

    QuorinProcessor& proc;
    juce::Image baseImg;
    juce::Image canvas;
    juce::Image fontImg;
    std::array<juce::Image, 4> dotImg;
    std::array<juce::Array<quorin::LanePx>, 4> lanes;
    std::array<float, 4> lastVal { -1.0f, -1.0f, -1.0f, -1.0f };
    bool lastBypass = false;
    bool lastSync = false;
    int lastRepeats = -1;
    int lastDiv = -2;
    int dragKnob = -1;
    float dragStartVal = 0.0f;
    int dragStartY = 0;

    // The raw parameter values the poll reads 30 times a second, looked up once.
    std::array<std::atomic<float>*, 4> knobRaw {};
    std::atomic<float>* bypassRaw = nullptr;
    std::atomic<float>* syncRaw = nullptr;
    std::atomic<float>* repeatsRaw = nullptr;

    // The canvas enlarged for paint, and the canvas it was made from.
    juce::Image enlarged;
    juce::Image enlargedFrom;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorinEditor)
};
