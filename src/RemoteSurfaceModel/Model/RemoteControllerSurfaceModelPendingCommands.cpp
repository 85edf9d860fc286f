// The operator commands the surface interface names but this model does not
// carry yet: the brightness press and the key monitor. Until each lands, it
// sends nothing; each definition here goes when its real one arrives.

#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

namespace vesk {

void RemoteControllerSurfaceModel::setBrightness(double) {}
void RemoteControllerSurfaceModel::installKeyMonitor() {}
void RemoteControllerSurfaceModel::removeKeyMonitor() {}

}  // namespace vesk
