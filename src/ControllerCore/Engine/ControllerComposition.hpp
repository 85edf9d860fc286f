#pragma once

#include "ControllerCore/Link/PhoneID.hpp"
#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireExtensionCommand.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"
#include "RemoteWireProtocol/WireTableSet.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vesk {

// Sees every extension state a phone reports. Nothing in this application
// implements it; a composition may carry one for a future extension.
class ControllerLinkExtension {
public:
    virtual ~ControllerLinkExtension() = default;
    virtual void receiveExtensionState(const WireExtensionState& state, const PhoneID& phone) = 0;
};

// Which extension tables this controller speaks and which hello features it
// announces for them. A composition whose features disagree with its tables
// cannot be built, so the controller never announces a table it cannot read.
class ControllerComposition {
public:
    // The features sorted and without repeats, refused (with the wire layer's
    // own error) unless they are exactly those the tables require and fit
    // the hello's feature budget.
    static Expected<ControllerComposition, WireSchemaParseError> make(
        std::vector<std::string> extraFeatures, WireTableSet wireTables,
        std::shared_ptr<ControllerLinkExtension> controllerExtension = nullptr);

    // The process-wide composition: no extra features, the baseline tables and
    // no link extension. Built once, on first use from any thread; if the
    // built-in tables disagree with their features the process stops, since
    // the controller could not announce what it speaks.
    static const ControllerComposition& standard();
    static ControllerComposition copyStandard() { return standard(); }

    const std::vector<std::string>& helloFeatures() const { return helloFeatures_; }
    const std::shared_ptr<ControllerLinkExtension>& controllerExtension() const { return controllerExtension_; }
    const WireTableSet& wireTables() const { return wireTables_; }

    // The same extension object, not merely an equal one.
    friend bool operator==(const ControllerComposition&, const ControllerComposition&) = default;

private:
    ControllerComposition(std::vector<std::string> helloFeatures,
                          std::shared_ptr<ControllerLinkExtension> controllerExtension, WireTableSet wireTables)
        : helloFeatures_(std::move(helloFeatures)),
          controllerExtension_(std::move(controllerExtension)),
          wireTables_(std::move(wireTables)) {}

    std::vector<std::string> helloFeatures_;
    std::shared_ptr<ControllerLinkExtension> controllerExtension_;
    WireTableSet wireTables_;
};

}  // namespace vesk
