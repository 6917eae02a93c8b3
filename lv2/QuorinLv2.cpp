// QUORIN as an LV2 plug-in: the block path of quorin_core behind LV2's plain
// C interface. Seven control ports in the units a musician reads, the window
// and the division as output ports, the host's bypass, the host's tempo from
// an optional atom port, and the panel's scale through the state extension.
//
// Nothing is required of the host: urid:map, when given, lets the plug-in
// read the tempo and keep its state; without it the tempo is 120 BPM. run()
// takes any block length from 1, in place or not, and neither allocates nor
// locks.

#include "Lv2Ports.h"

#include "BlockProcessor.h"
#include "rules/Controls.h"
#include "rules/PortValues.h"
#include "rules/Window.h"
#include "state/Base64.h"
#include "state/StateReader.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#if defined(__SSE__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <string>

namespace
{
using namespace quorin;
using namespace quorin::lv2;

struct Urids
{
    LV2_URID atomBlank = 0, atomObject = 0, atomFloat = 0, atomDouble = 0, atomInt = 0, atomLong = 0, atomString = 0;
    LV2_URID timePosition = 0, timeBeatsPerMinute = 0;
    LV2_URID patchSet = 0, patchProperty = 0, patchValue = 0, atomUrid = 0;
    LV2_URID uiScale = 0, legacyState = 0;
    std::array<LV2_URID, kParameterCount> held {};

    void map (LV2_URID_Map& m)
    {
        const auto uri = [&m] (const char* text) { return m.map (m.handle, text); };
        atomBlank = uri (LV2_ATOM__Blank);
        atomObject = uri (LV2_ATOM__Object);
        atomFloat = uri (LV2_ATOM__Float);
        atomDouble = uri (LV2_ATOM__Double);
        atomInt = uri (LV2_ATOM__Int);
        atomLong = uri (LV2_ATOM__Long);
        atomString = uri (LV2_ATOM__String);
        timePosition = uri (LV2_TIME__Position);
        timeBeatsPerMinute = uri (LV2_TIME__beatsPerMinute);
        patchSet = uri (LV2_PATCH__Set);
        atomUrid = uri (LV2_ATOM__URID);
        patchProperty = uri (LV2_PATCH__property);
        patchValue = uri (LV2_PATCH__value);
        uiScale = uri (kUiScaleKey);
        legacyState = uri (kLegacyStateKey);
        for (int i = 0; i < kParameterCount; ++i)
            held[(size_t) i] = uri ((std::string (kHeldValueKeyPrefix) + kParameters[(size_t) i].id).c_str());
    }
};

// A value restored from a session of the earlier build, which had no control
// ports: it stands in for its control until the host moves that control.
struct HeldValue
{
    std::optional<float> raw;
    float portSeen = std::numeric_limits<float>::quiet_NaN();   // the port's value when the hold began
};

struct Quorin
{
    double sampleRate = 48000.0;
    LV2_URID_Map* map = nullptr;
    Urids urids;

    std::array<float*, 4> audio {};
    std::array<const float*, kParameterCount> controls {};
    float* windowSeconds = nullptr;
    float* division = nullptr;
    float* uiScaleOut = nullptr;
    const float* enabled = nullptr;
    const LV2_Atom_Sequence* time = nullptr;

