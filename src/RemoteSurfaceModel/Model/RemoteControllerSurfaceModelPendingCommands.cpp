// The operator commands the surface interface names but this model does not
// carry yet: the key monitor, which the window installs. Until it lands, it
// does nothing; each definition here goes when its real one arrives.

#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

namespace vesk {

void RemoteControllerSurfaceModel::installKeyMonitor() {}
void RemoteControllerSurfaceModel::removeKeyMonitor() {}

}  // namespace vesk
