#include "RemoteSurfaceModel/Presentation/RemoteMonitorGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace vesk {

std::optional<RemoteFitRect> aspectFitContentRect(double containerWidth, double containerHeight, double contentWidth,
                                                  double contentHeight) {
    if (!(containerWidth > 0) || !(containerHeight > 0) || !(contentWidth > 0) || !(contentHeight > 0)) {
        return std::nullopt;
    }
    const double contentRatio = contentWidth / contentHeight;
    const double containerRatio = containerWidth / containerHeight;
    double width = containerHeight * contentRatio;
    double height = containerHeight;
    if (contentRatio > containerRatio) {
        width = containerWidth;
        height = containerWidth / contentRatio;
    }
    return RemoteFitRect{(containerWidth - width) * 0.5, (containerHeight - height) * 0.5, width, height};
}

std::optional<RemoteUnitPoint> normalizedContentPoint(bool clamp, double x, double y, double containerWidth,
                                                      double containerHeight, double contentWidth,
                                                      double contentHeight) {
    const std::optional<RemoteFitRect> rect =
        aspectFitContentRect(containerWidth, containerHeight, contentWidth, contentHeight);
    if (!rect) return std::nullopt;
    if (clamp) {
        x = std::min(std::max(x, rect->x), rect->maxX());
        y = std::min(std::max(y, rect->y), rect->maxY());
    } else if (!(x >= rect->x && x <= rect->maxX() && y >= rect->y && y <= rect->maxY())) {
        return std::nullopt;
    }
    return RemoteUnitPoint{(x - rect->x) / rect->width, (y - rect->y) / rect->height};
}

namespace RemoteMonitorSizing {

double usableStoredTileWidth(std::optional<double> stored) {
    if (!stored || !std::isfinite(*stored)) return defaultTileWidth;
    return std::clamp(*stored, minimumTileWidth, maximumTileWidth);
}

double maximumTileWidthFor(double paneHeight) {
    const double fromHeight = (paneHeight - reservedHeight) * defaultAspectRatio;
    return std::isfinite(fromHeight) ? std::max(minimumTileWidth, fromHeight) : minimumTileWidth;
}

double fitTileWidth(double paneWidth, double maximum, int visibleCount) {
    const int columns = std::max(1, std::min(visibleCount, fitColumns));
    const double fit = (paneWidth - 2 * horizontalInset - columnSpacing * (columns - 1)) / columns;
    if (!(fit > minimumTileWidth)) return minimumTileWidth;
    return std::max(minimumTileWidth, std::min({fit, maximum, maximumTileWidth}));
}

double tileWidthInForce(double maximum, double storedWidth) {
    return std::min(maximum, storedWidth);
}

int columnCount(double paneWidth, double tileWidth) {
    if (!(tileWidth > 0)) return 1;
    const double room = paneWidth - 2 * horizontalInset + columnSpacing;
    const double columns = std::floor(room / (tileWidth + columnSpacing));
    return columns >= 1 ? static_cast<int>(std::min(columns, 64.0)) : 1;
}

PictureSize pictureSize(double offeredWidth, double aspectRatio) {
    if (!(offeredWidth > 0) || !(aspectRatio > 0)) return {};
    PictureSize size{offeredWidth, offeredWidth / aspectRatio};
    if (aspectRatio < 1 && size.height > maximumPortraitHeight) {
        size.height = maximumPortraitHeight;
        size.width = maximumPortraitHeight * aspectRatio;
    }
    return size;
}

}  // namespace RemoteMonitorSizing
}  // namespace vesk
