#include "RemoteSurfaceKit/Rundown/RemoteBeatRundown.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainToolTip.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteReduceMotion.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Values/RemoteAXID.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteBeatRowPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRosterView.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <map>

namespace vesk {

namespace {

constexpr int rundownRowGap = 2;
constexpr int rundownRowPadV = 8;
constexpr int rundownRowPadH = 4;
constexpr int rundownMarkerWidth = 3;
constexpr int rundownSpacing = 7;
constexpr int rundownOrdinalWidth = 28;
// Room kept on the right of every row for the unavailable mark, the badge and Cue as Next.
constexpr int rundownTrailingRoom = 190;

QColor rundownNextGreen(const QWidget* widget) {
    return remoteSystemColor(RemoteSystemColor::green, remoteColorScheme(widget));
}

QFont rundownCaptionFont(const QFont&) {
    return remoteFont(RemoteTextStyle::caption);
}

// One row of a rundown as assistive technology sees it: not a widget of its
// own, so the list answers for it by index.
class RundownRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RundownRowAccessible(RemoteBeatRundownRows* rows, int index) : rows_(rows), index_(index) {}

    bool isValid() const override {
        const RemoteBeatRundownRows* rows = this->rows();
        return rows && index_ < rows->rowCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return rows_ ? rows_->window()->windowHandle() : nullptr; }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(rows_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        switch (t) {
            case QAccessible::Name:
                return remoteQString(rows_->accessibleText(index_));
            case QAccessible::Help:
                return remoteQString(rows_->toolTipText(index_));
            // The identifier scripts find the row by; Qt has no field of its own for it.
            case QAccessible::UserText:
                return remoteQString(rows_->accessibleIdentifier(index_));
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = rows_->rowRect(index_);
        return QRect(rows_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.selectable = true;
        state.selected = isValid() && rows_->selectedIndex() == index_;
        state.disabled = isValid() && rows_->isUnavailable(index_);
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {QStringLiteral("Cue as Next")}; }
    void doAction(const QString& name) override {
        if (isValid() && name == QStringLiteral("Cue as Next")) rows_->cueFromAccessibility(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Null once the list is gone or being torn down: its rows went with it.
    RemoteBeatRundownRows* rows() const { return qobject_cast<RemoteBeatRundownRows*>(rows_.data()); }

    QPointer<RemoteBeatRundownRows> rows_;
    int index_;
};

class RundownRowsAccessible final : public QAccessibleWidget {
public:
    explicit RundownRowsAccessible(RemoteBeatRundownRows* rows) : QAccessibleWidget(rows, QAccessible::List) {}
    ~RundownRowsAccessible() override {
        for (const auto& [index, id] : children_) QAccessible::deleteAccessibleInterface(id);
    }

    bool isValid() const override { return QAccessibleWidget::isValid() && rows() != nullptr; }
    int childCount() const override { return rows() ? rows()->rowCount() : 0; }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        auto found = children_.find(index);
        if (found == children_.end() || QAccessible::accessibleInterface(found->second) == nullptr) {
            if (found != children_.end()) children_.erase(found);
            auto* row = new RundownRowAccessible(rows(), index);
            found = children_.emplace(index, QAccessible::registerAccessibleInterface(row)).first;
        }
        return QAccessible::accessibleInterface(found->second);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [index, id] : children_) {
            if (QAccessible::accessibleInterface(id) == child) return index;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int index = 0; index < childCount(); ++index) {
            QAccessibleInterface* row = child(index);
            if (row->rect().contains(x, y)) return row;
        }
        return nullptr;
    }

private:
    // Null while the list is being torn down: a screen reader may still read the element then.
    RemoteBeatRundownRows* rows() const { return qobject_cast<RemoteBeatRundownRows*>(widget()); }
    mutable std::map<int, QAccessible::Id> children_;
};

QAccessibleInterface* rundownAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("vesk::RemoteBeatRundownRows") && object && object->isWidgetType()) {
        return new RundownRowsAccessible(static_cast<RemoteBeatRundownRows*>(object));
    }
    return nullptr;
}

}  // namespace

