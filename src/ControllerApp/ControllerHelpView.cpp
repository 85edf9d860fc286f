#include "ControllerApp/ControllerHelpView.hpp"

#include "ControllerApp/ControllerWelcomeSheet.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Presentation/VeskControllerWebsite.hpp"

#include <QApplication>
#include <QKeySequence>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>
#include <vector>

namespace vesk {
namespace {

// The browser keeps its column at most 520 points wide and centred.
// The scroll bar's room is judged from its range, not from whether it shows
// yet: on the first show the document is laid out, and the bar appears, only
// after the first resize, and a column centred then stays off-centre.
class ControllerHelpBrowser final : public QTextBrowser {
public:
    explicit ControllerHelpBrowser(QWidget* parent = nullptr) : QTextBrowser(parent) {
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { centreColumn(); });
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        centreColumn();
        QTextBrowser::resizeEvent(event);
    }

private:
    void centreColumn() {
        const int column = ControllerHelpView::columnWidth + 2 * ControllerHelpView::inset;
        const QScrollBar* bar = verticalScrollBar();
        const bool barShows = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ||
                              (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && bar->maximum() > bar->minimum());
        const int scrollBar = barShows ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar) : 0;
        const int side = std::max(0, (width() - 2 * frameWidth() - scrollBar - column) / 2);
        if (viewportMargins() != QMargins(side, 0, side, 0)) setViewportMargins(side, 0, side, 0);
    }
};

QString helpEscaped(const char* text) {
    return remoteQString(text).toHtmlEscaped();
}

struct HelpParagraph {
    enum class Kind { body, secondary, subheading, picture };
    const char* text;
    Kind kind = Kind::body;
};

QString helpSection(const char* symbol, const char* title, std::initializer_list<HelpParagraph> paragraphs,
                    const char* anchor = nullptr, const QString& extra = {}) {
    QString html =
        QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top:16px\"><tr>");
    html +=
        QStringLiteral("<td width=\"44\" valign=\"top\"><img src=\"symbol:%1\" width=\"22\" height=\"22\"></td><td>")
            .arg(remoteQString(symbol));
    if (anchor) html += QStringLiteral("<a name=\"%1\"></a>").arg(remoteQString(anchor));
    html += QStringLiteral("<h3 style=\"margin:0 0 8px 0; font-weight:600\">%1</h3>").arg(helpEscaped(title));
    for (const HelpParagraph& paragraph : paragraphs) {
        switch (paragraph.kind) {
            case HelpParagraph::Kind::body:
                html += QStringLiteral("<p style=\"margin:0 0 8px 0; line-height:120%\">%1</p>")
                            .arg(helpEscaped(paragraph.text));
                break;
            case HelpParagraph::Kind::secondary:
                html += QStringLiteral("<p class=\"secondary\" style=\"margin:0 0 8px 0\">%1</p>")
                            .arg(helpEscaped(paragraph.text));
                break;
            case HelpParagraph::Kind::subheading:
                html += QStringLiteral("<p style=\"margin:4px 0 8px 0; font-weight:600\">%1</p>")
                            .arg(helpEscaped(paragraph.text));
                break;
            case HelpParagraph::Kind::picture:
                html += QStringLiteral("<p style=\"margin:4px 0 8px 0\"><img src=\"picture:relay-choice\"></p>");
                break;
        }
    }
    html += extra;
    html += QStringLiteral("</td></tr></table>");
    return html;
}

struct HelpShortcut {
    const char* label;
    std::vector<const char*> caps;
};

