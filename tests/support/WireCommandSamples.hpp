/*
 * Builds commands with fixed payloads, and the JSON body that carries a command request. A test
 * can take a sample for a kind, put it in a request and turn that request into a frame body. The
 * payloads are the same on every call, so encoded results can be compared between runs.
 */
#pragma once

#include "RemoteWireProtocol/WireCommand.hpp"
#include "RemoteWireProtocol/WireCommandRequest.hpp"
#include "support/TestingNamespace.hpp"

namespace vesk::testing {

// A valid command of each kind, with payloads inside the wire's ranges.
inline WireCommand sampleCommand(WireCommandKind kind) {
    // Shared by the commands that act on a beat: go, stepBack, jump and skip. Reset and recordTake
    // use just the same revision text.
    const WireBeatTarget target{.expectedBeatId = "beat-2", .expectedStep = 7, .timelineRevision = "rev:1"};
    switch (kind) {
        case WireCommandKind::go:
            return {WireCommand::Go{target}};
        case WireCommandKind::stepBack:
            return {WireCommand::StepBack{target}};
        case WireCommandKind::reset:
            return {WireCommand::Reset{"rev:1"}};
        case WireCommandKind::jump:
            return {WireCommand::Jump{target}};
        case WireCommandKind::skip:
            return {WireCommand::Skip{target}};
        case WireCommandKind::resync:
            return {WireCommand::Resync{}};
        case WireCommandKind::recordTake:
            return {WireCommand::RecordTake{"rev:1"}};
        case WireCommandKind::finishTake:
            return {WireCommand::FinishTake{"take_12"}};
        case WireCommandKind::setRecordFrameRate:
            // A rate with a fraction, so that a path which rounds to whole numbers changes the
            // value.
            return {WireCommand::SetRecordFrameRate{23.976}};
        case WireCommandKind::blackScreen:
            return {WireCommand::BlackScreen{true}};
        case WireCommandKind::setBrightness:
            return {WireCommand::SetBrightness{0.25}};
        case WireCommandKind::setMute:
            return {WireCommand::SetMute{true}};
        case WireCommandKind::setKeyboardClicks:
            return {WireCommand::SetKeyboardClicks{false}};
        case WireCommandKind::setColorGrading:
            // The seven numbers all differ and mix signs, zero and fractions, so two swapped
            // members show up in a comparison.
            return {WireCommand::SetColorGrading{WireColorGrading::make(0.5, -0.25, 0, 90, 0.1, 1.5, 0.2)}};
        case WireCommandKind::adjustTextScale:
            return {WireCommand::AdjustTextScale{-2}};
        case WireCommandKind::setVFXMode:
            return {WireCommand::SetVFXMode{true}};
        case WireCommandKind::setVFXSettings:
            return {WireCommand::SetVFXSettings{
                WireVFXSettings::make(WireVFXBackgroundPreset::warmWhite, WireColorRGBA::make(1, 0.9, 0.8, 1),
                                      WireVFXMarkerShape::plus, WireColorRGBA::make(0, 0, 0, 0.5), 48, true, false)}};
        case WireCommandKind::keyboard:
            // The factory's result is dereferenced unchecked, so the arguments must be ones it
            // accepts. The touch sample below depends on the same.
            return {WireCommand::Keyboard{
                *WireKeyboardEvent::make(WireKeyboardEvent::returnKey, WireKeyModifiers::shift, true)}};
        case WireCommandKind::touch:
            return *WireCommand::makeTouch(
                WireGesture{WireGesture::Ended{WirePoint::make(0.1, 0.2), WirePoint::make(0.9, 0.8)}});
        case WireCommandKind::streamStart:
            return {WireCommand::StreamStart{}};
        case WireCommandKind::streamStop:
            return {WireCommand::StreamStop{}};
        case WireCommandKind::streamQuality:
            return {WireCommand::StreamQuality{540, 10, 35}};
        case WireCommandKind::mapsPause:
            return {WireCommand::MapsPause{}};
        case WireCommandKind::mapsResume:
            return {WireCommand::MapsResume{}};
        case WireCommandKind::mapsSeek:
            return {WireCommand::MapsSeek{0.5}};
        case WireCommandKind::mapsSpeed:
            return {WireCommand::MapsSpeed{2}};
        case WireCommandKind::setDisplayName:
            // The dash lies outside ASCII and takes three bytes in UTF-8, so this name has 20
            // characters but 22 bytes.
            return {WireCommand::SetDisplayName{"Stage Left — Phone 2"}};
        case WireCommandKind::setControlled:
            return {WireCommand::SetControlled{true}};
    }
    // Reached when the kind matches no case above; without it, control would run off the end of a
    // function that must return a value.
    return {WireCommand::Resync{}};
}

// The "commandRequest" frame body of a request, members flat beside "type".
inline WireJSONValue commandRequestFrame(const WireCommandRequest& request) {
    WireJSONObject frame{{"type", "commandRequest"}, {"id", request.id}, {"command", request.command.toJSON()}};
    // An absent optional leaves its key out of the frame altogether; it is not written as null.
    if (request.cueTiming) frame.set("cueTiming", request.cueTiming->toJSON());
    if (request.mapsTarget) frame.set("mapsTarget", request.mapsTarget->toJSON());
    return frame;
}

}  // namespace vesk::testing