// --- The rows ------------------------------------------------------------------------------

RemoteBeatRundownRows::RemoteBeatRundownRows(std::function<void(int)> jump, QWidget* parent)
    : QWidget(parent), jump_(std::move(jump)) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(rundownAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    cueButton_ = new QPushButton(QStringLiteral("Cue as Next"), this);
    cueButton_->setIcon(
        RemoteSymbolIcons::icon("arrow.turn.down.right", remoteForegroundColor(RemoteForeground::primary)));
    cueButton_->setToolTip(QStringLiteral("Cue as Next \u2014 GO plays this beat"));
    QFont font = rundownCaptionFont(cueButton_->font());
    font.setWeight(QFont::DemiBold);
    cueButton_->setFont(font);
    // Screen readers cue through the row's action; the button is for the pointer.
    cueButton_->setFocusPolicy(Qt::NoFocus);
    cueButton_->hide();
    connect(cueButton_, &QPushButton::clicked, this, [this] {
        if (const std::optional<int> row = cueButtonRow()) jump_(*row);
    });
}

const std::vector<WireBeatSummary>& RemoteBeatRundownRows::beats() const {
    static const std::vector<WireBeatSummary> none;
    return inputs_ ? inputs_->payload.beats.list() : none;
}

int RemoteBeatRundownRows::rowCount() const {
    return static_cast<int>(beats().size());
}

void RemoteBeatRundownRows::setInputs(const RemoteBeatRundownInputs* inputs) {
    inputs_ = inputs;
    layoutWidth_ = -1;
    relayout();
    placeCueButton();
    update();
}

bool RemoteBeatRundownRows::isCurrent(int index) const {
    return inputs_ && inputs_->isCurrent(index);
}

bool RemoteBeatRundownRows::isNext(int index) const {
    return inputs_ && inputs_->isNext(index);
}

bool RemoteBeatRundownRows::isCueable(int index) const {
    return inputs_ && inputs_->isCueable(index);
}

bool RemoteBeatRundownRows::isUnavailable(int index) const {
    return inputs_ && inputs_->isUnavailable(index);
}

std::string RemoteBeatRundownRows::accessibleText(int index) const {
    return inputs_ ? inputs_->rowAccessibilityText(index) : std::string();
}

std::string RemoteBeatRundownRows::accessibleIdentifier(int index) const {
    return std::string(RemoteAXID::Rundown::beatRow) + "." + beats()[static_cast<std::size_t>(index)].id;
}

std::string RemoteBeatRundownRows::toolTipText(int index) const {
    return inputs_ ? inputs_->rowHelp(index) : std::string();
}

void RemoteBeatRundownRows::cueFromAccessibility(int index) {
    if (isCueable(index)) jump_(index);
}

void RemoteBeatRundownRows::clickRow(int index) {
    if (selected_ == index) {
        selected_.reset();
    } else {
        selected_ = index;
    }
    placeCueButton();
    update();
}

void RemoteBeatRundownRows::hoverRow(std::optional<int> index) {
    if (hovered_ == index) return;
    hovered_ = index;
    placeCueButton();
    update();
}

std::optional<int> RemoteBeatRundownRows::cueButtonRow() const {
    auto shows = [this](std::optional<int> index) { return index && inputs_ && inputs_->offersCue(*index); };
    if (shows(hovered_)) return hovered_;
    if (shows(selected_)) return selected_;
    return std::nullopt;
}

void RemoteBeatRundownRows::placeCueButton() {
    const std::optional<int> row = cueButtonRow();
    if (!row) {
        cueButton_->hide();
        return;
    }
    const std::string& beatID = beats()[static_cast<std::size_t>(*row)].id;
    cueButton_->setObjectName(remoteAXID(RemoteAXID::Rundown::cueAsNext, beatID));
    const QRect rect = rowRect(*row);
    const QSize size = cueButton_->sizeHint();
    cueButton_->setGeometry(rect.right() - rundownRowPadH - size.width(), rect.center().y() - size.height() / 2,
                            size.width(), size.height());
    cueButton_->show();
    cueButton_->raise();
}

