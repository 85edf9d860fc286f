#pragma once

#include "RemoteSurfaceModel/Presentation/RemoteMonitorGeometry.hpp"

#include <cstddef>
#include <vector>

namespace vesk {

// The order a reader takes through boxes laid out side by side in one
// container (the keyboard's Tab order follows it): lines from the top, and
// left to right within a line. Boxes whose vertical extents overlap share a
// line, so a tall button beside a short check box still comes after it when
// it stands to its right. Answers the boxes' indexes in that order; boxes that
// start at the same place keep the order they were given in.
std::vector<std::size_t> remoteReadingOrder(const std::vector<RemoteFitRect>& boxes);

}  // namespace vesk
