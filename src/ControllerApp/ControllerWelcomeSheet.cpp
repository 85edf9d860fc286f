/*
 * Builds the fixed-width welcome dialog from top to bottom: a header, rules for connecting,
 * running and hiding, and a Continue button that runs the caller's action. The relay rule, with a
 * painted mock of the device's two choices, is added only when the relay is available. Key glyphs
 * come from the controller's key map, so the text follows the bindings. One painting function
 * serves both the mock widget and its stand-alone image, and a matching size function gives both
 * their dimensions.
 */
#include "ControllerApp/ControllerWelcomeSheet.hpp"

#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Commands/OperatorKeyMap.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace vesk {
namespace {

const std::string& welcomeGlyph(OperatorKeyCommand command) {
    return OperatorKeyMap::controllerBinding(command).glyph;
}

// Word wrap makes the label's height depend on its width, which is why the sheet asks its layout
// for a height at a given width.
QLabel* welcomeText(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = remotePlainLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(font);
    setRemoteTextColor(label, color);
    return label;
}

// One rule: the symbol in a 28-point column, 16 points before the title and body.
QWidget* welcomeRule(const char* symbol, const QString& title, const QString& body, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* icon = new QLabel(row);
    icon->setFixedWidth(28);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    icon->setPixmap(RemoteSymbolIcons::pixmap(symbol, remoteAccentColor(), 22, row->devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(welcomeText(title, remoteFont(RemoteTextStyle::headline, QFont::DemiBold),
                                 remoteForegroundColor(RemoteForeground::primary), row));
    texts->addWidget(welcomeText(body, remoteFont(RemoteTextStyle::callout),
                                 remoteForegroundColor(RemoteForeground::secondary), row));
    layout->addLayout(texts, 1);
    // Read as one element: title and body together.
    row->setAccessibleName(title + QStringLiteral(", ") + body);
    return row;
}

// Draws the card and its two options in logical coordinates inside the area. With a caption height
// of 16, each capsule is 32 high with a radius of 16; the first starts 12 below the card's top and
// the second 36 further down. These steps must agree with relayChoiceSize(), or the lower capsule
// would no longer sit 12 above the card's bottom.
void paintRelayChoice(QPainter& painter, const QRectF& area) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = remoteForegroundColor(RemoteForeground::quaternary);
    QPainterPath card;
    card.addRoundedRect(area, 8, 8);
    painter.fillPath(card, fill);
    const QFont regular = remoteFont(RemoteTextStyle::caption);
    const QFont semibold = remoteFont(RemoteTextStyle::caption, QFont::DemiBold);
    const qreal optionHeight = QFontMetricsF(regular).height() + 16;
    const QRectF inner = area.adjusted(12, 12, -12, -12);
    const struct {
        const char* title;
        bool selected;
    } options[] = {{"Control the other device", false}, {"Let it control this device", true}};
    qreal y = inner.top();
    for (const auto& option : options) {
        const QRectF capsule(inner.left(), y, inner.width(), optionHeight);
        QPainterPath shape;
        shape.addRoundedRect(capsule, optionHeight / 2, optionHeight / 2);
        painter.fillPath(shape, fill);
        const QColor ink = option.selected ? remoteAccentColor() : remoteForegroundColor(RemoteForeground::secondary);
        if (option.selected) {
            painter.setPen(QPen(ink, 1));
            painter.drawPath(shape);
        }
        // Set again for every option: drawText uses the pen's colour, and the previous option may
        // have left a different one.
        painter.setPen(ink);
        painter.setFont(option.selected ? semibold : regular);
        const QRectF text = capsule.adjusted(12, 0, -12, 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, remoteQString(option.title));
        if (option.selected) {
            const qreal size = 12;
            // Takes the ratio from the device being painted, which may be a screen or an image
            // with a ratio of its own.
            const QPixmap check = RemoteSymbolIcons::pixmap("checkmark", ink, static_cast<int>(size),
                                                            painter.device()->devicePixelRatioF());
            // Right-aligned in the text area and centred on its height: with a 260-wide card at 0,
            // the text runs from 24 to 236, so the checkmark covers 224 to 236.
            painter.drawPixmap(QPointF(text.right() - size, text.center().y() - size / 2), check);
        }
        y += optionHeight + 4;
    }
}

// Margins of 12, two capsules and the gap of 4 between them: a caption height of 16 gives 12 + 32
// + 4 + 32 + 12 = 92. The regular caption font is measured, as it is for the capsules when
// painting.
QSizeF relayChoiceSize() {
    const qreal optionHeight = QFontMetricsF(remoteFont(RemoteTextStyle::caption)).height() + 16;
    return {260, 12 + optionHeight * 2 + 4 + 12};
}

}  // namespace

ControllerWelcomeSheet::ControllerWelcomeSheet(bool relayAvailable, std::function<void()> continueAction,
                                               QWidget* parent)
    : QDialog(parent), continueAction_(std::move(continueAction)) {
    setObjectName(QStringLiteral("veskcontroller.welcome"));
    setWindowTitle(QStringLiteral("Welcome to VeskController"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(16);
    auto* icon = new QLabel(header);
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    // The icon may supply a pixmap smaller than asked for; the fixed size keeps the header's text
    // in place regardless.
    icon->setFixedSize(64, 64);
    headerLayout->addWidget(icon, 0, Qt::AlignVCenter);
    auto* headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(4);
    QLabel* title =
        welcomeText(QStringLiteral("Welcome to VeskController"), remoteFont(RemoteTextStyle::title, QFont::Bold),
                    remoteForegroundColor(RemoteForeground::primary), header);
    title->setObjectName(QStringLiteral("veskcontroller.welcome.title"));
    headerTexts->addWidget(title);
    headerTexts->addWidget(welcomeText(QStringLiteral("Run every VeskPlayer device on set from your computer."),
                                       remoteFont(RemoteTextStyle::callout),
                                       remoteForegroundColor(RemoteForeground::secondary), header));
    headerLayout->addLayout(headerTexts, 1);
    layout->addWidget(header);

    layout->addWidget(welcomeRule(
        "wifi", QStringLiteral("Connect"),
        QStringLiteral("Open VeskPlayer on each device and keep it in front. Nearby phones appear automatically — on "
                       "the same network (Wi-Fi or Ethernet), or directly over Wi-Fi with no network."),
        this));

    if (relayAvailable) {
        auto* relay = new QWidget(this);
        auto* relayLayout = new QVBoxLayout(relay);
        relayLayout->setContentsMargins(0, 0, 0, 0);
        relayLayout->setSpacing(8);
        relayLayout->addWidget(welcomeRule(
            "network", QStringLiteral("Not nearby?"),
            QStringLiteral("Choose Create Relay Room in the Connection menu; on the device choose Connect over the "
                           "internet, then “Let it control this device”, enter the code and approve the device here."),
            relay));
        auto* mockRow = new QHBoxLayout;
        // Indents the mock by 44, the 28-wide symbol column plus the gap of 16, so that it lines
        // up with the rule's text.
        mockRow->setContentsMargins(44, 0, 0, 0);
        mockRow->addWidget(new RelayChoiceMock(relay));
        mockRow->addStretch(1);
        relayLayout->addLayout(mockRow);
        layout->addWidget(relay);
    }

    layout->addWidget(welcomeRule("play.fill", QStringLiteral("Run the take"), remoteQString(runTheTakeText()), this));
    layout->addWidget(welcomeRule("eye.slash.fill", QStringLiteral("Stay safe"), remoteQString(staySafeText()), this));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    continue_ = new QPushButton(QStringLiteral("Continue"), this);
    continue_->setObjectName(remoteQString(continueID));
    continue_->setDefault(true);
    continue_->setAutoDefault(true);
    connect(continue_, &QPushButton::clicked, this, [this] {
        // An empty action makes the click do nothing; this handler does not close the sheet
        // itself.
        if (continueAction_) continueAction_();
    });
    buttons->addWidget(continue_);
    layout->addLayout(buttons);
    // The width is fixed; the height is whatever the wrapped texts need at that width, so none is cut.
    layout->activate();
    // Measured after the last row is in, because rows added later would not count. It becomes the
    // minimum rather than a fixed height, so the sheet can still be made taller.
    setMinimumHeight(layout->totalHeightForWidth(sheetWidth));
    resize(sheetWidth, minimumHeight());
}

// The glyphs are looked up on each call, but the constructor puts the result into a label once, so
// a sheet already built keeps its text.
std::string ControllerWelcomeSheet::runTheTakeText() {
    std::string text = "Check the devices to control; GO ";
    text += welcomeGlyph(OperatorKeyCommand::go);
    text += " plays each device’s next beat, Back ";
    text += welcomeGlyph(OperatorKeyCommand::back);
    text += " steps back.";
    return text;
}

std::string ControllerWelcomeSheet::staySafeText() {
    std::string text = "Black Out Screen / Show Screen Again ";
    text += welcomeGlyph(OperatorKeyCommand::blackScreen);
    text += " changes every checked device instantly.";
    return text;
}

RelayChoiceMock::RelayChoiceMock(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("veskcontroller.relay-choice"));
    setAccessibleName(remoteQString(accessibleLabel));
    const QSizeF size = relayChoiceSize();
    // Rounded to whole units, so the painted rect() can differ from the computed size by a
    // fraction: a height of 91.6 becomes 92.
    setFixedSize(size.toSize());
}

void RelayChoiceMock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRelayChoice(painter, QRectF(rect()));
}

QImage RelayChoiceMock::image(qreal devicePixelRatio) {
    const QSizeF size = relayChoiceSize();
    // The pixel count is scaled while painting stays in logical units: 260 by 92 at a ratio of 2
    // gives 520 by 184 pixels. The ratio has to be set before the painter starts.
    QImage picture((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds uninitialised pixels, and the area outside the card's rounded corners is
    // not painted.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paintRelayChoice(painter, QRectF(QPointF(0, 0), size));
    return picture;
}

}  // namespace vesk
