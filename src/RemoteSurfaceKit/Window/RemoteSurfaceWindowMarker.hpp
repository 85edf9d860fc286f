#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vesk {

// Marks the window that hosts a surface view, for the key routing (is a key
// press in a focused surface window?) and for the live monitors (can anybody
// see the window?). It lives as long as the widget it is made for and follows
// that widget into whichever window holds it. Main thread only.
class RemoteSurfaceWindowMarker final : public QObject {
    Q_OBJECT

public:
    using ShownChange = std::function<void(bool shown)>;

    explicit RemoteSurfaceWindowMarker(QWidget* host);
    ~RemoteSurfaceWindowMarker() override;

    // Told when the window starts or stops being seen: minimised, restored,
    // unexposed or exposed again while it is open. Nothing is told at first;
    // the window counts as shown until a change says otherwise.
    void setOnShownChange(ShownChange onShownChange) { onShownChange_ = std::move(onShownChange); }
    bool isShown() const { return isShown_; }

    // A window hosting a marker that is the active window, with no modal
    // dialog up and no visible child window of its own (a popover, a sheet).
    static bool isFocusedSurfaceWindow(const QWidget* window);
    // Whether a live marker's host sits in this window.
    static bool isSurfaceWindow(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWindow();
    void shownMayHaveChanged();

    QPointer<QWidget> host_;
    QPointer<QWidget> markedWindow_;
    QPointer<QWindow> markedHandle_;
    ShownChange onShownChange_;
    bool isShown_ = true;
};

}  // namespace vesk
