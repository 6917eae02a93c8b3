/*
 * Builds the presets' part of a popup menu and the dialogs its items open. addPresetItems reads
 * the user's presets once and hands that list to presetList and deleteList, so both submenus show
 * the same files. The item callbacks run later and act through PresetLibrary. Callbacks that touch
 * the controls call the ControlsNow function at that moment and do nothing when it returns null.
 * Dialog parents are held as SafePointers, so a parent deleted while a box is open gives a null
 * parent instead of a dangling one.
 */
#include "PresetMenu.h"

#include "Presets.h"

namespace quorin
{
namespace
{
constexpr const char* kTitle = "QUORIN";

using SafeComponent = juce::Component::SafePointer<juce::Component>;

// The box is shown asynchronously with no callback. If the parent has been deleted, getComponent
// returns null and the box has no associated component.
void showMessage (const juce::String& text, SafeComponent parent)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (kTitle)
                                      .withMessage (text)
                                      .withButton ("OK")
                                      .withAssociatedComponent (parent.getComponent()),
                                  nullptr);
}

// Only a failed result shows anything; a load, save or delete that worked stays silent.
void reportFailure (const juce::Result& result, SafeComponent parent)
{
    if (result.failed())
        showMessage (result.getErrorMessage(), parent);
}

// The first button added (yes) reports 1, so then runs only for it; Cancel reports 0 and does
// nothing.
void askThen (const juce::String& question, const juce::String& yes, SafeComponent parent, std::function<void()> then)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle (kTitle)
                                      .withMessage (question)
                                      .withButton (yes)
                                      .withButton ("Cancel")
                                      .withAssociatedComponent (parent.getComponent()),
                                  [then = std::move (then)] (int button) { if (button == 1) then(); });
}

// The local library only checks whether a user preset with the same file name exists. The save
// lambda builds its own PresetLibrary and asks target again because it may run later, after the
// Replace question, by which time the controls may be gone. For example, typing " Swell " when
// "Swell.preset" exists asks to replace "Swell".
void saveAs (const juce::String& name, ControlsNow target, SafeComponent parent)
{
    const PresetLibrary library;
    auto save = [name, target, parent]
    {
        if (auto* controls = target())
            reportFailure (PresetLibrary().save (name, *controls), parent);
    };

    if (const auto existing = library.findUserPreset (name))
        askThen ("A preset named \"" + existing->name + "\" exists. Replace it?", "Replace", parent, save);
    else
        save();
}

// The window is created with new, and enterModalState's last argument makes the modal manager
// delete it when it is dismissed. Save (or Return) reports 1; Cancel (or Escape) reports 0.
void askForNameAndSave (ControlsNow target, SafeComponent parent)
{
    auto* window = new juce::AlertWindow ("Save preset", "Name of the new preset:", juce::MessageBoxIconType::NoIcon,
                                          parent.getComponent());
    window->addTextEditor ("name", {});
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The window stays alive until its callback has run.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([window, target, parent] (int button)
    {
        // Checked here because the dialog can outlive the controls; saveAs checks again before
        // writing.
        if (button == 1 && target() != nullptr)
            saveAs (window->getTextEditorContents ("name"), target, parent);
    }), true);

    // Typing the name should need no click into the field first.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::AlertWindow> (window)]
    {
        // The SafePointer covers a window that closed before this deferred call ran.
        if (safe != nullptr)
            if (auto* field = safe->getTextEditor ("name"))
                field->grabKeyboardFocus();
    });
}

// PresetLibrary::load leaves the controls untouched when the preset cannot be read, and the box
// then shows why.
void load (const Preset& preset, const ControlsNow& target, SafeComponent parent)
{
    if (auto* controls = target())
        reportFailure (PresetLibrary::load (preset, *controls), parent);
}

// The preset the controls hold now is ticked, so the menu shows what is loaded.
juce::PopupMenu presetList (const ControlsNow& target, SafeComponent parent, const std::vector<Preset>& userPresets)
{
    const auto factory = PresetLibrary::factoryPresets();
    std::optional<Preset> holding;
    if (auto* controls = target())
    {
        auto all = factory;
        all.insert (all.end(), userPresets.begin(), userPresets.end());
        // Factory presets are searched before user ones, and every preset is read each time the
        // menu is built.
        holding = PresetLibrary::presetHolding (currentValues (*controls), all);
    }
    const auto item = [&] (juce::PopupMenu& menu, const Preset& preset)
    {
        // Both the name and the kind must match, so a user preset named like a factory one is not
        // ticked when the factory one is loaded.
        const bool ticked = holding && holding->name == preset.name && holding->isFactory() == preset.isFactory();
        // The preset is captured by value, so the item loads what was listed even if the folder
        // changes before the click.
        menu.addItem (preset.name, true, ticked, [preset, target, parent] { load (preset, target, parent); });
    };

    juce::PopupMenu list;
    for (const auto& preset : factory)
        item (list, preset);

    list.addSectionHeader ("Your presets");
    if (userPresets.empty())
        list.addItem ("(none saved yet)", false, false, [] {});
    for (const auto& preset : userPresets)
        item (list, preset);
    return list;
}

juce::PopupMenu deleteList (SafeComponent parent, const std::vector<Preset>& userPresets)
{
    juce::PopupMenu list;
    for (const auto& preset : userPresets)
        list.addItem (preset.name, [preset, parent]
        {
            // The question shows the full path, so the user sees which file goes; nothing is
            // deleted unless Delete is chosen.
            askThen ("Delete the preset \"" + preset.name + "\"?\n" + preset.file.getFullPathName(), "Delete", parent,
                     [preset, parent] { reportFailure (PresetLibrary::remove (preset), parent); });
        });
    return list;
}
} // namespace

void addPresetItems (juce::PopupMenu& menu, ControlsNow controls, juce::Component* dialogParent)
{
    const SafeComponent parent (dialogParent);
    const auto userPresets = PresetLibrary().userPresets();

    menu.addSubMenu ("Presets", presetList (controls, parent, userPresets));
    menu.addItem ("Save preset...", [controls, parent] { askForNameAndSave (controls, parent); });
    // Disabled when there are no user presets, since factory presets cannot be deleted.
    menu.addSubMenu ("Delete preset", deleteList (parent, userPresets), ! userPresets.empty());
}
} // namespace quorin