QString helpShortcutTable() {
    const std::vector<HelpShortcut> rows{
        {"Rescan for Devices", {"Ctrl", "R"}},
        {"Connect All", {"Ctrl", "K"}},
        {"Stop Keyboard Forwarding", {"Ctrl", "Shift", "K"}},
        {"GO", {"Ctrl", "Return"}},
        {"Back", {"Ctrl", "Backspace"}},
        {"Black Out Screen / Show Screen Again", {"Ctrl", "B"}},
        {"Restart", {"Ctrl", "Esc"}},
        {"Devices & Beats", {"Ctrl", "Alt", "1"}},
        {"Live Monitor", {"Ctrl", "Alt", "2"}},
        {"Controls", {"Ctrl", "Alt", "3"}},
        {"Help", {"F1"}},
    };
    QString html = QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"4\">");
    for (const HelpShortcut& row : rows) {
        html += QStringLiteral("<tr><td>%1</td><td align=\"right\">").arg(helpEscaped(row.label));
        bool first = true;
        for (const char* cap : row.caps) {
            if (!first) html += QStringLiteral("&nbsp;");
            first = false;
            html += QStringLiteral("<span class=\"cap\">&nbsp;%1&nbsp;</span>").arg(helpEscaped(cap));
        }
        html += QStringLiteral("</td></tr>");
    }
    html += QStringLiteral("</table>");
    html += QStringLiteral("<p class=\"secondary\" style=\"margin:8px 0 0 0\">%1</p>")
                .arg(helpEscaped("The View menu's Devices & Beats, Live Monitor and Controls show or hide each pane. "
                                 "All four operator shortcuts use Control. They work with Keyboard on or off, while "
                                 "VeskController is the front app and its window is open."));
    return html;
}

QString helpLink(const QString& href, const QString& title) {
    return QStringLiteral("<p style=\"margin:0 0 8px 0\"><a href=\"%1\">%2</a></p>")
        .arg(href.toHtmlEscaped(), title.toHtmlEscaped());
}

}  // namespace

ControllerHelpView::ControllerHelpView(Settings settings, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)) {
    setObjectName(remoteQString(windowID));
    setWindowTitle(QStringLiteral("VeskController Help"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(600, 640);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    browser_ = new ControllerHelpBrowser(this);
    browser_->setObjectName(QStringLiteral("veskcontroller.help.page"));
    browser_->setOpenLinks(false);
    browser_->setFrameShape(QFrame::NoFrame);
    QTextDocument* document = browser_->document();
    document->setDocumentMargin(inset);
    const qreal ratio = devicePixelRatioF();
    for (const char* symbol :
         {"exclamationmark.triangle.fill", "wifi", "network", "checkmark.square", "play.fill", "rectangle.on.rectangle",
          "slider.horizontal.3", "iphone.slash", "macwindow", "keyboard", "envelope"}) {
        const QColor tint = remoteQString(symbol).startsWith(QLatin1String("exclamationmark"))
                                ? remoteSystemColor(RemoteSystemColor::orange)
                                : remoteAccentColor();
        document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("symbol:") + remoteQString(symbol)),
                              RemoteSymbolIcons::pixmap(symbol, tint, 22, ratio).toImage());
    }
    document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("picture:relay-choice")),
                          RelayChoiceMock::image(ratio));
    document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("picture:icon")),
                          QApplication::windowIcon().pixmap(48, 48).toImage());
    document->setDefaultStyleSheet(
        QStringLiteral(
            ".secondary { color: %1; } .cap { background-color: %2; font-family: monospace; font-size: small; } "
            "a { color: %3; }")
            .arg(remoteForegroundColor(RemoteForeground::secondary).name(),
                 // The document drops a colour's alpha, so the cap's fill is the control colour, opaque.
                 remoteControlBackgroundColor().name(), remoteAccentTextColor().name()));
    browser_->setHtml(pageHTML(settings_.relayAvailable, settings_.bundle));
    connect(browser_, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { ControllerLinks::open(url, settings_.openURL); });
    layout->addWidget(browser_);

    // Escape closes this window and nothing else.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

const char* ControllerHelpView::anchor(int request) {
    return request < 1 ? topAnchor : shortcutsAnchor;
}

void ControllerHelpView::setShortcutsRequest(int request) {
    if (request == request_) return;
    request_ = request;
    if (isVisible()) scrollToRequest();
}

void ControllerHelpView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    scrollToRequest();
}

