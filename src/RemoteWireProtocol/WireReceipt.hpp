#pragma once

#include "RemoteWireProtocol/WireCommandRequest.hpp"
#include "RemoteWireProtocol/WireExtensionCommand.hpp"
#include "RemoteWireProtocol/WireExtensionTable.hpp"
#include "RemoteWireProtocol/WireOutcome.hpp"

#include <string>

namespace vesk {

// One answer: the id of the command request and its outcome. It travels as
// the "commandReceipt" frame, which the codec writes.
struct WireReceipt {
    std::string commandID;
    WireOutcome outcome;

    // The receipt answering the request with the outcome. An outcome that does
    // not fit the command never goes out: it becomes a failed rejection that
    // names the command kind.
    static WireReceipt forRequest(const WireCommandRequest& request, WireOutcome outcome);
    // The same for an extension request, judged by its variant.
    static WireReceipt forExtensionRequest(const WireExtensionCommandRequest& request,
                                           const WireVariantDescriptor& descriptor, WireOutcome outcome);

    friend bool operator==(const WireReceipt& a, const WireReceipt& b);
};

}  // namespace vesk
