/*
 * Lets the operator edit a device's name in a window-modal dialog, on top of a
 * RemoteDeviceRenameEditor that the dialog owns. Typing is written to the editor's name, and
 * changes in the editor's published fields come back through the watches to refresh(), which
 * derives the state of the widgets from the editor alone. The editor is started at the first show
 * and stopped once, by done() or else by the destructor. A reported save closes the dialog through
 * accept().
 */
#include "RemoteSurfaceKit/Devices/RemoteDeviceRenameSheet.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

// The row belongs to parent and the label to the row. The label is handed back through the last
// argument, which must not be null because it is written without a check.
QWidget* renameProgressRow(QWidget* parent, const QString& text, QLabel** label) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(row);
    // A minimum and maximum of 0 make QProgressBar show a busy indicator instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(28, 6);
    *label = new QLabel(text, row);
    layout->addWidget(spinner);
    layout->addWidget(*label, 1);
    return row;
}

// Published fields of different value types have different Subscription types. Holding each as
// shared_ptr<void> lets them share one vector, and the pointer still destroys the real type. The
// published value is dropped, as the callbacks read the editor themselves.
template <class T>
std::shared_ptr<void> renameWatch(const Published<T>& field, std::function<void()> changed) {
    return std::make_shared<typename Published<T>::Subscription>(field.subscribe([changed](const T&) { changed(); }));
}

}  // namespace

RemoteDeviceRenameSheet::RemoteDeviceRenameSheet(RemoteSurfaceControlling& controller, RemoteDeviceRenameTarget target,
                                                 Announce announce, QWidget* parent)
    : QDialog(parent),
      target_(std::move(target)),
      announce_(std::move(announce)),
      editor_(std::make_unique<RemoteDeviceRenameEditor>(controller, target_.stableID, target_.name)) {
    // The editor above is built from target_, not from the moved-out parameter. This works because
    // target_ is declared before editor_ in the class, and members are initialised in that order.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Rename Device"));
    setFixedWidth(410);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("Rename Device"), this);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    headline = remoteScaledFont(headline, 1.1);
    title->setFont(headline);
    markRemoteHeading(title);
    column->addWidget(title);

    auto* explanation = remotePlainLabel(
        remoteQString("Change the name saved on " + target_.name + ". This does not change your control targets."),
        this);
    explanation->setWordWrap(true);
    explanation->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(explanation);

    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Device Name"));
    field_->setObjectName(remoteAXID(RemoteAXID::RenamePlayer::name));
    field_->setText(remoteQString(editor_->name.value()));
    // textEdited reports the operator's typing but not setText(), so the text refresh() writes
    // into the field does not come back to the editor as an edit.
    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& text) { editor_->name.set(remoteStdString(text)); });
    column->addWidget(field_);

    // The text of this row never changes, so its label is not kept, but the helper still needs
    // somewhere to write it.
    QLabel* checkingLabel = nullptr;
    checkingRow_ = renameProgressRow(this, QStringLiteral("Checking connection\u2026"), &checkingLabel);
    column->addWidget(checkingRow_);
    availability_ = new QLabel(
        remoteQString(RemoteDeviceRenameError{RemoteDeviceRenameError::Kind::unavailable, {}}.description()), this);
    availability_->setWordWrap(true);
    availability_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(availability_);

    message_ = remotePlainLabel(this);
    message_->setWordWrap(true);
    setRemoteTextColor(message_, RemoteColorRole::destructive);
    column->addWidget(message_);

    // The progress row and the caveat share one container, so that refresh() shows and hides them
    // together.
    waitingRow_ = new QWidget(this);
    auto* waitingColumn = new QVBoxLayout(waitingRow_);
    waitingColumn->setContentsMargins(0, 0, 0, 0);
    waitingColumn->addWidget(
        renameProgressRow(waitingRow_, QStringLiteral("Waiting for the device to confirm\u2026"), &waiting_));
    auto* caveat = new QLabel(
        QStringLiteral("Closing this dialog does not undo a name already received by the device."), waitingRow_);
    caveat->setWordWrap(true);
    QFont caption = font();
    caption = remoteScaledFont(caption, 0.85);
    caveat->setFont(caption);
    caveat->setForegroundRole(QPalette::PlaceholderText);
    waitingColumn->addWidget(caveat);
    column->addWidget(waitingRow_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(remoteAXID(RemoteAXID::RenamePlayer::cancel));
    // Qt lets a focused auto-default button take over the Return key. With that off, Return does
    // not move from Save to Cancel.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setObjectName(remoteAXID(RemoteAXID::RenamePlayer::save));
    save_->setDefault(true);
    connect(save_, &QPushButton::clicked, this, [this] {
        // refresh() disables Save while the device is unavailable, while a save is running and
        // while the name is blank, so this one test covers all three.
        if (save_->isEnabled()) editor_->save();
    });
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    const auto changed = [this] { refresh(); };
    watches_.push_back(renameWatch(editor_->name, changed));
    watches_.push_back(renameWatch(editor_->available, changed));
    watches_.push_back(renameWatch(editor_->checking, changed));
    watches_.push_back(renameWatch(editor_->saving, changed));
    // accept() ends in done(), so a successful save also stops the editor. A change back to false
    // closes nothing.
    watches_.push_back(renameWatch(editor_->didSave, [this] {
        if (editor_->didSave.value()) accept();
    }));
    // The line is updated before the announcement. A message that is cleared hides the line and is
    // not announced.
    watches_.push_back(renameWatch(editor_->message, [this] {
        refresh();
        if (editor_->message.value() && announce_) announce_(remoteQString(*editor_->message.value()));
    }));
    refresh();
}

RemoteDeviceRenameSheet::~RemoteDeviceRenameSheet() {
    // The watches go before stop(), so that nothing the editor publishes while stopping calls into
    // a dialog that is being destroyed. The stop itself is for a dialog destroyed without passing
    // through done().
    watches_.clear();
    if (started_ && !stopped_) editor_->stop();
}

void RemoteDeviceRenameSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown more than once, for instance after being minimised, but the editor is
    // started a single time.
    if (!started_) {
        started_ = true;
        editor_->start();
    }
}

// accept(), reject(), Escape and the window's close button all lead here. stopped_ is set before
// the call to stop(), so that a nested done() or the destructor does not stop the editor again.
void RemoteDeviceRenameSheet::done(int result) {
    if (started_ && !stopped_) {
        stopped_ = true;
        editor_->stop();
    }
    QDialog::done(result);
}

void RemoteDeviceRenameSheet::refresh() {
    const bool available = editor_->available.value();
    const bool checking = editor_->checking.value();
    const bool saving = editor_->saving.value();
    const QString typed = remoteQString(editor_->name.value());
    // setText() moves the cursor to the end. While the operator types, the editor already holds
    // the same text, so the comparison leaves the cursor where it is.
    if (field_->text() != typed) field_->setText(typed);
    field_->setEnabled(available && !saving);
    checkingRow_->setVisible(checking);
    // While the check runs its own row is shown instead, so the two never appear together.
    availability_->setVisible(!checking && !available);
    message_->setVisible(editor_->message.value().has_value());
    message_->setText(remoteQString(editor_->message.value().value_or("")));
    waitingRow_->setVisible(saving);
    // Once a save is under way, leaving the dialog no longer takes the name back, so the button
    // stops saying Cancel.
    cancel_->setText(saving ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    // The trimming serves this test alone: a name of three spaces trims to nothing and keeps Save
    // disabled, while the field and the editor keep the text as typed.
    save_->setEnabled(available && !saving && !typed.trimmed().isEmpty());
}

}  // namespace vesk