void ControllerHelpView::scrollToRequest() {
    if (request_ < 1) {
        browser_->verticalScrollBar()->setValue(0);
    } else {
        browser_->scrollToAnchor(remoteQString(shortcutsAnchor));
    }
}

QString ControllerHelpView::pageHTML(bool relayAvailable, const VeskControllerBuildInfo::BundleValues& bundle) {
    using Kind = HelpParagraph::Kind;
    QString html = QStringLiteral("<html><body>");
    html +=
        QStringLiteral(
            "<a name=\"%1\"></a><table cellspacing=\"0\" cellpadding=\"0\"><tr>"
            "<td valign=\"middle\" width=\"64\"><img src=\"picture:icon\" width=\"48\" height=\"48\"></td>"
            "<td valign=\"middle\"><h1 style=\"margin:0 0 4px 0\">VeskController Help</h1>"
            "<p class=\"secondary\" style=\"margin:0\">%2</p></td></tr></table>")
            .arg(remoteQString(topAnchor), remoteQString(VeskControllerBuildInfo::versionLine(bundle)).toHtmlEscaped());
    html += QStringLiteral(
                "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"12\" style=\"margin-top:16px; "
                "background-color:%1; border-color:%2; border-style:solid\" border=\"1\"><tr><td>"
                // The symbol and the texts sit in a borderless table inside the one bordered cell, so that no
                // line is drawn between them.
                "<table cellspacing=\"0\" cellpadding=\"0\" border=\"0\"><tr>"
                "<td width=\"34\" valign=\"top\"><img src=\"symbol:exclamationmark.triangle.fill\" width=\"22\" "
                "height=\"22\"></td><td><p style=\"margin:0 0 4px 0; font-weight:600\">Before you quit</p>"
                "<p style=\"margin:0\">%3</p></td></tr></table></td></tr></table>")
                .arg(remoteWithOpacity(remoteSystemColor(RemoteSystemColor::orange), 0.14).name(QColor::HexArgb),
                     remoteWithOpacity(remoteSystemColor(RemoteSystemColor::orange), 0.6).name(QColor::HexArgb),
                     helpEscaped("Quitting VeskController leaves a blacked-out phone black. Show Screen Again (Ctrl+B) "
                                 "before you quit, or on the phone tap the top-left corner five times to open Operator "
                                 "Controls and choose Turn Off Black Screen."));

    html += helpSection(
        "wifi", "Connect nearby devices",
        {{"Open VeskPlayer on each device and keep it in front. The computer can be on Wi-Fi or Ethernet: devices on "
          "the same network connect. With Wi-Fi turned on, nearby devices also connect directly, with no shared "
          "network. A phone whose Wi-Fi is turned off in Control Center still connects this way."},
         {"Devices connect by themselves. If one is listed but not connected, choose Connect All (Ctrl+K). The "
          "toolbar shows the connection: Nearby, Internet Relay or Nearby + Relay; click it for details."},
         {"Not showing up?", Kind::subheading},
         {"• On the phone: Settings › Privacy & Security › Local Network, turn on VeskPlayer."},
         {"• A network that blocks devices from reaching each other (common on hotel and venue Wi-Fi) doesn't work. "
          "Use your own router, or the internet relay."},
         {"• If the phone is being used as a remote (Remote Mode › Use this device as a remote), close that. A phone "
          "acting as a remote can't be controlled."}});
    if (relayAvailable) {
        html += helpSection(
            "network", "Connect devices over the internet",
            {{"For a device that's far away, or when nearby can't connect."},
             {"1. Choose Create Relay Room in the Connection menu. Click the connection status in the toolbar to see "
              "the room code."},
             {"2. On each device, choose Start → Remote Mode → Connect over the internet."},
             {"3. Choose “Let it control this device”, enter the code, then approve the device here. This doesn't make "
              "the phone a remote; it stays ready to be controlled."},
             {"", Kind::picture},
             {"When you're done, choose End Relay Room in the Connection menu."}});
    }
    html += helpSection(
        "checkmark.square", "Choose the devices you control",
        {{"Click a row to inspect that device. Check its checkbox to control it, or choose Check All Connected in the "
          "Connection menu. GO, Back and the Controls pane reach checked devices only; a connected device you haven't "
          "checked carries on as normal."},
         {"Switch the list from Devices to Groups to save a set of devices (Create Group) and check them all again "
          "with Recall."}});
    html += helpSection(
        "play.fill", "Run a take",
        {{"GO (Ctrl+Return) plays each checked device's next beat; Back (Ctrl+Backspace) steps back. To jump, open a "
          "device's Beats list and choose Cue as Next."},
         {"If a device declines a beat, the dock shows Skip: click it to pass that beat."},
         {"Restart: press and hold it in the dock. Ctrl+Esc restarts at once."},
         {"Black Out Screen (Ctrl+B) blacks out every checked device; choose Show Screen Again to bring it back."},
         {"Takes are recorded on the device itself."}});
    html += helpSection(
        "rectangle.on.rectangle", "Watch the screens",
        {{"Start Live Monitor, at the top of the Live Monitor pane, shows every connected nearby device's screen. Each "
          "screen also has its own Start Live Monitor and Stop Live Monitor. The internet relay carries no video."},
         {"Minimizing or hiding the window pauses the monitors; they resume when it shows again. When you open "
          "VeskController again, the monitors that were on start again by themselves."}});
    html += helpSection(
        "slider.horizontal.3", "Controls",
        {{"The Controls pane changes every checked device."},
         {"• At the top: Brightness, and Grading with White Balance and Reset, for the picture on camera."},
         {"• Input: Keyboard sends your computer's typing to the phones. Touch lets you click on the inspected "
          "device's Live Monitor to tap its screen. Sound turns all of the phones' sound on or off. Keyboard Clicks, "
          "under Sound, adds key clicks; it starts off and works only while Sound is on."},
         {"• Image & Color: Text Size, and Advanced Color for Contrast, Gamma, White Point and Saturation."},
         {"• Scene Safety: Black Out Screen, and Enter VFX or Exit VFX for tracking markers."},
         {"Keyboard and Touch work only on a nearby connection, not over the relay. Keyboard turns itself off when you "
          "check a new device.",
          Kind::secondary},
         {"Touch can't answer alerts, confirmations or ••• menus; answer those on the phone.", Kind::secondary}});
    html += helpSection(
        "iphone.slash", "Offline devices",
        {{"GO goes to online checked devices only. Offline checked devices are flagged and receive nothing until they "
          "reconnect."},
         {"A device's Device Actions menu (•••) has Rename Device…, Remove from List for a device that's offline, and "
          "Release from Relay Room for a relay device that's gone."}});
    html += helpSection(
        "macwindow", "Closing the window and quitting",
        {{"Closing the window keeps devices connected, but GO, Back and the operator keys do nothing until you reopen "
          "it by starting VeskController again."},
         {"Quitting sends nothing to the phones. A blacked-out phone stays black; see “Before you quit” above."}});
    html += helpSection("keyboard", "Keyboard shortcuts", {}, shortcutsAnchor, helpShortcutTable());

    const QString address = remoteQString(VeskControllerBuildInfo::supportEmailAddress());
    QString support = helpLink(remoteQString(VeskControllerBuildInfo::supportMailLink(helpMailQuery)),
                               QStringLiteral("Email ") + address);
    support += helpLink(remoteQString(VeskControllerWebsite::productPageURL()),
                        QStringLiteral("Download the latest VeskController"));
    support += helpLink(remoteQString(VeskControllerBuildInfo::privacyPageURL()), QStringLiteral("Privacy Policy"));
    html += helpSection(
        "envelope", "Support",
        {{"If something goes wrong, choose Copy Diagnostics in the Connection menu and paste it into your email."}},
        nullptr, support);
    html += QStringLiteral("</body></html>");
    return html;
}

}  // namespace vesk
