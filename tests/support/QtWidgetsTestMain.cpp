// Widget tests need a QApplication; they run on the offscreen platform (no
// display needed) unless QT_QPA_PLATFORM names another, and drive its event
// loop themselves.
#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

// Widgets release what they hold through posted and deferred-delete events;
// deliver them after each test so that nothing a test made outlives it.
class DrainPostedWidgetEvents : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new DrainPostedWidgetEvents);
    return RUN_ALL_TESTS();
}