    BlockProcessor block;
    bool prepared = false;
    double hostBpm = 0.0;   // 0 until the host sends a tempo
    std::array<HeldValue, kParameterCount> held {};
    std::atomic<int> uiScale { kDefaultUiScale };
};

//==============================================================================
// Reading the ports.

float rawControl (Quorin& q, int index) noexcept
{
    const float* port = q.controls[(size_t) index];
    const float portValue = port != nullptr ? *port : rawToPort (index, kParameters[(size_t) index].defaultValue);

    auto& hold = q.held[(size_t) index];
    if (hold.raw)
    {
        if (std::isnan (hold.portSeen))
            hold.portSeen = portValue;
        if (portValue == hold.portSeen)
            return *hold.raw;
        hold.raw.reset();   // the host has moved the control: it wins from now on
    }
    return portToRaw (index, portValue);
}

BlockControls readControls (Quorin& q) noexcept
{
    std::array<float, kParameterCount> raw {};
    for (int i = 0; i < kParameterCount; ++i)
        raw[(size_t) i] = rawControl (q, i);

    // The host's bypass (lv2:enabled at 0 or below) and BYPASS are one switch
    // for the sound: either one passes the input through.
    if (q.enabled != nullptr && ! (*q.enabled > 0.0f))
        raw[kBypassIndex] = 1.0f;

    return { raw[kMixIndex], raw[kClockIndex], raw[kSpeedIndex], raw[kVolumeIndex],
             raw[kRepeatsIndex], raw[kSyncIndex], raw[kBypassIndex] };
}

double tempo (const Quorin& q) noexcept
{
    return q.hostBpm > kMinUsableBpm ? q.hostBpm : kFallbackBpm;
}

std::optional<double> numberAtom (const Urids& u, const LV2_Atom* atom) noexcept
{
    if (atom == nullptr)
        return std::nullopt;
    if (atom->type == u.atomFloat)  return (double) reinterpret_cast<const LV2_Atom_Float*> (atom)->body;
    if (atom->type == u.atomDouble) return reinterpret_cast<const LV2_Atom_Double*> (atom)->body;
    if (atom->type == u.atomInt)    return (double) reinterpret_cast<const LV2_Atom_Int*> (atom)->body;
    if (atom->type == u.atomLong)   return (double) reinterpret_cast<const LV2_Atom_Long*> (atom)->body;
    return std::nullopt;
}

// A time:Position's tempo; bar and beat need nothing from this effect, which
// follows the tempo but not the phase.
void readPosition (Quorin& q, const LV2_Atom_Object* object) noexcept
{
    if (object->body.otype != q.urids.timePosition)
        return;
    const LV2_Atom* bpm = nullptr;
    lv2_atom_object_get (object, q.urids.timeBeatsPerMinute, &bpm, 0);
    if (const auto value = numberAtom (q.urids, bpm); value && std::isfinite (*value))
        q.hostBpm = *value;
}

// The UI's patch:Set of the panel scale.
void readPatchSet (Quorin& q, const LV2_Atom_Object* object) noexcept
{
    if (object->body.otype != q.urids.patchSet)
        return;
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get (object, q.urids.patchProperty, &property, q.urids.patchValue, &value, 0);
    if (property == nullptr || property->type != q.urids.atomUrid
        || reinterpret_cast<const LV2_Atom_URID*> (property)->body != q.urids.uiScale)
        return;
    if (value != nullptr && value->type == q.urids.atomInt)
        q.uiScale.store (clampUiScale (reinterpret_cast<const LV2_Atom_Int*> (value)->body));
}

//==============================================================================
// Processing.

// Denormal numbers flush to zero while a block runs, as in the processor's
// blocks: the filters' tails then cost nothing as they die away, and the sound
// is the same sample for sample in every face.
class FlushDenormals
{
public:
#if defined(__SSE__) || defined(_M_X64)
    FlushDenormals() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | kFlushToZero | kDenormalsAreZero); }
    ~FlushDenormals() { _mm_setcsr (saved); }

private:
    static constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
    const unsigned saved;
#endif
};

void copyInputs (Quorin& q, uint32_t frames) noexcept
{
    float* const outL = q.audio[kOutputLeft];
    float* const outR = q.audio[kOutputRight];
    const float* const inL = q.audio[kInputLeft];
    const float* const inR = q.audio[kInputRight];

    // A host may hand the same buffer to an input and an output; copying
    // the right channel first keeps it should the left output be the right input.
    const auto copy = [frames] (float* to, const float* from)
    {
        if (to != from)
            std::memmove (to, from, frames * sizeof (float));
    };
    if (outL == inR)
    {
        copy (outR, inR);
        copy (outL, inL);
    }
    else
    {
        copy (outL, inL);
        copy (outR, inR);
    }
}

