#pragma once

#include "FuzzSupport.h"
#include "ProcessorFixture.h"
#include "state/StateReader.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_set>

// The promises a state load keeps, checked on two processors that live for the
// whole run: making one for every input, or clearing its engines (a megabyte of
// buffers), costs several times the load itself. Each input starts them from
// the same parameters; only the engines' audio history carries over. A saved
// state that has passed the checks once is not checked again: most inputs are
// unreadable and leave the same state behind.
namespace quorin
{
struct StateCheckRig
{
    static constexpr double kSampleRate = 48000.0;
    static constexpr int kBlockSize = 16;   // a bad value shows in the first sample
    static constexpr std::size_t kMaxRemembered = 100000;

    struct Snapshot
    {
        std::array<float, kParameterCount> values {};
        int uiScale = 0;

        bool operator== (const Snapshot& other) const { return values == other.values && uiScale == other.uiScale; }
    };

    std::unique_ptr<QuorinProcessor> loaded = makePrepared (kSampleRate, 2, kBlockSize);
    std::unique_ptr<QuorinProcessor> reloaded = makePrepared (kSampleRate, 2, kBlockSize);
    std::unordered_set<std::string> checkedSaves;
    const Snapshot moved = movedSnapshot();

    // Every parameter away from its default and a scale other than the
    // default one, so a load that should change nothing but resets shows.
    static void move (QuorinProcessor& p)
    {
        moveEveryParameter (p, 1);
        p.setUiScale (3);
    }

    void startMoved (QuorinProcessor& p) const
    {
        if (! (snapshot (p) == moved))
            move (p);
    }

    static Snapshot movedSnapshot()
    {
        QuorinProcessor p;
        move (p);
        return snapshot (p);
    }

    static Snapshot snapshot (const QuorinProcessor& p)
    {
        Snapshot s;
        for (std::size_t i = 0; i < kParameters.size(); ++i)
            s.values[i] = rawParam (p, kParameters[i].id);
        s.uiScale = p.getUiScale();
        return s;
    }

    static juce::MemoryBlock save (QuorinProcessor& p)
    {
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        return blob;
    }

    static bool blockIsFinite (QuorinProcessor& p)
    {
        const auto input = makeSignal (kBlockSize, kSampleRate);
        juce::AudioBuffer<float> buffer (2, kBlockSize);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data(), kBlockSize);

        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        return allFinite (buffer);
    }

    // After any load, readable or not: the audio is finite, and a save holds
    // exactly the live values, loads again and saves the same bytes.
    void requireSoundAndCleanlySaved()
    {
        fuzzRequire (blockIsFinite (*loaded), "the output after any load is finite");

        const auto saved = save (*loaded);
        if (! checkedSaves.insert (std::string (static_cast<const char*> (saved.getData()), saved.getSize())).second)
            return;
        if (checkedSaves.size() > kMaxRemembered)
            checkedSaves.clear();

        const auto live = snapshot (*loaded);
        const auto read = readStateBlob (saved.getData(), saved.getSize());
        fuzzRequire ((bool) read, "a saved state is readable");
        for (std::size_t i = 0; i < kParameters.size(); ++i)
            fuzzRequire (read.values->parameters[i] == live.values[i], "a saved state holds every live value");
        fuzzRequire (read.values->uiScale == live.uiScale, "a saved state holds the scale");

        startMoved (*reloaded);
        fuzzRequire (reloaded->restoreState (saved.getData(), saved.getSize()).wasOk(), "a saved state loads again");
        fuzzRequire (snapshot (*reloaded) == live, "a saved state loads again with every value");
        fuzzRequire (save (*reloaded) == saved, "a saved state, loaded and saved again, gives the same bytes");
    }
};
} // namespace quorin