void RemoteBeatRundownRows::relayout() {
    if (layoutWidth_ == width()) return;
    layoutWidth_ = width();
    const int count = rowCount();
    tops_.assign(static_cast<std::size_t>(count) + 1, 0);
    twoLinePrimary_.assign(static_cast<std::size_t>(count), false);
    shownPrimary_.assign(static_cast<std::size_t>(count), QStringList());
    const QFontMetrics body(remoteFont(RemoteTextStyle::body));
    QFont bold = remoteFont(RemoteTextStyle::body);
    bold.setWeight(QFont::DemiBold);
    const QFontMetrics boldMetrics(bold);
    const QFontMetrics caption(rundownCaptionFont(font()));
    const int textWidth = std::max(40, width() - 2 * rundownRowPadH - rundownMarkerWidth - rundownOrdinalWidth -
                                           2 * rundownSpacing - rundownTrailingRoom);
    int y = 0;
    for (int index = 0; index < count; ++index) {
        const WireBeatSummary& beat = beats()[static_cast<std::size_t>(index)];
        const RemoteBeatRowPresentation row = RemoteBeatRowPresentation::make(index, beat);
        const QString primary = remoteQString(row.primaryLabel);
        const QFontMetrics& metrics = isCurrent(index) ? boldMetrics : body;
        const bool twoLines = metrics.horizontalAdvance(primary) > textWidth;
        twoLinePrimary_[static_cast<std::size_t>(index)] = twoLines;
        int height = rundownRowPadV * 2 + body.lineSpacing() * (twoLines ? 2 : 1);
        if (row.secondaryLabel) height += 1 + caption.lineSpacing();
        tops_[static_cast<std::size_t>(index)] = y;
        y += height + (index + 1 < count ? rundownRowGap : 0);
    }
    tops_[static_cast<std::size_t>(count)] = y;
    const bool changed = y != contentHeight_;
    contentHeight_ = y;
    setMinimumHeight(contentHeight_);
    setMaximumHeight(std::max(contentHeight_, 0));
    updateGeometry();
    if (changed) emit contentHeightChanged();
}

QStringList RemoteBeatRundownRows::shownPrimaryLines(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= shownPrimary_.size()) return {};
    return shownPrimary_[static_cast<std::size_t>(index)];
}

QRect RemoteBeatRundownRows::rowRect(int index) const {
    if (index < 0 || index >= rowCount() || static_cast<std::size_t>(index) + 1 >= tops_.size()) return {};
    const int top = tops_[static_cast<std::size_t>(index)];
    int bottom = tops_[static_cast<std::size_t>(index) + 1];
    if (index + 1 < rowCount()) bottom -= rundownRowGap;
    return QRect(0, top, width(), bottom - top);
}

std::optional<int> RemoteBeatRundownRows::rowAt(int y) const {
    if (tops_.size() < 2) return std::nullopt;
    const auto after = std::upper_bound(tops_.begin(), tops_.end() - 1, y);
    if (after == tops_.begin()) return std::nullopt;
    const int index = static_cast<int>(after - tops_.begin()) - 1;
    // The gap between two rows belongs to neither.
    if (index >= rowCount() || y > rowRect(index).bottom()) return std::nullopt;
    return index;
}

QSize RemoteBeatRundownRows::sizeHint() const {
    return QSize(320, contentHeight_);
}

void RemoteBeatRundownRows::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
    placeCueButton();
}

bool RemoteBeatRundownRows::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<int> row = rowAt(help->pos().y())) {
            QToolTip::showText(help->globalPos(), remotePlainToolTip(remoteQString(toolTipText(*row))), this,
                               rowRect(*row));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void RemoteBeatRundownRows::mouseMoveEvent(QMouseEvent* event) {
    hoverRow(rowAt(event->position().toPoint().y()));
    QWidget::mouseMoveEvent(event);
}

void RemoteBeatRundownRows::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const std::optional<int> row = rowAt(event->position().toPoint().y())) clickRow(*row);
    }
    QWidget::mousePressEvent(event);
}