void processFrames (Quorin& q, uint32_t offset, uint32_t frames, const BlockControls& controls) noexcept
{
    if (frames == 0)
        return;
    float* channels[] { q.audio[kOutputLeft] + offset, q.audio[kOutputRight] + offset };
    const bool syncOn = switchIsOn (controls.sync);
    q.block.process (channels, 2, (int) frames, controls, syncOn ? tempo (q) : kFallbackBpm, q.sampleRate);
}

void reportWindow (Quorin& q, const BlockControls& controls) noexcept
{
    const bool syncOn = switchIsOn (controls.sync);
    const auto window = chooseWindow (controls.clock, syncOn, syncOn ? tempo (q) : kFallbackBpm);
    if (q.windowSeconds != nullptr)
        *q.windowSeconds = (float) window.seconds;
    if (q.division != nullptr)
        *q.division = (float) (window.division + 1);
}

void run (LV2_Handle handle, uint32_t frames)
{
    auto& q = *static_cast<Quorin*> (handle);
    for (const auto channel : q.audio)
        if (channel == nullptr)
            return;
    const FlushDenormals flushDenormals;

    const auto controls = readControls (q);
    if (! q.prepared)
    {
        // The controls as they are now are where the sound starts: no glide
        // from the defaults.
        q.block.prepare (q.sampleRate, controls.clock, controls.mix);
        q.prepared = true;
    }

    copyInputs (q, frames);

    // Tempo changes take effect at their frame; the blocks between them are
    // processed as they are.
    uint32_t done = 0;
    if (q.time != nullptr && q.map != nullptr)
    {
        LV2_ATOM_SEQUENCE_FOREACH (q.time, event)
        {
            if (event->body.type != q.urids.atomObject && event->body.type != q.urids.atomBlank)
                continue;
            const auto at = (uint32_t) std::clamp<int64_t> (event->time.frames, (int64_t) done, (int64_t) frames);
            processFrames (q, done, at - done, controls);
            done = at;
            readPosition (q, reinterpret_cast<const LV2_Atom_Object*> (&event->body));
            readPatchSet (q, reinterpret_cast<const LV2_Atom_Object*> (&event->body));
        }
    }
    processFrames (q, done, frames - done, controls);
    reportWindow (q, controls);
    if (q.uiScaleOut != nullptr)
        *q.uiScaleOut = (float) q.uiScale.load();
}

//==============================================================================
// The plug-in's life.

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    auto* q = new (std::nothrow) Quorin();
    if (q == nullptr)
        return nullptr;
    q->sampleRate = rate;
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, LV2_URID__map) == 0 && (*f)->data != nullptr)
            q->map = static_cast<LV2_URID_Map*> ((*f)->data);
    if (q->map != nullptr)
        q->urids.map (*q->map);
    return q;
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& q = *static_cast<Quorin*> (handle);
    if (port <= kOutputRight)
        q.audio[port] = static_cast<float*> (data);
    else if (port < kWindowSecondsPort)
        q.controls[port - kFirstControlPort] = static_cast<const float*> (data);
    else if (port == kWindowSecondsPort)
        q.windowSeconds = static_cast<float*> (data);
    else if (port == kDivisionPort)
        q.division = static_cast<float*> (data);
    else if (port == kEnabledPort)
        q.enabled = static_cast<const float*> (data);
    else if (port == kTimePort)
        q.time = static_cast<const LV2_Atom_Sequence*> (data);
    else if (port == kUiScalePort)
        q.uiScaleOut = static_cast<float*> (data);
}

