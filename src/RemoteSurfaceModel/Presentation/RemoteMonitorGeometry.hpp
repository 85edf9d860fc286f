#pragma once

#include "RemoteSurfaceModel/Presentation/RemoteMonitorTileCaption.hpp"

#include <optional>

namespace vesk {

// A rectangle in a view's coordinates, y measured from the top.
struct RemoteFitRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    friend bool operator==(const RemoteFitRect&, const RemoteFitRect&) = default;
};

// A point as fractions of a picture's width and height, 0 at its left or top.
struct RemoteUnitPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const RemoteUnitPoint&, const RemoteUnitPoint&) = default;
};

// The largest rect of the content's aspect ratio inside the container,
// centred (bars above and below, or left and right); none when any size is
// not above 0 (NaN included). Equal ratios fill the container.
std::optional<RemoteFitRect> aspectFitContentRect(double containerWidth, double containerHeight, double contentWidth,
                                                  double contentHeight);

// A point of the container as fractions of the fitted picture. Without
// clamping a point outside the picture gives none (its edges are inside);
// with clamping it is first moved onto the picture.
std::optional<RemoteUnitPoint> normalizedContentPoint(bool clamp, double x, double y, double containerWidth,
                                                      double containerHeight, double contentWidth,
                                                      double contentHeight);

namespace RemoteMonitorSizing {

inline constexpr double defaultTileWidth = 240;
// The pane's height that the tile's header, lines and caption take from the picture.
inline constexpr double reservedHeight = 160;
inline constexpr double columnSpacing = 12;
inline constexpr double rowSpacing = 16;
inline constexpr double horizontalInset = 8;
inline constexpr double verticalInset = 12;
// Fit never asks for more than this many tiles in a row.
inline constexpr int fitColumns = 2;
// A portrait picture, or a placeholder, is never taller than this.
inline constexpr double maximumPortraitHeight = 720;
// Before the first frame a picture has a phone screen's shape, 9 : 19.5.
inline constexpr double streamDefaultAspectRatio = 9.0 / 19.5;

// The stored width as the pane may use it: absent or not finite gives the
// default 240; a finite value is kept within 180…560. A stored 0, a negative
// width or NaN would otherwise make a column of no width.
double usableStoredTileWidth(std::optional<double> stored);
// The widest tile whose picture still fits the pane's height H: at least 180.
double maximumTileWidthFor(double paneHeight);
// The width at which min(n, 2) tiles share a row of the pane's width W, kept
// within 180…min(maximum, 560).
double fitTileWidth(double paneWidth, double maximumWidth, int visibleCount);
// The width every column has: the stored width, no wider than the maximum.
double tileWidthInForce(double maximumWidth, double storedWidth);
// How many columns of that width fit between the insets: at least one.
int columnCount(double paneWidth, double tileWidth);

// The size a picture of that aspect ratio takes in the width it is offered:
// the full width, a portrait one no taller than 720 (then narrower, centred).
struct PictureSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const PictureSize&, const PictureSize&) = default;
};
PictureSize pictureSize(double offeredWidth, double aspectRatio);

}  // namespace RemoteMonitorSizing
}  // namespace vesk
