// Renders QUORIN's panel for a chosen state exactly as the editor paints it,
// or finds such a rendering inside a screenshot. The window tests use both.
//
//   panel_snapshot render OUT.png [state=FILE] [scale=N] [PARAM=VALUE ...]
//       FILE is a state file (a preset), loaded as the app loads one; PARAM is
//       a parameter ID ("mix", "bypass", ...), VALUE in its own units. The
//       settings apply in their order, so "state=F mix=0.5" is F with MIX at 50 %.
//   panel_snapshot find SCREEN.png PANEL.png
//       prints "X Y", the top-left corner of an exact (RGB) match; exit 1 if none.

#include "ProcessorEditor.h"
#include "PluginProcessor.h"
#include "StateFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <vector>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "panel_snapshot: " << message << "\n";
    return 2;
}

int render (const juce::File& out, const juce::StringArray& settings)
{
    QuorinProcessor proc;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    for (const auto& setting : settings)
    {
        const auto key = setting.upToFirstOccurrenceOf ("=", false, false);
        const auto text = setting.fromFirstOccurrenceOf ("=", false, false);
        const auto value = text.getFloatValue();

        if (key == "state")
        {
            if (const auto loaded = quorin::loadStateFile (proc, cwd.getChildFile (text)); loaded.failed())
                return fail (loaded.getErrorMessage());
        }
        else if (key == "scale")
            proc.setUiScale ((int) value);
        else if (auto* p = proc.parameterState.getParameter (key))
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        else
            return fail ("unknown setting " + setting);
    }

    QuorinEditor editor (proc);
    auto& panel = editor.getPanel();
    panel.timerCallback();

    juce::Image shown (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        juce::Graphics g (shown);
        panel.paint (g);
    }

    out.deleteFile();
    juce::FileOutputStream stream (out);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (shown, stream))
        return fail ("cannot write " + out.getFullPathName());
    return 0;
}

juce::uint32 rgbAt (const juce::Image::BitmapData& img, int x, int y)
{
    return img.getPixelColour (x, y).getARGB() & 0xffffffu;
}

// The panel's non-black pixels on a coarse grid: cheap to test first, and
// unlike the black margins they rule out almost every wrong position at once.
std::vector<juce::Point<int>> probesOf (const juce::Image::BitmapData& panel)
{
    std::vector<juce::Point<int>> probes;
    for (int y = 0; y < panel.height; y += 7)
        for (int x = 0; x < panel.width; x += 5)
            if (rgbAt (panel, x, y) != 0)
                probes.push_back ({ x, y });
    return probes;
}

bool matchesAt (const juce::Image::BitmapData& screen, const juce::Image::BitmapData& panel,
                const std::vector<juce::Point<int>>& probes, int ox, int oy)
{
    for (const auto& p : probes)
        if (rgbAt (screen, ox + p.x, oy + p.y) != rgbAt (panel, p.x, p.y))
            return false;

    for (int y = 0; y < panel.height; ++y)
        for (int x = 0; x < panel.width; ++x)
            if (rgbAt (screen, ox + x, oy + y) != rgbAt (panel, x, y))
                return false;
    return true;
}

int find (const juce::File& screenFile, const juce::File& panelFile)
{
    const auto screen = juce::ImageFileFormat::loadFrom (screenFile).convertedToFormat (juce::Image::ARGB);
    const auto panel = juce::ImageFileFormat::loadFrom (panelFile).convertedToFormat (juce::Image::ARGB);

    if (! screen.isValid() || ! panel.isValid())
        return fail ("cannot read the images");

    const juce::Image::BitmapData s (screen, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData p (panel, juce::Image::BitmapData::readOnly);

    const auto probes = probesOf (p);

    for (int oy = 0; oy + p.height <= s.height; ++oy)
        for (int ox = 0; ox + p.width <= s.width; ++ox)
            if (matchesAt (s, p, probes, ox, oy))
            {
                std::cout << ox << " " << oy << "\n";
                return 0;
            }

    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (args.size() >= 2 && args[0] == "render")
        return render (cwd.getChildFile (args[1]), juce::StringArray (args.begin() + 2, args.size() - 2));

    if (args.size() == 3 && args[0] == "find")
        return find (cwd.getChildFile (args[1]), cwd.getChildFile (args[2]));

    return fail ("usage: panel_snapshot render OUT.png [state=FILE] [scale=N] [PARAM=VALUE ...] | find SCREEN.png PANEL.png");
}
