#include "RemoteSurfaceModel/Model/RemoteDeviceRenameEditor.hpp"

#include "RemoteWireProtocol/WireText.hpp"

#include <QPointer>

#include <utility>

namespace vesk {

namespace {

// Blank as the sheet and the rename itself judge it: white space of every kind, not only ASCII.
bool renameEditorIsBlank(const std::string& text) {
    return WireText::trimmedOfUnicodeWhiteSpace(text).empty();
}

}  // namespace

RemoteDeviceRenameEditor::RemoteDeviceRenameEditor(RemoteSurfaceControlling& controller, std::string stableID,
                                                   std::string currentName, QObject* parent)
    : QObject(parent), name(std::move(currentName)), controller_(controller), stableID_(std::move(stableID)) {}

RemoteDeviceRenameEditor::~RemoteDeviceRenameEditor() = default;

void RemoteDeviceRenameEditor::start() {
    stop();
    const Uuid appearance = Uuid::random();
    appearanceID_ = appearance;
    checking.set(true);
    available.set(false);
    didSave.set(false);
    message.set(std::nullopt);
    modalToken_ = controller_.beginRenamePresentation();
    controller_.renameAvailability(stableID_, [editor = QPointer<RemoteDeviceRenameEditor>(this), appearance](bool ok) {
        if (!editor || editor->appearanceID_ != appearance) return;
        editor->checking.set(false);
        editor->available.set(ok);
    });
}

void RemoteDeviceRenameEditor::save() {
    // The sheet keeps Save disabled in each of these cases, so none needs a message.
    if (!available.value() || !modalToken_ || !appearanceID_ || attemptID_ || renameEditorIsBlank(name.value())) {
        return;
    }
    const Uuid appearance = *appearanceID_;
    const Uuid attempt = Uuid::random();
    attemptID_ = attempt;
    saving.set(true);
    message.set(std::nullopt);
    const Uuid request = controller_.renameDevice(
        name.value(), stableID_,
        [editor = QPointer<RemoteDeviceRenameEditor>(this), appearance, attempt](const RemoteDeviceRenameResult& result) {
            if (!editor || editor->appearanceID_ != appearance || editor->attemptID_ != attempt) return;
            editor->attemptID_.reset();
            editor->requestID_.reset();
            editor->saving.set(false);
            if (result.error) {
                editor->message.set(result.error->description());
            } else {
                editor->didSave.set(true);
            }
        });
    if (appearanceID_ == appearance && attemptID_ == attempt) requestID_ = request;
}

void RemoteDeviceRenameEditor::stop() {
    appearanceID_.reset();
    attemptID_.reset();
    saving.set(false);
    available.set(false);
    if (const auto request = std::exchange(requestID_, std::nullopt)) controller_.cancelRename(*request);
    if (const auto token = std::exchange(modalToken_, std::nullopt)) controller_.endRenamePresentation(*token);
}

}  // namespace vesk