void RemoteBeatRundownRows::leaveEvent(QEvent* event) {
    hoverRow(std::nullopt);
    QWidget::leaveEvent(event);
}

void RemoteBeatRundownRows::paintEvent(QPaintEvent* event) {
    if (!inputs_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const RemoteColorScheme scheme = remoteColorScheme(this);
    const QColor accent = remoteAccentColor(scheme);
    const QColor secondary = remoteForegroundColor(RemoteForeground::secondary, scheme);
    const QColor primaryText = remoteForegroundColor(RemoteForeground::primary, scheme);
    const QFont body = remoteFont(RemoteTextStyle::body);
    QFont bold = body;
    bold.setWeight(QFont::DemiBold);
    const QFont caption = rundownCaptionFont(body);
    QFont captionBold = caption;
    captionBold.setWeight(QFont::DemiBold);
    const QFontMetrics bodyMetrics(body);
    const QFontMetrics captionMetrics(caption);
    const bool windowActive = isActiveWindow();
    const QRect exposed = event->rect();

    const auto first = std::upper_bound(tops_.begin(), tops_.end() - 1, exposed.top());
    int index = std::max(0, static_cast<int>(first - tops_.begin()) - 1);
    for (; index < rowCount(); ++index) {
        const QRect rect = rowRect(index);
        if (rect.top() > exposed.bottom()) break;
        const WireBeatSummary& beat = beats()[static_cast<std::size_t>(index)];
        const RemoteBeatRowPresentation row = RemoteBeatRowPresentation::make(index, beat);
        const bool current = isCurrent(index);
        const bool next = isNext(index);

        QColor fill = Qt::transparent;
        if (current) {
            fill = accent;
            fill.setAlphaF(windowActive ? 0.18f : 0.09f);
        } else if (selected_ == index) {
            fill = secondary;
            fill.setAlphaF(0.14f);
        }
        if (fill.alpha() > 0) {
            QPainterPath background;
            background.addRoundedRect(QRectF(rect), 6, 6);
            painter.fillPath(background, fill);
        }

        int x = rect.left() + rundownRowPadH;
        const QRect inner = rect.adjusted(0, rundownRowPadV, 0, -rundownRowPadV);
        if (current || next)
            painter.fillRect(QRect(x, rect.top(), rundownMarkerWidth, rect.height()),
                             current ? accent : rundownNextGreen(this));
        x += rundownMarkerWidth + rundownSpacing;

        painter.setFont(caption);
        painter.setPen(secondary);
        painter.drawText(QRect(x, inner.top(), rundownOrdinalWidth, bodyMetrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, remoteQString(row.ordinal));
        x += rundownOrdinalWidth + rundownSpacing;

        // The trailing items, right to left: Cue as Next sits over its own room.
        int right = rect.right() - rundownRowPadH;
        if (cueButtonRow() == index) right -= cueButton_->sizeHint().width() + rundownSpacing;
        const char* badge = current ? "NOW" : next ? "NEXT" : nullptr;
        if (badge) {
            const QString text = QString::fromLatin1(badge);
            const QFontMetrics badgeMetrics(captionBold);
            const QRect badgeRect(right - badgeMetrics.horizontalAdvance(text) - 12,
                                  rect.center().y() - (badgeMetrics.height() + 4) / 2,
                                  badgeMetrics.horizontalAdvance(text) + 12, badgeMetrics.height() + 4);
            const QColor badgeFill = current ? accent : rundownNextGreen(this);
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(badgeRect), badgeRect.height() / 2.0, badgeRect.height() / 2.0);
            painter.fillPath(capsule, badgeFill);
            painter.setFont(captionBold);
            painter.setPen(readableForegroundColor(badgeFill));
            painter.drawText(badgeRect, Qt::AlignCenter, text);
            right = badgeRect.left() - rundownSpacing;
        }
        if (isUnavailable(index)) {
            const int size = captionMetrics.height();
            const QRect mark(right - size, rect.center().y() - size / 2, size, size);
            painter.drawPixmap(mark, RemoteSymbolIcons::pixmap("slash.circle", secondary, size, devicePixelRatioF()));
            right = mark.left() - rundownSpacing;
        }

        const int textWidth = std::max(10, right - 2 - x);
        const bool twoLines = twoLinePrimary_[static_cast<std::size_t>(index)];
        painter.setFont(current ? bold : body);
        painter.setPen(primaryText);
        const int primaryHeight = bodyMetrics.lineSpacing() * (twoLines ? 2 : 1);
        // At most the lines the row was measured for, the last cut with an ellipsis.
        const QStringList lines =
            remoteWrappedLines(remoteQString(row.primaryLabel), painter.font(), textWidth, twoLines ? 2 : 1);
        if (static_cast<std::size_t>(index) < shownPrimary_.size())
            shownPrimary_[static_cast<std::size_t>(index)] = lines;
        for (int line = 0; line < lines.size(); ++line) {
            painter.drawText(
                QRect(x, inner.top() + line * bodyMetrics.lineSpacing(), textWidth, bodyMetrics.lineSpacing()),
                Qt::AlignLeft | Qt::AlignTop, lines[line]);
        }
        if (row.secondaryLabel) {
            painter.setFont(caption);
            painter.setPen(secondary);
            painter.drawText(QRect(x, inner.top() + primaryHeight + 1, textWidth, captionMetrics.lineSpacing()),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             captionMetrics.elidedText(remoteQString(*row.secondaryLabel), Qt::ElideRight, textWidth));
        }
    }
}

// --- The rundown -----------------------------------------------------------------------------

RemoteBeatRundown::RemoteBeatRundown(Jump jump, QWidget* parent) : QWidget(parent), jump_(std::move(jump)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(2);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(5, 7, 5, 7);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* sceneWord = new QLabel(QStringLiteral("SCENE"), this);
    sceneWord->setFont(remoteFont(RemoteTextStyle::caption2, QFont::DemiBold));
    sceneWord->setForegroundRole(QPalette::PlaceholderText);
    sceneTitle_ = new RemoteWrappedLabel(this);
    sceneTitle_->setFont(remoteFont(RemoteTextStyle::headline, QFont::DemiBold));
    titles->addWidget(sceneWord);
    titles->addWidget(sceneTitle_);
    header->addLayout(titles, 1);
    position_ = remotePlainLabel(this);
    position_->setContentsMargins(10, 4, 10, 4);
    position_->setFont(remoteMonospacedDigitFont(RemoteTextStyle::callout));
    position_->setStyleSheet(RemoteStyleSheets::pill(remoteColor(RemoteColorRole::pillFill), 11));
    header->addWidget(position_, 0, Qt::AlignTop);
    column->addLayout(header);

    refusalRow_ = new QWidget(this);
    auto* refusalLayout = new QHBoxLayout(refusalRow_);
    refusalLayout->setContentsMargins(8, 8, 8, 8);
    refusalLayout->setSpacing(6);
    auto* refusalIcon = new QLabel(refusalRow_);
    const QColor secondary = remoteForegroundColor(RemoteForeground::secondary);
    refusalIcon->setPixmap(RemoteSymbolIcons::pixmap("info.circle.fill", secondary, 12, devicePixelRatioF()));
    refusal_ = new RemoteWrappedLabel(refusalRow_);
    refusal_->setWordWrap(true);
    refusal_->setFont(rundownCaptionFont(font()));
    refusal_->setForegroundRole(QPalette::PlaceholderText);
    refusalLayout->addWidget(refusalIcon, 0, Qt::AlignTop);
    refusalLayout->addWidget(refusal_, 1);
    refusalRow_->hide();
    column->addWidget(refusalRow_);

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_ = new RemoteBeatRundownRows([this](int index) { jump_(index); });
    scrollArea_->setWidget(rows_);
    column->addWidget(scrollArea_);

    connect(scrollArea_->verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { scrollingByHand_ = true; });
    connect(scrollArea_->verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] { scrollingByHand_ = false; });
    scrollArea_->viewport()->installEventFilter(this);
    rows_->installEventFilter(this);

    scrollAnimation_ = new QVariantAnimation(this);
    scrollAnimation_->setDuration(350);
    scrollAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(scrollAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { scrollArea_->verticalScrollBar()->setValue(value.toInt()); });

    connect(rows_, &RemoteBeatRundownRows::contentHeightChanged, this, &RemoteBeatRundown::updateListHeight);
    rows_->setInputs(&inputs_);
    updateListHeight();
}

