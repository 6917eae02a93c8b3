#include "ProcessorControls.h"

#include "PluginProcessor.h"

namespace quorin
{
namespace
{
juce::RangedAudioParameter& parameter (QuorinProcessor& processor, ParameterIndex index)
{
    return *processor.parameterState.getParameter (parameterId (index));
}
} // namespace

ProcessorControls::ProcessorControls (QuorinProcessor& p) : processor (p) {}

float ProcessorControls::value (ParameterIndex index) const
{
    return processor.rawValue (index);
}

void ProcessorControls::beginGesture (ParameterIndex index)
{
    parameter (processor, index).beginChangeGesture();
}

// The host hears the value as the panel set it, in the parameter's 0..1
// (which keeps it in range); the parameter itself keeps to its steps.
void ProcessorControls::setValue (ParameterIndex index, float rawValue)
{
    auto& p = parameter (processor, index);
    p.setValueNotifyingHost (p.getNormalisableRange().convertTo0to1 (rawValue));
}

void ProcessorControls::endGesture (ParameterIndex index)
{
    parameter (processor, index).endChangeGesture();
}

// Every gesture opens before the first value changes and closes after the
// last, so a host records the whole set as one step. The host hears the
// values on the parameters' steps, as from a restored state.
void ProcessorControls::setAll (const ParameterValues& values)
{
    for (int i = 0; i < kParameterCount; ++i)
        beginGesture ((ParameterIndex) i);
    for (int i = 0; i < kParameterCount; ++i)
    {
        auto& p = parameter (processor, (ParameterIndex) i);
        p.setValueNotifyingHost (p.convertTo0to1 (values[(size_t) i]));
    }
    for (int i = 0; i < kParameterCount; ++i)
        endGesture ((ParameterIndex) i);
}

int ProcessorControls::syncDivision() const { return processor.syncDivisionIndex.load(); }
double ProcessorControls::syncTempo() const { return processor.syncTempo.load(); }

int ProcessorControls::uiScale() const      { return processor.getUiScale(); }
void ProcessorControls::setUiScale (int s)  { processor.setUiScale (s); }

bool ProcessorControls::ownsItsWindow() const
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}
// Only the app sets one on its processor.
ControllerLearn* ProcessorControls::controllerLearn() const
{
    return processor.controllerLearn;
}
} // namespace quorin
