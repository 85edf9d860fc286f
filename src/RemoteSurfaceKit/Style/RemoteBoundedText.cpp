/*
 * Cuts and wraps plain text so that two labels and a push button draw what fits their width
 * instead of forcing that width on a layout. The free functions measure, elide and break lines;
 * the widgets add their frame and margins, cache the results and paint them. The labels compare
 * text() with a remembered copy before they use a cached measure, and drop the measures when text,
 * font or style changes. The button works the other way round: a new text, a resize or a font
 * change makes it cut the text again and set the result as its own text().
 */
#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vesk {

namespace {

const QChar boundedEllipsis(0x2026);

// The narrowest a cut text gets: one letter and the ellipsis, or the whole
// text when that is shorter.
int boundedNarrowest(const QFontMetrics& metrics, const QString& text, const QString& sample) {
    // An empty text gives 0, and a text narrower than the sample gives its own width, so a short
    // label is not padded out to the sample's size.
    return std::min(metrics.horizontalAdvance(text), metrics.horizontalAdvance(sample));
}

// The width a text needs, rounded up: line breaking and eliding measure in
// fractions of a pixel, and a text given its rounded-down width would be cut.
int boundedAdvance(const QFont& font, const QString& text) {
    // An advance of 41.2 becomes 42; cut down to 41 it would leave too little room for the last
    // letter.
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

// What the label adds around its text: frame, contents margins and margin().
QSize boundedExtra(const QLabel& label) {
    // A margin counts once per side: without a frame or contents margins, a margin() of 4 makes
    // the label 8 larger than its text in both directions.
    const QMargins margins = label.contentsMargins();
    const int around = 2 * label.frameWidth() + 2 * label.margin();
    return {margins.left() + margins.right() + around, margins.top() + margins.bottom() + around};
}

// Where the text is drawn. Measuring and painting both take their width from here, so the cut made
// is the cut that fits. A very small label can give a negative width, which the callers clamp.
QRect boundedTextArea(const QLabel& label) {
    const int margin = label.margin();
    return label.contentsRect().adjusted(margin, margin, -margin, -margin);
}

// Puts a space in place of every break and tab. The pair \r\n goes first, so that it leaves one
// space; replaced one by one, its two characters would leave two.
QString boundedOneLine(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const QChar breaker :
         {QChar('\n'), QChar('\r'), QChar('\t'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)}) {
        text.replace(breaker, QLatin1Char(' '));
    }
    return text;
}

// Besides spaces and ASCII marks, the codes are the middle dot, the em and en dashes and the right
// arrow. A full stop is not among them, so it stays before the ellipsis.
bool boundedIsTrailingMark(QChar c) {
    return c.isSpace() || c == QChar(0x00B7) || c == QLatin1Char(',') || c == QLatin1Char(';') ||
           c == QLatin1Char(':') || c == QChar(0x2014) || c == QChar(0x2013) || c == QChar(0x2192);
}

}  // namespace

QString remoteElidedAtWordBoundary(const QFontMetrics& metrics, const QString& text, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    // The ellipsis has to fit as well: with a width of 100 and an ellipsis of 10, the words get
    // 90. If "alpha beta gamma" is 120 wide and "alpha beta" 75, the result is "alpha beta…".
    const int room = width - metrics.horizontalAdvance(boundedEllipsis);
    int best = -1;
    // Stops at -1, when no space is left, and also at a space in position 0, since nothing stands
    // before it to keep.
    for (int space = text.indexOf(QLatin1Char(' ')); space > 0; space = text.indexOf(QLatin1Char(' '), space + 1)) {
        if (metrics.horizontalAdvance(text.left(space)) > room) break;
        best = space;
    }
    // Not even the first word fits beside the ellipsis, so the cut falls inside it.
    if (best <= 0) return metrics.elidedText(text, Qt::ElideRight, width);
    QString head = text.left(best);
    // A separator left before the ellipsis reads as if something followed it.
    while (!head.isEmpty() && boundedIsTrailingMark(head.back())) head.chop(1);
    // The words that fitted were nothing but separators, as in a text that starts with a dash; a
    // bare ellipsis would say nothing, so the cut is made by letters.
    if (head.isEmpty()) return metrics.elidedText(text, Qt::ElideRight, width);
    return head + boundedEllipsis;
}