RemoteBeatRundown::~RemoteBeatRundown() = default;

QPushButton* RemoteBeatRundown::cueButton() const {
    return rows_->cueButton();
}

void RemoteBeatRundown::setInputs(const RemoteBeatRundownInputs& inputs) {
    if (inputs == inputs_) return;
    const int previousCurrent = inputs_.currentIndex;
    inputs_ = inputs;
    sceneTitle_->setText(remoteQString(inputs_.sceneTitle));
    position_->setVisible(inputs_.positionLabel.has_value());
    if (inputs_.positionLabel) {
        position_->setText(remoteQString(*inputs_.positionLabel));
        position_->setAccessibleName(remoteQString(RemoteRoster::spokenBeatPosition(*inputs_.positionLabel)));
    }
    refusalRow_->setVisible(inputs_.jumpRefusal.has_value());
    refusal_->setText(remoteQString(inputs_.jumpRefusal.value_or("")));
    rows_->setInputs(&inputs_);
    updateListHeight();
    if (inputs_.currentIndex != previousCurrent && !scrollingByHand_) scrollToCurrent(!RemoteReduceMotion::isOn());
}

void RemoteBeatRundown::updateListHeight() {
    const int height = std::clamp(rows_->contentHeight(), minimumListHeight, maximumListHeight);
    scrollArea_->setFixedHeight(height);
    scrollArea_->setVerticalScrollBarPolicy(rows_->contentHeight() > maximumListHeight ? Qt::ScrollBarAlwaysOn
                                                                                       : Qt::ScrollBarAsNeeded);
}

