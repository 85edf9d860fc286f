#pragma once

#include <QStringList>
#include <QWidget>

#ifndef Q_MOC_RUN
#include "RemoteSurfaceModel/Presentation/RemoteBeatRundownInputs.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>
#endif

class QLabel;
class QPushButton;
class QScrollArea;
class QVariantAnimation;

namespace vesk {

class RemoteBeatRundownRows;

// One device's beats: which plays now, which GO plays next, and Cue as Next on
// the hovered or selected row. Every row is painted by one widget, since a
// rundown may hold thousands of beats; each row is still an accessible child
// with its own label, selected state and "Cue as Next" action.
class RemoteBeatRundown final : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumListHeight = 44;
    static constexpr int maximumListHeight = 360;

    using Jump = std::function<void(int index)>;

    explicit RemoteBeatRundown(Jump jump, QWidget* parent = nullptr);
    ~RemoteBeatRundown() override;

    // Updates in place; hover, selection and the hand-scroll state stay.
    void setInputs(const RemoteBeatRundownInputs& inputs);
    const RemoteBeatRundownInputs& inputs() const { return inputs_; }

    RemoteBeatRundownRows* rows() const { return rows_; }
    QScrollArea* scrollArea() const { return scrollArea_; }
    QLabel* refusalNote() const { return refusal_; }
    QPushButton* cueButton() const;
    bool isScrollingByHand() const { return scrollingByHand_; }
    // Where the last automatic scroll aimed the list.
    std::optional<int> lastScrollTarget() const { return lastScrollTarget_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scrollToCurrent(bool animated);
    void updateListHeight();

    Jump jump_;
    RemoteBeatRundownInputs inputs_;
    QLabel* sceneTitle_ = nullptr;
    QLabel* position_ = nullptr;
    QWidget* refusalRow_ = nullptr;
    QLabel* refusal_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    RemoteBeatRundownRows* rows_ = nullptr;
    QVariantAnimation* scrollAnimation_ = nullptr;
    bool scrollingByHand_ = false;
    bool scrolledOnAppear_ = false;
    std::optional<int> lastScrollTarget_;
};

// The painted rows of one rundown.
class RemoteBeatRundownRows final : public QWidget {
    Q_OBJECT

public:
    explicit RemoteBeatRundownRows(std::function<void(int)> jump, QWidget* parent = nullptr);

    void setInputs(const RemoteBeatRundownInputs* inputs);
    int rowCount() const;
    // The top and height of a row at the current width.
    QRect rowRect(int index) const;
    int contentHeight() const { return contentHeight_; }

    std::optional<int> hoveredIndex() const { return hovered_; }
    std::optional<int> selectedIndex() const { return selected_; }
    QPushButton* cueButton() const { return cueButton_; }
    // Where Cue as Next shows now, if anywhere.
    std::optional<int> cueButtonRow() const;

    // The row's derived facts, as painted and as read aloud.
    bool isCurrent(int index) const;
    bool isNext(int index) const;
    bool isCueable(int index) const;
    bool isUnavailable(int index) const;
    std::string accessibleText(int index) const;
    std::string accessibleIdentifier(int index) const;
    std::string toolTipText(int index) const;
    // The title's lines as last painted (none before the row is painted).
    QStringList shownPrimaryLines(int index) const;
    // The "Cue as Next" action: jumps only when the row is cueable.
    void cueFromAccessibility(int index);
    // A click: selects the row, or clears the selection when it is the selected one.
    void clickRow(int index);
    void hoverRow(std::optional<int> index);

    QSize sizeHint() const override;

signals:
    // The rows measured a new total height (a new rundown or width).
    void contentHeightChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void placeCueButton();
    std::optional<int> rowAt(int y) const;
    const std::vector<WireBeatSummary>& beats() const;

    std::function<void(int)> jump_;
    const RemoteBeatRundownInputs* inputs_ = nullptr;
    // Each row's top edge, and one more for the end of the last.
    std::vector<int> tops_;
    std::vector<bool> twoLinePrimary_;
    // The title lines last drawn per row.
    mutable std::vector<QStringList> shownPrimary_;
    int layoutWidth_ = -1;
    int contentHeight_ = 0;
    std::optional<int> hovered_;
    std::optional<int> selected_;
    QPushButton* cueButton_ = nullptr;
};

}  // namespace vesk
