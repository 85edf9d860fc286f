#include "RemoteSurfaceModel/Presentation/RemoteReadingOrder.hpp"

#include <algorithm>
#include <numeric>

namespace vesk {

std::vector<std::size_t> remoteReadingOrder(const std::vector<RemoteFitRect>& boxes) {
    std::vector<std::size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return boxes[a].y < boxes[b].y; });
    // Lines from the top: a box that starts above the bottom of the line so far joins it.
    std::vector<std::size_t> result;
    result.reserve(order.size());
    auto lineStart = order.begin();
    while (lineStart != order.end()) {
        double lineBottom = boxes[*lineStart].maxY();
        auto lineEnd = std::next(lineStart);
        while (lineEnd != order.end() && boxes[*lineEnd].y < lineBottom) {
            lineBottom = std::max(lineBottom, boxes[*lineEnd].maxY());
            ++lineEnd;
        }
        std::vector<std::size_t> line(lineStart, lineEnd);
        std::stable_sort(line.begin(), line.end(),
                         [&](std::size_t a, std::size_t b) { return boxes[a].x < boxes[b].x; });
        result.insert(result.end(), line.begin(), line.end());
        lineStart = lineEnd;
    }
    return result;
}

}  // namespace vesk