// Lets QTextLayout find the breaks, then copies each line out of the text. A width of 0 or less is
// taken as 1, and an empty text gives no lines at all.
QStringList remoteWrappedLines(const QString& text, const QFont& font, int width, int maximumLines,
                               bool elidesAtWordBoundary) {
    const int lineWidth = std::max(1, width);
    QString source = text;
    // QTextLayout starts a new line at a line separator, not at \n. As above, \r\n is replaced
    // first, or it would leave an empty line between two lines.
    source.replace(QStringLiteral("\r\n"), QString(QChar(QChar::LineSeparator)));
    source.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    source.replace(QLatin1Char('\r'), QChar(QChar::LineSeparator));
    source.replace(QLatin1Char('\t'), QLatin1Char(' '));
    if (source.isEmpty()) return {};

    QTextLayout layout(source, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<std::pair<int, int>> spans;
    layout.beginLayout();
    // Each line needs its width before the next is created, because the next starts where this one
    // ends. An invalid line means that the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        spans.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();

    // With 5 lines and a limit of 3, count is 3 and the third line is taken from its start to the
    // end of the text. A limit of 0 cuts nothing.
    const bool cut = maximumLines > 0 && static_cast<int>(spans.size()) > maximumLines;
    const std::size_t count = cut ? static_cast<std::size_t>(maximumLines) : spans.size();
    const QFontMetrics metrics(font);
    QStringList lines;
    for (std::size_t index = 0; index < count; ++index) {
        const bool last = cut && index + 1 == count;
        // The last line takes the rest of the text, so that it ends in an ellipsis: more follows.
        QString line = last ? source.mid(spans[index].first) : source.mid(spans[index].first, spans[index].second);
        line = boundedOneLine(line);
        while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
        if (last) {
            // Joins the remaining lines with single spaces before measuring. The rest may then fit
            // whole: "a", "b" and "c" on three lines, limited to two, give "a" and "b c".
            line = line.simplified();
            line = elidesAtWordBoundary ? remoteElidedAtWordBoundary(metrics, line, lineWidth)
                                        : metrics.elidedText(line, Qt::ElideRight, lineWidth);
        }
        lines.append(line);
    }
    return lines;
}

// --- One line --------------------------------------------------------------------------------

RemoteElidedLabel::RemoteElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
    // Markup in the text is shown as typed, not interpreted.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// -1 means not measured yet; a real width is 0 or more, so it cannot be mistaken for one.
void RemoteElidedLabel::forgetMeasures() const {
    shown_.clear();
    shownWidth_ = -1;
    advance_ = -1;
    narrowest_ = -1;
}

// Has to run before a cached measure is read, as setText() on the base class does not pass through
// here.
void RemoteElidedLabel::followText() const {
    if (text() == measuredText_) return;
    measuredText_ = text();
    forgetMeasures();
}

QString RemoteElidedLabel::shownText() const {
    followText();
    // Clamped to 0 so that it can never equal the -1 of an empty cache.
    const int width = std::max(0, boundedTextArea(*this).width());
    if (width != shownWidth_) {
        shown_ = fontMetrics().elidedText(boundedOneLine(measuredText_), mode_, width);
        shownWidth_ = width;
    }
    return shown_;
}

QSize RemoteElidedLabel::minimumSizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    followText();
    if (narrowest_ < 0) {
        // A cut in the middle keeps a letter on both sides of the ellipsis, so its narrowest form
        // is one letter wider.
        const QString sample = mode_ == Qt::ElideMiddle ? QStringLiteral("W\u2026W") : QStringLiteral("W\u2026");
        narrowest_ = boundedNarrowest(metrics, boundedOneLine(measuredText_), sample);
    }
    return QSize(narrowest_, metrics.height()) + boundedExtra(*this);
}

