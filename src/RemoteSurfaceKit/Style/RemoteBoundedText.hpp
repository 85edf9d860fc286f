#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <array>

class QFont;
class QFontMetrics;

namespace vesk {

// Text of any length, ours or a phone's, never widens a pane: these are the
// only ways the surface shows a text whose length it does not choose. Each
// keeps the whole text as its text() (and so as its accessible name) and
// draws only what fits, cut with an ellipsis.

// `text` cut with an ellipsis at its end to fit `width`, at the last word
// boundary that fits when there is one (a word cut in half reads as another
// word); one long word is cut where it must.
QString remoteElidedAtWordBoundary(const QFontMetrics& metrics, const QString& text, int width);

// `text` broken into lines of at most `width`, inside a word where one word is
// longer than a line; with a limit (above 0), the last line holds the rest of
// the text cut with an ellipsis. Line breaks in the text start new lines.
QStringList remoteWrappedLines(const QString& text, const QFont& font, int width, int maximumLines = 0,
                               bool elidesAtWordBoundary = false);

// One line of plain text cut with an ellipsis at its end or in its middle.
// Line breaks and tabs in the text show as spaces.
class RemoteElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit RemoteElidedLabel(Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

    void setFullText(const QString& text) { setText(text); }
    QString fullText() const { return text(); }
    // What is drawn at the current width.
    QString shownText() const;
    Qt::TextElideMode elideMode() const { return mode_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followText() const;
    void forgetMeasures() const;

    Qt::TextElideMode mode_;
    // Measures of measuredText_ in the current font, kept until either changes:
    // a row is painted and asked its size far more often than its text changes.
    mutable QString measuredText_;
    mutable QString shown_;
    mutable int shownWidth_ = -1;
    mutable int advance_ = -1;
    mutable int narrowest_ = -1;
};

// Plain text wrapped onto as many lines as its width needs, breaking inside a
// word that is longer than a line, so its narrowest is a few characters wide
// and never the longest word. With a line limit, the last line ends in an
// ellipsis when the text needs more (at a word boundary when asked).
class RemoteWrappedLabel : public QLabel {
    Q_OBJECT

public:
    explicit RemoteWrappedLabel(QWidget* parent = nullptr);

    // 0: as many lines as the text needs.
    void setMaximumLineCount(int lines);
    int maximumLineCount() const { return maximumLines_; }
    void setElidesAtWordBoundary(bool atWord);
    bool elidesAtWordBoundary() const { return atWord_; }

    // The lines drawn at `width` (the current width without one).
    QStringList shownLines(int width = -1) const;
    // The widest the text is on one line, so that a layout that has room gives it one.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // One wrap of the text at one line width. A layout asks the same one or two
    // widths over and over, and wrapping is the costly part of a list of rows.
    struct Wrap {
        int lineWidth = -1;
        QStringList lines;
        int textHeight = 0;
    };

    int textWidth(int width) const;
    void followText() const;
    const Wrap& wrapAt(int lineWidth) const;
    void forgetWraps() const;

    int maximumLines_ = 0;
    bool atWord_ = false;
    // Valid for wrappedText_ in the current font and line settings; QLabel
    // tells nothing of a new text, so the text is compared on every ask.
    mutable QString wrappedText_;
    mutable std::array<Wrap, 2> wraps_;
    mutable int naturalWidth_ = -1;
    mutable int narrowest_ = -1;
};

// A push button whose text is outside text (or holds it): cut with an ellipsis
// to the button's width instead of setting its minimum width. `&` shows as
// itself: the text is escaped for the button's mnemonics.
class RemoteElidedButton : public QPushButton {
    Q_OBJECT

public:
    explicit RemoteElidedButton(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }
    // What is drawn at the current width, unescaped.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize chrome() const;
    void elide();

    QString fullText_;
    QString shown_;
    QString namedAs_;
    // The widths of fullText_ in the current font, measured when first asked.
    mutable int advance_ = -1;
    mutable int narrowest_ = -1;
};

}  // namespace vesk
