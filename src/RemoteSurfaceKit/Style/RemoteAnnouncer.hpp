#pragma once

#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

namespace vesk {

// Says a short sentence to the operator's screen reader. Views announce
// through this seam, so tests can read what was said.
class RemoteAnnouncer {
public:
    enum class Priority { low = 25, medium = 50, high = 75 };

    virtual ~RemoteAnnouncer() = default;
    virtual void announce(const QString& text, Priority priority) = 0;
};

// The live form: Qt 6.4 has no announcement call, so the sentence goes on a
// hidden live label under `host` and an alert event is raised on it, which
// the accessibility bridge hands to the screen reader.
class AccessibleRemoteAnnouncer final : public RemoteAnnouncer {
public:
    explicit AccessibleRemoteAnnouncer(QWidget* host);
    void announce(const QString& text, Priority priority) override;

private:
    QPointer<QLabel> liveLabel_;
};

}  // namespace vesk
