#pragma once

#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Previews/PhonePreviewsEngine.hpp"

#include <memory>

namespace vesk {

// The engine as the phone previews reach it. Holds the engine weakly: the
// engine's hooks hold the previews, which hold this.
class ControllerCorePreviewsEngine final : public PhonePreviewsEngine {
public:
    explicit ControllerCorePreviewsEngine(std::weak_ptr<ControllerCore> core);

    std::optional<PhoneSnapshot> phoneSnapshot(const PhoneID& phone) const override;
    std::optional<PreviewVideoRoute> lanVideoRoute(const PhoneID& phone) const override;
    void requestPreviewRouteRefresh() override;
    std::vector<PhoneID> oneTargetPerDevice(const std::set<PhoneID>& phones) const override;
    void sendIntentToPhone(const OperatorIntent& intent, const PhoneID& phone, const Uuid& pressID,
                           ControllerInstant pressTime) override;
    void publish() override;
    ControllerInstant now() const override;
    std::shared_ptr<VideoAuthorizing> videoAuthorizer() const override;
    void setPreviewHooks(PhoneCallback ended, PhoneCallback routeReady, PhoneCallback forgotten) override;

private:
    const std::weak_ptr<ControllerCore> core_;
};

}  // namespace vesk