void RemoteBeatRundown::scrollToCurrent(bool animated) {
    const int index = inputs_.currentIndex;
    if (index < 0 || index >= rows_->rowCount()) return;
    const QRect row = rows_->rowRect(index);
    const int viewport = scrollArea_->viewport()->height();
    QScrollBar* bar = scrollArea_->verticalScrollBar();
    // The row's point a third down its height sits a third down the visible area.
    const int target = row.top() + row.height() / 3 - viewport / 3;
    lastScrollTarget_ = std::clamp(target, 0, std::max(0, rows_->contentHeight() - viewport));
    scrollAnimation_->stop();
    if (animated && bar->maximum() > 0) {
        scrollAnimation_->setStartValue(bar->value());
        scrollAnimation_->setEndValue(*lastScrollTarget_);
        scrollAnimation_->start();
    } else {
        bar->setValue(*lastScrollTarget_);
    }
}

void RemoteBeatRundown::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!scrolledOnAppear_) {
        scrolledOnAppear_ = true;
        scrollToCurrent(false);
    }
}

void RemoteBeatRundown::hideEvent(QHideEvent* event) {
    scrollingByHand_ = false;
    QWidget::hideEvent(event);
}

bool RemoteBeatRundown::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        // A touchpad tells its scroll's phases; a wheel without them is no hand scroll.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        switch (wheel->phase()) {
            case Qt::ScrollBegin:
            case Qt::ScrollUpdate:
            case Qt::ScrollMomentum:
                scrollingByHand_ = true;
                break;
            case Qt::ScrollEnd:
                scrollingByHand_ = false;
                break;
            case Qt::NoScrollPhase:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vesk
