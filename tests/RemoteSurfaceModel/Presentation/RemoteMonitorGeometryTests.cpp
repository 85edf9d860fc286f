#include "RemoteSurfaceModel/Presentation/RemoteMonitorGeometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

constexpr double monitorGeometryNaN = std::numeric_limits<double>::quiet_NaN();

void expectRectNear(const std::optional<RemoteFitRect>& actual, const RemoteFitRect& expected, const char* name) {
    ASSERT_TRUE(actual.has_value()) << name;
    EXPECT_NEAR(actual->x, expected.x, 0.01) << name;
    EXPECT_NEAR(actual->y, expected.y, 0.01) << name;
    EXPECT_NEAR(actual->width, expected.width, 0.01) << name;
    EXPECT_NEAR(actual->height, expected.height, 0.01) << name;
}

TEST(RemoteMonitorGeometry, AspectFitCentresThePicture) {
    struct Case {
        const char* name;
        double containerWidth, containerHeight, contentWidth, contentHeight;
        RemoteFitRect expected;
    };
    const std::vector<Case> cases = {
        {"portrait phone in a square: bars left and right", 300, 300, 1080, 2340, {80.77, 0, 138.46, 300}},
        {"landscape in a square: bars above and below", 300, 300, 1920, 1080, {0, 65.625, 300, 168.75}},
        {"equal ratios fill the container", 200, 400, 100, 200, {0, 0, 200, 400}},
    };
    for (const Case& c : cases) {
        expectRectNear(aspectFitContentRect(c.containerWidth, c.containerHeight, c.contentWidth, c.contentHeight),
                       c.expected, c.name);
    }
    const std::vector<std::vector<double>> noFit = {{0, 300, 10, 10},
                                                    {300, -1, 10, 10},
                                                    {300, 300, 0, 10},
                                                    {300, 300, 10, -2},
                                                    {monitorGeometryNaN, 300, 10, 10},
                                                    {300, 300, 10, monitorGeometryNaN}};
    for (const std::vector<double>& sizes : noFit) {
        EXPECT_EQ(aspectFitContentRect(sizes[0], sizes[1], sizes[2], sizes[3]), std::nullopt);
        EXPECT_EQ(normalizedContentPoint(true, 1, 1, sizes[0], sizes[1], sizes[2], sizes[3]), std::nullopt);
    }
}

TEST(RemoteMonitorGeometry, NormalisedPointsCountEdgesInsideAndClampOutOfTheBars) {
    // 1920 × 1080 in 300 × 300: the picture is y 65.625…234.375.
    struct Case {
        const char* name;
        bool clamp;
        double x, y;
        std::optional<RemoteUnitPoint> expected;
    };
    const std::vector<Case> cases = {
        {"centre", false, 150, 150, RemoteUnitPoint{0.5, 0.5}},
        {"in the bar above", false, 150, 10, std::nullopt},
        {"the bar above, clamped", true, 150, 0, RemoteUnitPoint{0.5, 0}},
        {"right and bottom edge", false, 300, 234.375, RemoteUnitPoint{1, 1}},
        {"left and top edge", false, 0, 65.625, RemoteUnitPoint{0, 0}},
        {"past the bottom right, clamped", true, 900, 900, RemoteUnitPoint{1, 1}},
        {"just outside the right edge", false, 300.001, 150, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizedContentPoint(c.clamp, c.x, c.y, 300, 300, 1920, 1080), c.expected) << c.name;
    }
}

TEST(RemoteMonitorSizing, StoredTileWidthIsReadSafely) {
    struct Case {
        const char* name;
        std::optional<double> stored;
        double expected;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, 240},
        {"zero", 0.0, 180},
        {"negative", -5.0, 180},
        {"NaN", monitorGeometryNaN, 240},
        {"infinite", std::numeric_limits<double>::infinity(), 240},
        {"too wide", 10000.0, 560},
        {"in range", 333.5, 333.5},
    };
    for (const Case& c : cases) EXPECT_EQ(RemoteMonitorSizing::usableStoredTileWidth(c.stored), c.expected) << c.name;
}

TEST(RemoteMonitorSizing, MaximumFitAndColumns) {
    using namespace RemoteMonitorSizing;
    EXPECT_EQ(maximumTileWidthFor(100), 180) << "never below the smallest tile";
    EXPECT_NEAR(maximumTileWidthFor(810), 300, 1e-9);
    // One tile: min(W − 16, maximum, 560), never below 180.
    EXPECT_EQ(fitTileWidth(400, 600, 1), 384);
    EXPECT_EQ(fitTileWidth(1000, 600, 1), 560);
    EXPECT_EQ(fitTileWidth(1000, 300, 1), 300);
    EXPECT_EQ(fitTileWidth(150, 600, 1), 180);
    // Two or more: exactly two share the row.
    const double two = fitTileWidth(600, 560, 5);
    EXPECT_EQ(two, (600 - 16 - 12) / 2.0);
    EXPECT_EQ(columnCount(600, two), 2);
    EXPECT_EQ(columnCount(600, two + 0.01), 1);
    EXPECT_EQ(fitTileWidth(300, 560, 2), 180);
    EXPECT_EQ(columnCount(100, 240), 1);
    // A stored 500 in a pane whose maximum is 300 gives 300-point tiles.
    EXPECT_EQ(tileWidthInForce(300, 500), 300);
}

TEST(RemoteMonitorSizing, PortraitPicturesStopAt720) {
    using namespace RemoteMonitorSizing;
    EXPECT_EQ(pictureSize(300, 0.5), (PictureSize{300, 600}));
    EXPECT_EQ(pictureSize(500, 0.5), (PictureSize{360, 720}));
    EXPECT_EQ(pictureSize(1000, 1.0), (PictureSize{1000, 1000})) << "ratio 1 is not portrait";
    EXPECT_EQ(pictureSize(1600, 16.0 / 9.0).width, 1600);
    EXPECT_NEAR(pictureSize(400, streamDefaultAspectRatio).height, 720, 1e-9);
}

}  // namespace
}  // namespace vesk