// Activation starts the sound afresh from the controls as the host holds
// them then, as the processor starts from its parameters when it is
// prepared; a host that connects the controls only later has them read at
// the first block.
void activate (LV2_Handle handle)
{
    auto& q = *static_cast<Quorin*> (handle);
    q.prepared = false;
    for (const auto* control : q.controls)
        if (control == nullptr)
            return;
    const auto controls = readControls (q);
    q.block.prepare (q.sampleRate, controls.clock, controls.mix);
    q.prepared = true;
}

void deactivate (LV2_Handle) {}

void cleanup (LV2_Handle handle)
{
    delete static_cast<Quorin*> (handle);
}

//==============================================================================
// State: the scale, and values held from an earlier build's session.

LV2_State_Status store (LV2_Handle handle, LV2_State_Store_Function storeValue, LV2_State_Handle state, uint32_t,
                        const LV2_Feature* const*)
{
    auto& q = *static_cast<Quorin*> (handle);
    if (q.map == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    const int32_t scale = q.uiScale.load();
    const auto flags = (uint32_t) (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    storeValue (state, q.urids.uiScale, &scale, sizeof scale, q.urids.atomInt, flags);
    for (int i = 0; i < kParameterCount; ++i)
        if (const auto& hold = q.held[(size_t) i]; hold.raw)
            storeValue (state, q.urids.held[(size_t) i], &*hold.raw, sizeof (float), q.urids.atomFloat, flags);
    return LV2_STATE_SUCCESS;
}

template <typename T>
std::optional<T> retrieveValue (LV2_State_Retrieve_Function retrieveValue, LV2_State_Handle state, LV2_URID key, LV2_URID type)
{
    size_t size = 0;
    uint32_t valueType = 0, flags = 0;
    const void* data = retrieveValue (state, key, &size, &valueType, &flags);
    if (data == nullptr || valueType != type || size != sizeof (T))
        return std::nullopt;
    T value;
    std::memcpy (&value, data, sizeof value);
    return value;
}

// A session saved with the earlier build holds the processor's whole state
// blob, Base64 in a text: its values hold until the host moves a control.
void restoreLegacy (Quorin& q, LV2_State_Retrieve_Function retrieveValue, LV2_State_Handle state)
{
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const auto* text = static_cast<const char*> (retrieveValue (state, q.urids.legacyState, &size, &type, &flags));
    if (text == nullptr || type != q.urids.atomString)
        return;

    const auto blob = decodeFrameworkBase64 (std::string_view (text, strnlen (text, size)), kMaxStateBlobBytes);
    const auto read = blob ? readStateBlob (blob->data(), blob->size()) : StateReadResult {};
    if (! read)
        return;   // unreadable: the session's ports and defaults stand, as a damaged state changes nothing
    for (int i = 0; i < kParameterCount; ++i)
        q.held[(size_t) i] = { portToRaw (i, rawToPort (i, read.values->parameters[(size_t) i].value_or (kParameters[(size_t) i].defaultValue))) };
    if (read.values->uiScale)
        q.uiScale.store (clampUiScale (*read.values->uiScale));
}

LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieveValue, LV2_State_Handle state, uint32_t,
                          const LV2_Feature* const*)
{
    auto& q = *static_cast<Quorin*> (handle);
    if (q.map == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    q.held = {};
    restoreLegacy (q, retrieveValue, state);
    for (int i = 0; i < kParameterCount; ++i)
        if (const auto value = ::retrieveValue<float> (retrieveValue, state, q.urids.held[(size_t) i], q.urids.atomFloat))
            q.held[(size_t) i] = { portToRaw (i, rawToPort (i, *value)) };

    const auto scale = ::retrieveValue<int32_t> (retrieveValue, state, q.urids.uiScale, q.urids.atomInt);
    if (scale)
        q.uiScale.store (clampUiScale (*scale));
    return LV2_STATE_SUCCESS;
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface stateInterface { store, restore };
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &stateInterface;
    return nullptr;
}

const LV2_Descriptor descriptor { kPluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData };
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