QSize RemoteElidedLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    followText();
    // Measures the whole text, not the shown one; a hint taken from the cut text would keep a
    // narrow label narrow.
    if (advance_ < 0) advance_ = boundedAdvance(font(), boundedOneLine(measuredText_));
    return QSize(advance_, metrics.height()) + boundedExtra(*this);
}

void RemoteElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) forgetMeasures();
}

void RemoteElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    // The base class's painting is left out, since it would draw the uncut text. visualAlignment
    // swaps left and right in right-to-left layouts.
    style()->drawItemText(&painter, boundedTextArea(*this), QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shownText(), foregroundRole());
}

// --- Wrapped ---------------------------------------------------------------------------------

RemoteWrappedLabel::RemoteWrappedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// A negative limit counts as 0, no limit. The height depends on the number of lines, so the layout
// is told too.
void RemoteWrappedLabel::setMaximumLineCount(int lines) {
    if (lines == maximumLines_) return;
    maximumLines_ = std::max(0, lines);
    forgetWraps();
    updateGeometry();
    update();
}

// Changes how the last line ends, not how many lines there are, so a repaint is enough.
void RemoteWrappedLabel::setElidesAtWordBoundary(bool atWord) {
    if (atWord == atWord_) return;
    atWord_ = atWord;
    forgetWraps();
    update();
}

void RemoteWrappedLabel::forgetWraps() const {
    for (Wrap& wrap : wraps_) wrap = Wrap{};
    naturalWidth_ = -1;
    narrowest_ = -1;
}

void RemoteWrappedLabel::followText() const {
    if (text() == wrappedText_) return;
    wrappedText_ = text();
    forgetWraps();
}

// Returns a reference into the two-entry cache; a later call with another width may overwrite it,
// so use it before asking again. Callers pass at least 1, which keeps -1 free to mark an unused
// entry.
const RemoteWrappedLabel::Wrap& RemoteWrappedLabel::wrapAt(int lineWidth) const {
    followText();
    for (const Wrap& wrap : wraps_) {
        if (wrap.lineWidth == lineWidth) return wrap;
    }
    // The newest first: the width asked before this one is the one kept beside it.
    std::rotate(wraps_.rbegin(), wraps_.rbegin() + 1, wraps_.rend());
    // The front now holds the older entry, which is overwritten: widths 300 and 200, asked for
    // 250, become 250 and 300.
    Wrap& wrap = wraps_.front();
    wrap.lineWidth = lineWidth;
    wrap.lines = remoteWrappedLines(wrappedText_, font(), lineWidth, maximumLines_, atWord_);
    const QFontMetrics metrics(font());
    const auto count = static_cast<int>(wrap.lines.size());
    // Line spacing counts between lines only: three lines with a spacing of 18 and a height of 16
    // take 2 × 18 + 16 = 52.
    wrap.textHeight = count == 0 ? 0 : (count - 1) * metrics.lineSpacing() + metrics.height();
    return wrap;
}

int RemoteWrappedLabel::textWidth(int width) const {
    return std::max(1, width - boundedExtra(*this).width());
}

QStringList RemoteWrappedLabel::shownLines(int width) const {
    // A given width is the whole label's, so frame and margins come off it; a negative one means
    // the current text area.
    const int lineWidth = width < 0 ? std::max(1, boundedTextArea(*this).width()) : textWidth(width);
    return wrapAt(lineWidth).lines;
}

QSize RemoteWrappedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    followText();
    if (naturalWidth_ < 0) {
        naturalWidth_ = 0;
        for (const QString& line : wrappedText_.split(QLatin1Char('\n'))) {
            naturalWidth_ = std::max(naturalWidth_, boundedAdvance(font(), line));
        }
    }
    // A long text asks for a readable measure, not its whole length on one line.
    const int width = std::min(naturalWidth_, 60 * metrics.averageCharWidth()) + boundedExtra(*this).width();
    // The width includes the extra, which heightForWidth takes off again: a natural width of 900,
    // an average character of 7 and an extra of 8 give 428, wrapped at 420.
    return {width, heightForWidth(width)};
}

