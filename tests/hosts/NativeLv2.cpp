/*
 * Hosts the LV2 build through lilv as a juce::AudioPluginInstance, so tests can drive it the way
 * they drive the VST3. A World loads the LV2 vocabulary and the bundle, finds the plug-in by
 * kPluginUri and lists its presets. NativeLv2Instance owns that World, mirrors each control port
 * as a PortParameter plus an inverted bypass, and connects the ports to its own buffers. Parameter
 * values reach the plug-in only when writeControls copies them into the port buffers: before
 * activation, on every block and on every state save. The free functions at the end create
 * instances, describe bundles, and turn an instance's values and scale into a PARAMS blob and
 * back.
 */
#include "NativeLv2.h"

#include "Lv2Ports.h"
#include "rules/Parameters.h"
#include "rules/PortValues.h"
#include "state/StateReader.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace quorin
{
namespace
{
using namespace quorin::lv2;

// URIDs for everything the plug-in and this host map; the plug-in maps only
// while it is instantiated, on the thread that creates it.
class UridMap
{
public:
    // The features store this object's address as their handle, so a UridMap must stay where it
    // was built; World keeps it as a member and is never copied here.
    UridMap()
    {
        mapFeature = { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
        unmapFeature = { this, [] (LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<UridMap*> (h)->unmap (urid); } };
        mapData = { LV2_URID__map, &mapFeature };
        unmapData = { LV2_URID__unmap, &unmapFeature };
    }

    // Each ID is a position in uris plus one, so 0 is never handed out. The first URI maps to 1,
    // the second to 2, and mapping the first again finds it and returns 1. The lookup is a linear
    // search that compares string contents.
    LV2_URID map (const char* uri)
    {
        const auto found = std::find (uris.begin(), uris.end(), uri);
        if (found != uris.end())
            return (LV2_URID) (found - uris.begin() + 1);
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    // Any ID outside 1 to uris.size(), including 0, unmaps to null.
    const char* unmap (LV2_URID urid) const
    {
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};
    LV2_Feature mapData {}, unmapData {};

private:
    std::vector<std::string> uris;
};

// A lilv world that holds the LV2 vocabulary and the bundle under test only:
// an installed QUORIN must not stand in for the build.
struct World
{
    // The world is created when this member is initialised, before the constructor body sets its
    // options.
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    UridMap urids;

    explicit World (const juce::File& bundle)
    {
        // The search path is set to this one directory before load_all, so load_all reads it
        // instead of lilv's default path. The bundle itself is loaded separately below.
        LilvNode* path = lilv_new_string (world, "/usr/lib/lv2");
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
        lilv_node_free (path);
        lilv_world_load_all (world);

        // The bundle is passed as a directory URI ending in a slash, which is the form lilv
        // expects for a bundle.
        LilvNode* bundleUri = lilv_new_file_uri (world, nullptr, (bundle.getFullPathName() + "/").toRawUTF8());
        lilv_world_load_bundle (world, bundleUri);
        lilv_node_free (bundleUri);

        LilvNode* uri = lilv_new_uri (world, kPluginUri);
        // plugin stays null when no plug-in with kPluginUri is found. Callers check that first,
        // and presets are then left empty.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        if (plugin != nullptr)
            loadPresets();
    }

    ~World()
    {
        // The preset URIs are duplicates owned by this object, so they are freed before the world
        // that made them.
        for (const auto& preset : presets)
            lilv_node_free (preset.first);
        lilv_world_free (world);
    }

    juce::String text (const LilvNode* node) const
    {
        // A null node, such as a preset with no label, gives an empty string.
        return node != nullptr ? juce::String::fromUTF8 (lilv_node_as_string (node)) : juce::String();
    }

    // The bundle's presets, their URIs and labels, in the order of their labels.
    std::vector<std::pair<LilvNode*, juce::String>> presets;

private:
    void loadPresets()
    {
        auto& result = presets;
        LilvNode* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
        LilvNode* label = lilv_new_uri (world, LILV_NS_RDFS "label");
        LilvNodes* related = lilv_plugin_get_related (plugin, presetClass);
        LILV_FOREACH (nodes, i, related)
        {
            const LilvNode* preset = lilv_nodes_get (related, i);
            // load_resource reads the preset's description into the world, so that its label can
            // then be looked up.
            lilv_world_load_resource (world, preset);
            LilvNode* name = lilv_world_get (world, preset, label, nullptr);
            result.emplace_back (lilv_node_duplicate (preset), text (name));
            lilv_node_free (name);
        }
        lilv_nodes_free (related);
        lilv_node_free (label);
        lilv_node_free (presetClass);
        // std::sort is not stable, so presets that share a label have no fixed order among
        // themselves.
        std::sort (result.begin(), result.end(), [] (const auto& a, const auto& b) { return a.second < b.second; });
    }
};

// One of the plug-in's input controls as a host's generic control: the
// normalised value spans the port's range linearly.
class PortParameter : public juce::HostedAudioProcessorParameter
{
public:
    // The parameter starts at the port's default. Normalising is linear: with minimum 0 and
    // maximum 10, a port value of 2.5 is stored as 0.25.
    PortParameter (juce::String symbolIn, juce::String nameIn, float minimumIn, float maximumIn, float defaultIn, bool invertedIn)
        : symbol (std::move (symbolIn)), name (std::move (nameIn)), minimum (minimumIn), maximum (maximumIn), defaultPort (defaultIn),
          inverted (invertedIn)
    {
        setPortValue (defaultPort);
    }

    juce::String getParameterID() const override { return symbol; }
    float getValue() const override { return value.load(); }
    // Values from the host are clamped to 0..1 before they are stored.
    void setValue (float newValue) override { value.store (juce::jlimit (0.0f, 1.0f, newValue)); }
    float getDefaultValue() const override { return normalise (defaultPort); }
    juce::String getName (int length) const override { return name.substring (0, length); }
    juce::String getLabel() const override { return {}; }
    // The text is read as a port value, not a normalised one, and then normalised.
    float getValueForText (const juce::String& text) const override { return normalise (text.getFloatValue()); }

    // The host's bypass is the plug-in's "enabled" port, which reads the other way round.
    float portValue() const
    {
        // When inverted, a stored 0.25 reads back as 0.75 before scaling, so for the enabled port
        // a bypass of 1 gives a port value of 0.
        const float v = inverted ? 1.0f - value.load() : value.load();
        return minimum + v * (maximum - minimum);
    }

    void setPortValue (float port)
    {
        // A port value outside the range is clamped first, so setting 12 on a 0..10 port stores 1.
        const float v = normalise (port);
        value.store (inverted ? 1.0f - v : v);
    }

    const juce::String symbol;

private:
    float normalise (float port) const { return juce::jlimit (0.0f, 1.0f, (port - minimum) / (maximum - minimum)); }

    const juce::String name;
    const float minimum, maximum, defaultPort;
    const bool inverted;
    std::atomic<float> value { 0.0f };
};

// Capacity of the atom buffer connected to the time port; writeTime builds each block's sequence
// in it.
constexpr size_t kTimeBufferBytes = 1024;

class NativeLv2Instance : public juce::AudioPluginInstance
{
public:
    // Control i lands in controls[i], which follows the order of kParameters, while its port
    // number comes from controlPort (i). rawValues and setRawValues rely on this order.
    NativeLv2Instance (std::unique_ptr<World> worldIn, double rate)
        : AudioPluginInstance (BusesProperties()
                                   .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                   .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          world (std::move (worldIn)), sampleRate (rate)
    {
        const auto* plugin = world->plugin;
        for (int i = 0; i < kParameterCount; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, controlPort (i));
            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            // lilv_port_get_range and lilv_port_get_name return new nodes, which are freed below.
            // The symbol node belongs to the port and is not freed.
            lilv_port_get_range (plugin, port, &def, &min, &max);
            LilvNode* portName = lilv_port_get_name (plugin, port);
            auto parameter = std::make_unique<PortParameter> (
                world->text (lilv_port_get_symbol (plugin, port)), world->text (portName),
                lilv_node_as_float (min), lilv_node_as_float (max), lilv_node_as_float (def), false);
            controls.push_back (parameter.get());
            addHostedParameter (std::move (parameter));
            for (auto* node : { def, min, max, portName })
                lilv_node_free (node);
        }
        // The bypass is a separate 0..1 parameter on the enabled port, with a default of 1. It is
        // inverted, so a host bypass of 0 keeps the plug-in enabled.
        auto enabled = std::make_unique<PortParameter> ("enabled", "Enabled", 0.0f, 1.0f, 1.0f, true);
        bypass = enabled.get();
        addHostedParameter (std::move (enabled));

        auto& urids = world->urids;
        // The forge and every URID this host needs are mapped through the same map that the
        // plug-in is given.
        lv2_atom_forge_init (&forge, &urids.mapFeature);
        timePosition = urids.map (LV2_TIME__Position);
        beatsPerMinute = urids.map (LV2_TIME__beatsPerMinute);
        speed = urids.map (LV2_TIME__speed);
        atomFloat = urids.map (LV2_ATOM__Float);
        atomInt = urids.map (LV2_ATOM__Int);
        uiScaleKey = urids.map (kUiScaleKey);

        // Only map and unmap are offered, and the list ends in null as LV2 requires.
        const LV2_Feature* features[] { &urids.mapData, &urids.unmapData, nullptr };
        instance = lilv_plugin_instantiate (plugin, sampleRate, features);
        // If instantiation fails, instance stays null and no port is connected; createNativeLv2
        // checks instantiated() and discards the object.
        if (instance == nullptr)
            return;
        // portValues is indexed by port number, and every port from kFirstControlPort up to, but
        // not including, kTimePort reads its own entry in it.
        for (unsigned port = kFirstControlPort; port < kTimePort; ++port)
            lilv_instance_connect_port (instance, port, &portValues[port]);
        // The time port reads the atom sequence that writeTime builds in timeBuffer, whose
        // uint64_t elements keep it 8-byte aligned.
        lilv_instance_connect_port (instance, kTimePort, timeBuffer.data());
    }

    ~NativeLv2Instance() override
    {
        if (instance != nullptr)
        {
            // Activation and deactivation are kept in pairs, so only an active instance is
            // deactivated before it is freed.
            if (active)
                lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool instantiated() const { return instance != nullptr; }

    //==========================================================================
    const juce::String getName() const override { return world->text (lilv_plugin_get_name (world->plugin)); }

    void fillInPluginDescription (juce::PluginDescription& description) const override
    {
        description.name = getName();
        description.pluginFormatName = "LV2";
        description.fileOrIdentifier = kPluginUri;
        description.numInputChannels = description.numOutputChannels = 2;
    }

    // Controls are written before activation so the plug-in starts from the current values. An
    // active instance is deactivated first so the calls stay paired, and blockCount restarts so
    // the next block runs in place. The output buffer always has at least one frame, even when
    // maximumBlock is 0.
    void prepareToPlay (double rate, int maximumBlock) override
    {
        jassert (rate == sampleRate);   // LV2 fixes the rate at instantiation
        juce::ignoreUnused (rate);
        separateOutput.setSize (2, std::max (1, maximumBlock));
        writeControls();
        if (active)
            lilv_instance_deactivate (instance);
        lilv_instance_activate (instance);
        active = true;
        blockCount = 0;
    }

    void releaseResources() override
    {
        if (active)
            lilv_instance_deactivate (instance);
        active = false;
    }

    // Every other block runs with separate output buffers, the rest in
    // place, so both ways a host may connect the ports are heard.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const int frames = buffer.getNumSamples();
        writeControls();
        writeTime();

        // Example: blocks 0, 2 and 4 run in place, while 1, 3 and 5 run into separateOutput, which
        // is then copied over the host buffer. A block longer than separateOutput always runs in
        // place.
        const bool inPlace = (blockCount++ % 2) == 0 || frames > separateOutput.getNumSamples();
        for (unsigned ch = 0; ch < 2; ++ch)
        {
            // The audio ports are connected afresh on every block, to whichever buffers this block
            // uses.
            lilv_instance_connect_port (instance, kInputLeft + ch, buffer.getWritePointer ((int) ch));
            lilv_instance_connect_port (instance, kOutputLeft + ch,
                                        inPlace ? buffer.getWritePointer ((int) ch) : separateOutput.getWritePointer ((int) ch));
        }
        lilv_instance_run (instance, (uint32_t) frames);
        if (! inPlace)
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, separateOutput, ch, 0, frames);
    }
    using AudioPluginInstance::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
            && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }

    // The bundle's presets are the programs, as a host's preset menu lists them.
    int getNumPrograms() override { return (int) world->presets.size(); }
    // Presets are applied by label through applyPreset, not by program index, so this always
    // reports 0 and setCurrentProgram does nothing.
    int getCurrentProgram() override { return 0; }
    const juce::String getProgramName (int index) override
    {
        const auto& presets = world->presets;
        return index >= 0 && index < (int) presets.size() ? presets[(size_t) index].second : juce::String();
    }
    void setCurrentProgram (int) override {}
    void changeProgramName (int, const juce::String&) override {}

    //==========================================================================
    // A session as lilv saves one: the input ports' values and the plug-in's own state.
    void getStateInformation (juce::MemoryBlock& destination) override
    {
        // Controls are written first so the saved state matches the parameters. lilv gets port
        // values from getPortValue, and the state is written as text under a fixed session URI,
        // without the terminating zero.
        writeControls();

        auto& urids = world->urids;
        LilvState* state = lilv_state_new_from_instance (world->plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr, nullptr,
                                                         getPortValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        char* text = lilv_state_to_string (world->world, &urids.mapFeature, &urids.unmapFeature, state, "urn:quorin:session", nullptr);
        destination.replaceAll (text, std::strlen (text));
        lilv_free (text);
        lilv_state_free (state);
    }

    void setStateInformation (const void* data, int size) override
    {
        const juce::String text = juce::String::fromUTF8 (static_cast<const char*> (data), size);
        // Text that lilv cannot parse leaves the instance unchanged. Restored port values go
        // through setPortValue into the parameters, and they reach the ports at the next
        // writeControls.
        LilvState* state = lilv_state_new_from_string (world->world, &world->urids.mapFeature, text.toRawUTF8());
        if (state == nullptr)
            return;
        lilv_state_restore (state, instance, setPortValue, this, 0, nullptr);
        lilv_state_free (state);
    }

    // Only the first preset with a matching label that also loads is applied. A label for which
    // nothing loads returns false.
    bool applyPreset (const juce::String& label)
    {
        bool applied = false;
        for (const auto& [uri, name] : world->presets)
            if (name == label && ! applied)
                if (LilvState* state = lilv_state_new_from_world (world->world, &world->urids.mapFeature, uri))
                {
                    lilv_state_restore (state, instance, setPortValue, this, 0, nullptr);
                    lilv_state_free (state);
                    applied = true;
                }
        return applied;
    }

    //==========================================================================
    // The plug-in's values as raw parameter values, and its scale.
    std::array<float, kParameterCount> rawValues() const
    {
        // Each parameter's current port value is converted through portToRaw, in kParameters
        // order.
        std::array<float, kParameterCount> raw {};
        for (int i = 0; i < kParameterCount; ++i)
            raw[(size_t) i] = portToRaw (i, controls[(size_t) i]->portValue());
        return raw;
    }

    // Only the parameters are set here; the plug-in sees the new values at the next writeControls.
    void setRawValues (const std::array<float, kParameterCount>& raw)
    {
        for (int i = 0; i < kParameterCount; ++i)
            controls[(size_t) i]->setPortValue (rawToPort (i, raw[(size_t) i]));
    }

    // Runs the plug-in's state save with a store callback that keeps only an int32 stored under
    // uiScaleKey and accepts every other entry. The callback is a lambda without captures so that
    // it converts to a function pointer; this and the result pointer travel through the handle
    // instead. Returns nullopt when the plug-in has no state interface or stores no such entry.
    std::optional<int> uiScale()
    {
        std::optional<int> scale;
        if (const auto* iface = stateInterface())
        {
            struct Capture { NativeLv2Instance* self; std::optional<int>* scale; } capture { this, &scale };
            iface->save (lilv_instance_get_handle (instance),
                         [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) {
                             auto& c = *static_cast<Capture*> (h);
                             if (key == c.self->uiScaleKey && type == c.self->atomInt && size == sizeof (int32_t))
                                 *c.scale = *static_cast<const int32_t*> (value);
                             return LV2_STATE_SUCCESS;
                         },
                         &capture, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        }
        return scale;
    }

    // The retrieve callback offers only uiScaleKey, as an int32 atom, and answers every other key
    // with null, as if that key were absent.
    void restoreUiScale (int scale)
    {
        if (const auto* iface = stateInterface())
        {
            struct Offer { NativeLv2Instance* self; int32_t scale; } offer { this, scale };
            iface->restore (lilv_instance_get_handle (instance),
                            [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
                                auto& o = *static_cast<Offer*> (h);
                                if (key != o.self->uiScaleKey)
                                    return nullptr;
                                *size = sizeof o.scale;
                                *type = o.self->atomInt;
                                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                                return &o.scale;
                            },
                            &offer, 0, nullptr);
        }
    }

private:
    const LV2_State_Interface* stateInterface() const
    {
        // Null when the plug-in offers no state interface, in which case uiScale and
        // restoreUiScale do nothing.
        return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    }

    // The parameters into the control ports' buffers, which the plug-in reads.
    void writeControls()
    {
        // Control i goes to port controlPort (i), and the enabled port takes the bypass
        // parameter's inverted value.
        for (int i = 0; i < kParameterCount; ++i)
            portValues[controlPort (i)] = controls[(size_t) i]->portValue();
        portValues[kEnabledPort] = bypass->portValue();
    }

    // The play head's tempo as the host's transport sends it: a
    // time:Position at the block's start.
    void writeTime()
    {
        // The forge restarts at the start of the buffer on every block, so each block sends a new
        // sequence. The sequence is written even when there is no tempo, and it stays empty when
        // the play head, position or bpm is missing. With a tempo, it holds one time:Position at
        // frame 0 with speed 1 and that tempo.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (timeBuffer.data()), kTimeBufferBytes);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        std::optional<double> bpm;
        if (auto* head = getPlayHead())
            if (const auto position = head->getPosition())
                if (const auto hostBpm = position->getBpm())
                    bpm = *hostBpm;
        if (bpm)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, timePosition);
            lv2_atom_forge_key (&forge, speed);
            lv2_atom_forge_float (&forge, 1.0f);
            lv2_atom_forge_key (&forge, beatsPerMinute);
            lv2_atom_forge_float (&forge, (float) *bpm);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
    }

    PortParameter* parameterFor (const char* symbol) const
    {
        // The bypass symbol is checked before the controls, and an unknown symbol gives null.
        if (bypass->symbol == symbol)
            return bypass;
        for (auto* control : controls)
            if (control->symbol == symbol)
                return control;
        return nullptr;
    }

    // lilv calls this while saving, with user pointing at the instance. The value is kept in
    // savedValues under its symbol, so the returned pointer stays valid after this returns;
    // std::map elements do not move when others are added. A symbol with no parameter is reported
    // as null.
    static const void* getPortValue (const char* symbol, void* user, uint32_t* size, uint32_t* type)
    {
        auto& self = *static_cast<NativeLv2Instance*> (user);
        auto* parameter = self.parameterFor (symbol);
        if (parameter == nullptr)
            return nullptr;
        self.savedValues[symbol] = parameter->portValue();
        *size = sizeof (float);
        *type = self.atomFloat;
        return &self.savedValues[symbol];
    }

    // Only a value that is float-typed and float-sized is applied; any other entry is ignored
    // without an error.
    static void setPortValue (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
    {
        auto& self = *static_cast<NativeLv2Instance*> (user);
        if (auto* parameter = self.parameterFor (symbol); parameter != nullptr && type == self.atomFloat && size == sizeof (float))
            parameter->setPortValue (*static_cast<const float*> (value));
    }

    std::unique_ptr<World> world;
    double sampleRate;
    LilvInstance* instance = nullptr;
    bool active = false;
    int blockCount = 0;
    std::vector<PortParameter*> controls;
    PortParameter* bypass = nullptr;
    // Indexed by port number and sized for all kPortCount ports, although only the ports from
    // kFirstControlPort up to kTimePort are connected to it.
    std::array<float, kPortCount> portValues {};
    std::map<std::string, float> savedValues;
    std::array<uint64_t, kTimeBufferBytes / sizeof (uint64_t)> timeBuffer {};
    juce::AudioBuffer<float> separateOutput;
    LV2_Atom_Forge forge {};
    LV2_URID timePosition = 0, beatsPerMinute = 0, speed = 0, atomFloat = 0, atomInt = 0;

public:
    LV2_URID uiScaleKey = 0;
};
} // namespace

// Builds a World only to read metadata, without making an instance. The name and author nodes are
// new and are freed here, while the class label belongs to the plug-in class. presetNames keep the
// World's label order.
std::optional<Lv2PluginInfo> describeLv2Bundle (const juce::File& bundle, juce::String& error)
{
    World world (bundle);
    if (world.plugin == nullptr)
    {
        error = "lilv finds no plug-in <" + juce::String (kPluginUri) + "> in " + bundle.getFullPathName();
        return std::nullopt;
    }

    Lv2PluginInfo info;
    const auto* plugin = world.plugin;
    info.uri = kPluginUri;
    LilvNode* name = lilv_plugin_get_name (plugin);
    LilvNode* author = lilv_plugin_get_author_name (plugin);
    info.name = world.text (name);
    info.author = world.text (author);
    info.className = world.text (lilv_plugin_class_get_label (lilv_plugin_get_class (plugin)));
    lilv_node_free (name);
    lilv_node_free (author);
    for (const auto& preset : world.presets)
        info.presetNames.add (preset.second);
    return info;
}

// The World is moved into the instance, which keeps it alive for its own lifetime. Each of the two
// failures leaves its own message in error.
std::unique_ptr<juce::AudioPluginInstance> createNativeLv2 (const juce::File& bundle, double sampleRate, juce::String& error)
{
    auto world = std::make_unique<World> (bundle);
    if (world->plugin == nullptr)
    {
        error = "lilv finds no plug-in <" + juce::String (kPluginUri) + "> in " + bundle.getFullPathName();
        return nullptr;
    }
    auto instance = std::make_unique<NativeLv2Instance> (std::move (world), sampleRate);
    if (! instance->instantiated())
    {
        error = "lilv could not instantiate the plug-in in " + bundle.getFullPathName();
        return nullptr;
    }
    return instance;
}

// Works only on instances made by createNativeLv2; any other instance gives nullopt.
std::optional<juce::MemoryBlock> exportNativeLv2Blob (juce::AudioPluginInstance& plugin)
{
    auto* native = dynamic_cast<NativeLv2Instance*> (&plugin);
    if (native == nullptr)
        return std::nullopt;

    // As the processor writes its state: the entries ordered by ID, the scale on the root.
    const auto raw = native->rawValues();
    // The entries are ordered by strcmp on their IDs, which is byte order, while raw stays in
    // kParameters order and is indexed through order.
    std::vector<int> order (kParameterCount);
    for (int i = 0; i < kParameterCount; ++i)
        order[(size_t) i] = i;
    std::sort (order.begin(), order.end(), [] (int a, int b) { return std::strcmp (kParameters[(size_t) a].id, kParameters[(size_t) b].id) < 0; });

    juce::XmlElement params ("PARAMS");
    for (const int i : order)
    {
        auto* param = params.createNewChildElement ("PARAM");
        param->setAttribute ("id", kParameters[(size_t) i].id);
        param->setAttribute ("value", (double) raw[(size_t) i]);
    }
    // A plug-in that reports no scale is written with kDefaultUiScale.
    params.setAttribute ("ui_scale", native->uiScale().value_or (kDefaultUiScale));
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (params, blob);
    return blob;
}

bool importNativeLv2Blob (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob)
{
    auto* native = dynamic_cast<NativeLv2Instance*> (&plugin);
    const auto read = readStateBlob (blob.getData(), blob.getSize());
    // A failed read or an instance of another type returns false, and nothing is changed.
    if (native == nullptr || ! read)
        return false;

    std::array<float, kParameterCount> raw {};
    // A parameter missing from the blob takes its default from kParameters.
    for (int i = 0; i < kParameterCount; ++i)
        raw[(size_t) i] = read.values->parameters[(size_t) i].value_or (kParameters[(size_t) i].defaultValue);
    native->setRawValues (raw);
    // The scale is restored only when the blob has one. The values reach the ports at the next
    // writeControls.
    if (read.values->uiScale)
        native->restoreUiScale (*read.values->uiScale);
    return true;
}

bool applyNativeLv2Preset (juce::AudioPluginInstance& plugin, const juce::String& label)
{
    auto* native = dynamic_cast<NativeLv2Instance*> (&plugin);
    // False for an instance of another type, or for a label for which no preset loads.
    return native != nullptr && native->applyPreset (label);
}
} // namespace quorin
