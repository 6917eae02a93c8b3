// "Save current state..." and "Load a saved state..." as the window runs them:
// a file that cannot be loaded or written is said, naming it, and changes
// neither the processor nor the remembered last file.

#include "StateFileActions.h"

#include "ProcessorFixture.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

namespace quorin
{
namespace
{
// A processor with non-default values, a PropertySet that already remembers a last file, and
// StateFileActions wired to both. Each message the actions give is collected as "title: message",
// so tests can check how many there were, their title and the path they name.
struct ActionsRig
{
    ActionsRig()
    {
        // Non-default values make any change a failed load might make show up in state().
        setParam (processor, quorin::parameterId (quorin::kMixIndex), 0.25f);
        setParam (processor, quorin::parameterId (quorin::kRepeatsIndex), 7.0f);
        // The remembered file is never written; it only lets tests see that lastFile is unchanged
        // after a failure.
        settings.setValue (StateFileActions::kLastFileKey, remembered.getFullPathName());
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Members are initialised in declaration order: scratch comes before folder and remembered,
    // which read it, and processor, settings and told come before actions, whose lambdas capture
    // them.
    ScratchFolder scratch { "quorin-actions" };
    juce::File folder = scratch.folder;
    juce::File remembered = scratch["remembered.quorin"];
    QuorinProcessor processor;
    juce::PropertySet settings;
    juce::StringArray told;
    StateFileActions actions { settings, [this] { return &processor; },
                               [this] (const juce::String& title, const juce::String& message) { told.add (title + ": " + message); } };
};

// Returns the file, so the case table can create and list each one in a single expression.
juce::File writeFile (const juce::File& folder, const char* name, const void* data, size_t size)
{
    auto file = folder.getChildFile (name);
    file.replaceWithData (data, size);
    return file;
}
} // namespace

TEST (StateFileActions, AFileThatCannotBeLoadedIsSaidAndChangesNothing)
{
    ActionsRig rig;
    const auto folder = rig.folder;

    juce::MemoryBlock good;
    rig.processor.getStateInformation (good);
    // sizeof counts the terminating zero, so this file holds it. The XML file below drops that
    // byte with the minus one.
    const char random[] = "\x13\x9a\x00\xffQUORIN?\x7f";
    const char otherXml[] = "<?xml version=\"1.0\"?><PLUGIN name=\"other\"/>";

    // Six ways a load must fail: an empty file, arbitrary bytes, half of a valid state, another
    // plugin's XML, a file that does not exist, and a folder.
    const juce::File cases[] = {
        writeFile (folder, "empty.quorin", "", 0),
        writeFile (folder, "random.quorin", random, sizeof (random)),
        writeFile (folder, "truncated.quorin", good.getData(), good.getSize() / 2),
        writeFile (folder, "other.xml", otherXml, sizeof (otherXml) - 1),
        folder.getChildFile ("missing.quorin"),
        folder,
    };

    // One snapshot serves every case, so each failed load must leave the state byte-for-byte equal
    // and the remembered file unchanged.
    const auto before = rig.state();
    for (const auto& file : cases)
    {
        SCOPED_TRACE (file.getFileName());
        rig.told.clear();

        EXPECT_TRUE (rig.actions.loadFrom (file).failed());

        // Exactly one message per failure: no message at all, or two, fails the case.
        ASSERT_EQ (rig.told.size(), 1);
        EXPECT_TRUE (rig.told[0].startsWith (StateFileActions::kLoadTitle)) << rig.told[0];
        EXPECT_TRUE (rig.told[0].contains (file.getFullPathName())) << rig.told[0];
        EXPECT_EQ (rig.state(), before);
        EXPECT_EQ (rig.actions.lastFile(), rig.remembered);
    }
}

TEST (StateFileActions, AFailedSaveIsSaidAndNotRememberedAGoodOneIsAndLoadsBack)
{
    ActionsRig rig;
    const auto folder = rig.folder;

    // The scratch folder itself and a path under folders that do not exist are both unwritable.
    for (const auto& unwritable : { folder, folder.getChildFile ("no/such/folder/state.quorin") })
    {
        SCOPED_TRACE (unwritable.getFullPathName());
        rig.told.clear();
        EXPECT_TRUE (rig.actions.saveTo (unwritable).failed());
        ASSERT_EQ (rig.told.size(), 1);
        EXPECT_TRUE (rig.told[0].startsWith (StateFileActions::kSaveTitle)) << rig.told[0];
        EXPECT_TRUE (rig.told[0].contains (unwritable.getFullPathName())) << rig.told[0];
        EXPECT_EQ (rig.actions.lastFile(), rig.remembered);
    }

    rig.told.clear();
    const auto saved = folder.getChildFile ("saved.quorin");
    ASSERT_TRUE (rig.actions.saveTo (saved).wasOk());
    // Only a successful save changes the remembered file.
    EXPECT_EQ (rig.actions.lastFile(), saved);

    // The snapshot holds mix 0.25. Setting 0.9 and then loading must bring it back, which proves
    // the load replaced the value.
    const auto before = rig.state();
    setParam (rig.processor, quorin::parameterId (quorin::kMixIndex), 0.9f);
    ASSERT_TRUE (rig.actions.loadFrom (saved).wasOk());
    EXPECT_EQ (rig.state(), before);
    // told was cleared before the good save, so neither the good save nor the load gave any
    // message.
    EXPECT_TRUE (rig.told.isEmpty());
}
// The save dialog proposes a name with the state files' extension: the last
// file as it was, else the preset shown, else "QUORIN state", in the last
// file's folder or in Documents; a name typed without an extension gets it.
TEST (StateFileActions, TheSaveDialogProposesANameWithTheExtension)
{
    ActionsRig rig;
    // With no name given, the remembered file is proposed as is, since it already has the state
    // extension.
    EXPECT_EQ (rig.actions.proposedSaveFile(), rig.remembered);
    EXPECT_EQ (rig.actions.proposedSaveFile ("Dark Ten-Repeat Wash"), rig.folder.getChildFile ("Dark Ten-Repeat Wash.quorin"));
    // Characters a file name cannot hold are passed through createLegalFileName before the
    // extension is added.
    EXPECT_EQ (rig.actions.proposedSaveFile ("a/b: c"), rig.folder.getChildFile (juce::File::createLegalFileName ("a/b: c") + ".quorin"));

    rig.settings.setValue (StateFileActions::kLastFileKey, rig.folder.getChildFile ("old").getFullPathName());
    // A remembered name without the extension gets it: "old" becomes "old.quorin" in the same
    // folder.
    EXPECT_EQ (rig.actions.proposedSaveFile(), rig.folder.getChildFile ("old.quorin"));

    rig.settings.removeValue (StateFileActions::kLastFileKey);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    EXPECT_EQ (rig.actions.proposedSaveFile(), documents.getChildFile ("QUORIN state.quorin"));

    EXPECT_EQ (StateFileActions::withStateSuffix (rig.folder.getChildFile ("mine")), rig.folder.getChildFile ("mine.quorin"));
    // An existing extension is kept even when it is not the state files' extension.
    EXPECT_EQ (StateFileActions::withStateSuffix (rig.folder.getChildFile ("mine.state")), rig.folder.getChildFile ("mine.state"));
}
} // namespace quorin
