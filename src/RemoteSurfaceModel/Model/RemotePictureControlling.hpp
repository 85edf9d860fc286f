#pragma once

#include "Foundation/Published.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteBooleanAggregate.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteGradingField.hpp"
#include "RemoteWireProtocol/WireColorGrading.hpp"
#include "RemoteWireProtocol/WireTextSizeReadout.hpp"
#include "RemoteWireProtocol/WireVFXSettings.hpp"

#include <set>

namespace vesk {

// The brightness the controls show for the checked devices.
struct RemoteBrightnessReadout {
    double level = 1.0;
    bool mixed = false;
    friend bool operator==(const RemoteBrightnessReadout&, const RemoteBrightnessReadout&) = default;
};

// The controls pane's picture and sound: what the checked devices show, where
// they differ, and the edits that go to the command targets. Main thread only.
class RemotePictureControlling {
public:
    virtual ~RemotePictureControlling() = default;

    // The grading and VFX settings the controls show, and where the checked devices differ.
    virtual const Published<WireColorGrading>& colorGrading() const = 0;
    virtual const Published<std::set<RemoteGradingField>>& colorGradingMixedFields() const = 0;
    virtual const Published<WireVFXSettings>& vfxSettings() const = 0;
    virtual const Published<bool>& vfxSettingsMixed() const = 0;
    // The combined text size of the devices that count as recipients.
    virtual WireTextSizeReadout textSizeReadout() const = 0;
    virtual RemoteBrightnessReadout brightnessReadout() const = 0;
    // One flag over the checked devices, connected or not.
    virtual RemoteBooleanAggregate muteAggregate() const = 0;
    virtual RemoteBooleanAggregate keyboardClicksAggregate() const = 0;
    virtual RemoteBooleanAggregate blackScreenAggregate() const = 0;
    virtual RemoteBooleanAggregate vfxModeAggregate() const = 0;

    // The brightness slider, to the command targets.
    virtual void setBrightness(double level) = 0;
    // One grading field on the command targets, drafted and throttled.
    virtual void setGradingValue(RemoteGradingField field, double value) = 0;
    // A whole grading on the command targets at once.
    virtual void setColorGrading(const WireColorGrading& grading) = 0;
    virtual void applyVFXSettings(const WireVFXSettings& settings) = 0;
    // The same; `forced` rewrites the first drafted field even when unchanged.
    virtual void applyVFXSettingsForced(const WireVFXSettings& settings, bool forced) = 0;
    virtual void setSound(bool soundOn) = 0;
    virtual void setKeyboardClicks(bool enabled) = 0;
};

}  // namespace vesk
