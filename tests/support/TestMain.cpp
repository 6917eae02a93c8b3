#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The processor, its parameters and the editor need JUCE's message manager;
// one initialiser for the whole run keeps every test on the same footing.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
