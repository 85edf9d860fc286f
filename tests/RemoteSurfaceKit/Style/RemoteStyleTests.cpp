#include "RemoteSurfaceKit/Style/RemoteBlackScreenBadge.hpp"
#include "RemoteSurfaceKit/Style/RemoteButtonStyles.hpp"
#include "RemoteSurfaceKit/Style/RemoteReduceMotion.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteDevicePresentation.hpp"

#include "support/Screenshots.hpp"

#include <QColorSpace>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vesk {
namespace {

TEST(RemoteStyle, ReadableForegroundIsBlackOnLightAndWhiteOnDark) {
    struct Case {
        const char* name;
        QColor background;
        QColor expected;
    };
    const std::vector<Case> cases = {
        {"white", QColor::fromRgbF(1, 1, 1), Qt::black},
        {"pure red, luminance 0.2126", QColor::fromRgbF(1, 0, 0), Qt::black},
        {"pure green", QColor::fromRgbF(0, 1, 0), Qt::black},
        {"grey 0.5, luminance 0.214", QColor::fromRgbF(0.5f, 0.5f, 0.5f), Qt::black},
        {"black", QColor::fromRgbF(0, 0, 0), Qt::white},
        {"pure blue, luminance 0.0722", QColor::fromRgbF(0, 0, 1), Qt::white},
        {"the black-out red, about 0.133", makeBlackoutTint(), Qt::white},
        {"grey 0.46, just under the threshold", QColor::fromRgbF(0.46f, 0.46f, 0.46f), Qt::white},
        {"no sRGB form", QColor(), Qt::white},
    };
    for (const Case& c : cases) EXPECT_EQ(readableForegroundColor(c.background), c.expected) << c.name;
}

// The styles are sized in pixels, where a point size reads -1: scaling it gave Qt a negative size, which it drops,
// so every caption came out at full size.
TEST(RemoteStyle, ScaledFontsKeepTheUnitTheyAreSizedIn) {
    const QFont pixels = remoteFont(RemoteTextStyle::body);
    ASSERT_GT(pixels.pixelSize(), 0);
    const QFont caption = remoteScaledFont(pixels, 0.85);
    EXPECT_EQ(caption.pixelSize(), static_cast<int>(std::lround(pixels.pixelSize() * 0.85)));
    EXPECT_LT(caption.pixelSize(), pixels.pixelSize());

    QFont points;
    points.setPointSizeF(10);
    EXPECT_DOUBLE_EQ(remoteScaledFont(points, 0.85).pointSizeF(), 8.5);

    QFont tiny;
    tiny.setPixelSize(1);
    EXPECT_EQ(remoteScaledFont(tiny, 0.5).pixelSize(), 1);

    // Another font's size, this font's family and weight.
    QFont mono(QStringLiteral("monospace"));
    mono.setWeight(QFont::Bold);
    const QFont sized = remoteScaledFont(mono, pixels, 0.5);
    EXPECT_EQ(sized.family(), mono.family());
    EXPECT_EQ(sized.weight(), QFont::Bold);
    EXPECT_EQ(sized.pixelSize(), static_cast<int>(std::lround(pixels.pixelSize() * 0.5)));
}

TEST(RemoteStyle, DeviceColourFollowsTheTintSlotAndStaysPerId) {
    for (const std::string id : {"lan:phone-1", "relay:abc", "lan:Kitchen iPhone", "a"}) {
        const std::optional<std::size_t> slot = RemoteDevicePresentation::tintSlot(id);
        ASSERT_TRUE(slot.has_value()) << id;
        EXPECT_EQ(deviceTintColor(id), remoteDevicePaletteColor(*slot)) << id;
        EXPECT_EQ(deviceTintColor(id), deviceTintColor(std::string(id))) << id;
    }
    // "a" hashes to slot 4: pink.
    EXPECT_EQ(deviceTintColor("a"), remoteSystemColor(RemoteSystemColor::pink));
    EXPECT_EQ(deviceTintColor(""), remoteForegroundColor(RemoteForeground::secondary));

    std::set<QRgb> palette;
    for (std::size_t slot = 0; slot < RemoteDevicePresentation::tintSlotCount; ++slot) {
        palette.insert(remoteDevicePaletteColor(slot).rgba());
    }
    EXPECT_EQ(palette.size(), RemoteDevicePresentation::tintSlotCount) << "eight distinct colours";
}

TEST(RemoteStyle, WireColoursAreClampedSRGB) {
    // QColor keeps 16 bits a component.
    const WireColorRGBA plain = makeWireColorRGBA(QColor::fromRgbF(0.25f, 0.5f, 1, 0.5f));
    EXPECT_NEAR(plain.r, 0.25, 1e-4);
    EXPECT_NEAR(plain.g, 0.5, 1e-4);
    EXPECT_EQ(plain.b, 1);
    EXPECT_NEAR(plain.a, 0.5, 1e-4);
    const WireColorRGBA wide = makeWireColorRGBA(QColor::fromRgbF(1.4f, -0.2f, 0.5f, 1));
    EXPECT_EQ(wide.r, 1);
    EXPECT_EQ(wide.g, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(wide.b), 0.5f);
    EXPECT_EQ(makeWireColorRGBA(QColor()), WireColorRGBA::make(1, 1, 1, 1)) << "no sRGB form gives white";
}

TEST(RemoteStyle, EverySymbolOfTheTableIsDrawnByTheIconTheme) {
    // The table's own names, read back through the public lookup.
    const std::vector<std::string> symbols = {"antenna.radiowaves.left.and.right",
                                              "eye",
                                              "eye.slash.fill",
                                              "exclamationmark.triangle.fill",
                                              "link",
                                              "iphone.and.arrow.forward",
                                              "iphone.radiowaves.left.and.right",
                                              "play.fill",
                                              "rectangle.expand.vertical",
                                              "rectangle.on.rectangle",
                                              "stop.fill",
                                              "video.fill",
                                              "video.slash",
                                              "wifi.slash",
                                              "questionmark.circle"};
    for (const std::string& symbol : symbols) {
        ASSERT_TRUE(RemoteSymbolIcons::themeName(symbol).has_value()) << symbol;
        const QImage image = RemoteSymbolIcons::pixmap(symbol, Qt::white, 16).toImage();
        ASSERT_FALSE(image.isNull()) << symbol << " is missing from the icon theme";
        bool inked = false;
        for (int y = 0; y < image.height() && !inked; ++y) {
            for (int x = 0; x < image.width() && !inked; ++x) inked = qAlpha(image.pixel(x, y)) > 0;
        }
        EXPECT_TRUE(inked) << symbol << " drew nothing";
    }
    EXPECT_EQ(RemoteSymbolIcons::themeName("no.such.symbol"), std::nullopt);
    EXPECT_TRUE(RemoteSymbolIcons::icon("no.such.symbol", Qt::white).isNull());
}

TEST(RemoteStyle, CompactAndGoStylesFollowTheirTables) {
    const QColor tint = remoteSystemColor(RemoteSystemColor::orange);
    EXPECT_NEAR(RemoteCompactButtonStyle::plateColor(tint, false).alphaF(), 0.22, 1e-4);
    EXPECT_NEAR(RemoteCompactButtonStyle::plateColor(tint, true).alphaF(), 0.32, 1e-4);
    EXPECT_DOUBLE_EQ(RemoteCompactButtonStyle::opacity(true, true), 0.82);
    EXPECT_DOUBLE_EQ(RemoteCompactButtonStyle::opacity(false, false), 0.7);
    EXPECT_EQ(RemoteGoButtonStyle::backgroundColor(true, true, false), QColor::fromRgbF(1, 0.58f, 0, 1));
    EXPECT_EQ(RemoteGoButtonStyle::backgroundColor(true, true, true), QColor::fromRgbF(0.82f, 0.45f, 0, 1));
    EXPECT_EQ(RemoteGoButtonStyle::labelColor(true, false),
              readableForegroundColor(remoteSystemColor(RemoteSystemColor::green)));

    // A disabled bar button takes no press.
    RemoteBarButton button("stop.fill", "Stop Live Monitor", "remote.test.bar");
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0);
    button.setEnabled(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(button.objectName(), "remote.test.bar");
    EXPECT_EQ(button.accessibleName(), "Stop Live Monitor");
}

TEST(RemoteStyle, ReduceMotionCanBeSetByTests) {
    RemoteReduceMotion::setForTesting(true);
    EXPECT_TRUE(RemoteReduceMotion::isOn());
    RemoteReduceMotion::setForTesting(false);
    EXPECT_FALSE(RemoteReduceMotion::isOn());
    RemoteReduceMotion::setForTesting(std::nullopt);
}

TEST(RemoteStyle, SharedPiecesOnTheWindowBackground) {
    QWidget strip;
    auto* layout = new QHBoxLayout(&strip);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    auto* badge = new RemoteBlackScreenBadge;
    layout->addWidget(badge);
    layout->addWidget(new RemoteBarButton("stop.fill", "Stop", "a", std::nullopt));
    layout->addWidget(new RemoteBarButton("play.fill", "Play", "b", remoteSystemColor(RemoteSystemColor::green)));
    auto* disabled = new RemoteBarButton("eye.slash.fill", "Black out", "c", makeBlackoutTint());
    disabled->setEnabled(false);
    layout->addWidget(disabled);
    layout->addStretch();
    strip.resize(360, 68);
    EXPECT_EQ(badge->accessibleName(), "Screen blacked out");
    EXPECT_FALSE(testing::saveScreenshot(strip, "badge-and-bar-buttons").empty());
}

}  // namespace
}  // namespace vesk