QSize RemoteWrappedLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    followText();
    if (narrowest_ < 0) narrowest_ = boundedNarrowest(metrics, boundedOneLine(wrappedText_), QStringLiteral("WWW"));
    return QSize(narrowest_, metrics.height()) + boundedExtra(*this);
}

int RemoteWrappedLabel::heightForWidth(int width) const {
    return wrapAt(textWidth(width)).textHeight + boundedExtra(*this).height();
}

void RemoteWrappedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) forgetWraps();
}

void RemoteWrappedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = boundedTextArea(*this);
    const Wrap& wrap = wrapAt(std::max(1, area.width()));
    const QStringList lines = wrap.lines;
    const QFontMetrics metrics(font());
    const int blockHeight = wrap.textHeight;
    int top = area.top();
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    // A block of 52 in an area of 100 starts 24 down when centred and 48 down at the bottom. One
    // taller than the area starts at its top, so the first lines stay visible.
    if (align & Qt::AlignVCenter) top += std::max(0, (area.height() - blockHeight) / 2);
    if (align & Qt::AlignBottom) top += std::max(0, area.height() - blockHeight);
    // The vertical part is already in top; applied again to each line, it would shift them twice.
    const Qt::Alignment horizontal = (align & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
    for (const QString& line : lines) {
        style()->drawItemText(&painter, QRect(area.left(), top, area.width(), metrics.height()), horizontal, palette(),
                              isEnabled(), line, foregroundRole());
        top += metrics.lineSpacing();
    }
}

// --- Button ----------------------------------------------------------------------------------

RemoteElidedButton::RemoteElidedButton(QWidget* parent) : QPushButton(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void RemoteElidedButton::setFullText(const QString& text) {
    const QString oneLine = boundedOneLine(text);
    if (oneLine == fullText_) return;
    fullText_ = oneLine;
    advance_ = -1;
    narrowest_ = -1;
    // The whole text is the button's name unless its owner named it.
    if (accessibleName().isEmpty() || accessibleName() == namedAs_) {
        setAccessibleName(fullText_);
        // Remembering the name given here lets the next text replace it, while a name set by the
        // owner differs and is kept.
        namedAs_ = fullText_;
    }
    updateGeometry();
    // The width may stay the same, and then no resize event comes to cut the new text.
    elide();
}

QString RemoteElidedButton::shownText() const {
    return shown_;
}

// The button's size without its text. The size hints add it and elide() subtracts it: with 30
// around a text of 80, the hint is 110, and at 110 the text gets its 80 back.
QSize RemoteElidedButton::chrome() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    const QFontMetrics metrics = fontMetrics();
    int width = 0;
    int height = metrics.height();
    if (!icon().isNull()) {
        width += iconSize().width() + 4;
        height = std::max(height, iconSize().height());
    }
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(width, height), this);
}

QSize RemoteElidedButton::sizeHint() const {
    const QSize around = chrome();
    if (advance_ < 0) advance_ = boundedAdvance(font(), fullText_);
    return {around.width() + advance_, around.height()};
}

QSize RemoteElidedButton::minimumSizeHint() const {
    const QSize around = chrome();
    if (narrowest_ < 0) narrowest_ = boundedNarrowest(fontMetrics(), fullText_, QStringLiteral("W\u2026"));
    return {around.width() + narrowest_, around.height()};
}

void RemoteElidedButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        advance_ = -1;
        narrowest_ = -1;
        // What was cut for the old font is cut again for the new one, even where the width stays.
        elide();
    }
}

void RemoteElidedButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    elide();
}

void RemoteElidedButton::elide() {
    shown_ = fontMetrics().elidedText(fullText_, Qt::ElideRight, std::max(0, width() - chrome().width()));
    // Escaped after the cut, so that the doubled ampersand is not measured and a pair cannot be
    // split. shown_ keeps the plain form.
    QString escaped = shown_;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (escaped != text()) setText(escaped);
}

}  // namespace vesk
