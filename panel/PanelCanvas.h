#pragma once

// The panel as a picture: a state goes in, the composed 528 x 288 image comes
// out. Nothing here knows about the processor, the mouse or the host.

#include "PanelGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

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

// Everything the panel shows.
struct PanelState
{
    std::array<float, kNumKnobs> knobs {};   // normalised: SPEED's -12..12 semitones read 0..1
    bool bypass = false;
    bool sync = false;
    int repeats = 1;
    int division = -1;                       // SYNC's note division, -1 while none is chosen

    // Drawn over the panel when set: the focus ring around a control, and a
    // tooltip with its text next to a control.
    int focus = -1;
    int tooltipControl = -1;
    juce::String tooltip;
};

class PanelCanvas
{
public:
    // Decodes the embedded images, cuts the dot sprites and finds the track
    // pixels; the canvas starts as the plain background.
    PanelCanvas();

    // Recomposes the canvas from a fresh copy of the background.
    void compose (const PanelState&);

    const juce::Image& image() const noexcept { return canvas; }
    const juce::Image& background() const noexcept { return baseImg; }
    const juce::Array<LanePx>& lane (int knob) const { return lanes[(size_t) knob]; }

    // The canvas with every pixel made a factor x factor square, kept until
    // the next composition.
    const juce::Image& enlarged (int factor);

    // Where a control's tooltip block lies for a text (without its margin).
    static PanelRect tooltipBlock (int control, const juce::String& text);

private:
    void cutDotSprites (const juce::Image& dots);
    void findTrackPixels();

    void drawKnob (int knob, const PanelState&);
    void drawArc (int knob, float value);
    void drawDot (int knob, float value);
    void drawRepeats (int repeats);
    void darken (PanelRect area);
    void drawFocusRing (int control);
    void drawTooltip (int control, const juce::String& text);

    juce::Image baseImg;
    juce::Image canvas;
    juce::Image fontImg;
    std::array<juce::Image, kNumKnobs> dotImg;
    std::array<juce::Array<LanePx>, kNumKnobs> lanes;

    juce::Image enlargedImg;
    juce::Image enlargedFrom;
};
} // namespace quorin
