/*
 * Assembles the controller's model from live parts, working from the engine outwards. The engine
 * comes first because the monitors and the keep-awake diagnostics both refer to it; the model then
 * takes it over together with the stores, scheduler and remaining parts. The user defaults are
 * shared between the group store and the model rather than handed to one of them.
 */
#include "ControllerApp/ControllerLiveModel.hpp"

#include "ControllerApp/DBusKeepAwake.hpp"
#include "ControllerCore/Groups/UserDefaultsRemoteControlGroupStore.hpp"
#include "ControllerCore/Relay/RelayCredentialStore.hpp"
#include "ControllerCore/Relay/RelayEndpoint.hpp"
#include "OperatorAuthorization/MainThreadScheduler.hpp"
#include "RemoteSurfaceModel/Model/RemoteApplicationTermination.hpp"

#include <utility>

namespace vesk {

std::unique_ptr<RemoteControllerSurfaceModel> ControllerLiveModel::make(ControllerIdentity identity,
                                                                        ControllerComposition composition,
                                                                        bool discoveryHeldBack, Parts parts) {
    std::shared_ptr<ControllerCore> engine = ControllerCore::makeLive(
        std::move(identity), RelayEndpoint::standard(), RemoteControllerSurfaceModel::applicationName,
        KeychainRelayCredentialStore::forController(), {}, std::move(composition), discoveryHeldBack,
        std::move(parts.makePreviews));
    // Needs the engine while this pointer still holds it; the model's parts further down move it
    // away.
    std::shared_ptr<RemoteLiveMonitors> monitors = parts.makeLiveMonitors(engine);
    std::shared_ptr<ControllerActivityAssertion> activity = std::move(parts.activity);
    // A supplied activity wins, and then no D-Bus object is made.
    if (!activity) {
        // What failed to keep the computer awake goes with the engine's diagnostics.
        const std::shared_ptr<DBusKeepAwake> keepAwake =
            DBusKeepAwake::makeLive([weakEngine = std::weak_ptr<ControllerCore>(engine)](const std::string& line) {
                // Only a weak reference is captured, so reporting does not keep the engine alive;
                // a line that arrives after the engine is gone is dropped.
                if (const std::shared_ptr<ControllerCore> engine = weakEngine.lock()) {
                    engine->recordDiagnostic("keep-awake", line, engine->clock().now());
                }
            });
        activity = std::make_shared<ControllerActivityAssertion>(keepAwake->operations());
    }
    return std::make_unique<RemoteControllerSurfaceModel>(RemoteControllerSurfaceModel::Parts{
        .core = std::move(engine),
        .groupStore = std::make_shared<UserDefaultsRemoteControlGroupStore>(parts.standardDefaults),
        .recipientDefaults = parts.standardDefaults,
        .now = std::move(parts.wallClock),
        .scheduler = std::make_shared<MainThreadScheduler>(),
        .liveMonitors = std::move(monitors),
        .termination = std::make_shared<QtApplicationTermination>(),
        .activity = std::move(activity),
        .keyMonitoring = std::move(parts.keyMonitoring),
    });
}

}  // namespace vesk
