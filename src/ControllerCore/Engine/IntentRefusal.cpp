/*
 * Turns each refusal into its fixed English sentence through one switch.
 */
#include "ControllerCore/Engine/IntentRefusal.hpp"

namespace vesk {

// The views point to string literals, so callers may keep them without copying. A new refusal
// needs its enumerator, a case here, and a place in allIntentRefusals, whose stated size must grow
// with it. The switch has no default, so a compiler that checks enum switches can point out a
// forgotten case.
std::string_view text(IntentRefusal refusal) {
    switch (refusal) {
        case IntentRefusal::notConnected:
            return "Device not connected";
        case IntentRefusal::waitingForState:
            return "Waiting for this device's state";
        case IntentRefusal::noScene:
            return "No scene is loaded on this device";
        // Differs from noScene: here a state has arrived but it offers no step to aim at, so the
        // sentence tells the operator to update the player.
        case IntentRefusal::missingStep:
            return "This device's state has no step to aim at; update VeskPlayer on the device";
        case IntentRefusal::endOfScene:
            return "End of scene: nothing left to run";
        case IntentRefusal::nothingToUndo:
            return "Nothing to go back to";
        case IntentRefusal::nothingHeld:
            return "Skip passes a declined beat, and this device is not holding one";
        case IntentRefusal::rundownNotCurrent:
            return "Waiting for a matching current rundown from this device";
        case IntentRefusal::beatNotInRundown:
            return "This cue is not in the device's current rundown";
        case IntentRefusal::beatDisabled:
            return "This cue is disabled";
        case IntentRefusal::cancelledGesture:
            return "The gesture was cancelled";
        case IntentRefusal::invalidName:
            return "Enter a name";
        case IntentRefusal::noRouteSpeed:
            return "No Maps route is moving on this device";
        case IntentRefusal::invalidSpeed:
            return "That is not a speed";
        case IntentRefusal::takeNotReady:
            return "This device is not ready to record a take";
        case IntentRefusal::takeNotRecording:
            return "This device has no recording take to finish";
        case IntentRefusal::takeStarting:
            return "Recording is starting on this device; wait before GO";
        case IntentRefusal::frameRateUnavailable:
            return "This device cannot change its take frame rate from the remote";
        case IntentRefusal::keyboardClicksUnavailable:
            return "This device's VeskPlayer has no Keyboard Clicks switch; update VeskPlayer";
        case IntentRefusal::notEncodable:
            return "The command could not be encoded";
    }
    // Reached only by a value outside the listed enumerators, such as one cast from an integer.
    // The operator would then see an empty sentence.
    return "";
}

}  // namespace vesk
