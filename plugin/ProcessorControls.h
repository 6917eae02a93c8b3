#pragma once

#include "PanelControls.h"

class QuorinProcessor;

namespace quorin
{
// The panel's controls in the app and in a VST3 host: the processor's
// parameters, their gestures told to the host, the SYNC division and tempo
// of the last block, and the scale kept with the processor's state.
class ProcessorControls : public PanelControls
{
public:
    explicit ProcessorControls (QuorinProcessor&);

    float value (ParameterIndex) const override;
    void beginGesture (ParameterIndex) override;
    void setValue (ParameterIndex, float rawValue) override;
    void endGesture (ParameterIndex) override;
    void setAll (const ParameterValues&) override;

    int syncDivision() const override;
    double syncTempo() const override;

    int uiScale() const override;
    void setUiScale (int) override;

    bool ownsItsWindow() const override;
    ControllerLearn* controllerLearn() const override;

private:
    QuorinProcessor& processor;
};
} // namespace quorin
