#include "VideoMonitor/VideoConnectionThread.hpp"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <mutex>

namespace vesk {

namespace {

QThread* videoConnectionThread = nullptr;
QObject* videoConnectionHome = nullptr;

// Runs as the application is destroyed, before the objects of its threads
// are: the thread's event loop ends and the thread is joined, so nothing of
// it runs on into the process's exit.
void stopVideoConnectionThread() {
    if (!videoConnectionThread) return;
    videoConnectionThread->quit();
    videoConnectionThread->wait();
}

}  // namespace

QObject* VideoConnectionThread::home() {
    static std::once_flag started;
    std::call_once(started, [] {
        videoConnectionThread = new QThread;
        videoConnectionThread->setObjectName(QStringLiteral("VideoConnections"));
        videoConnectionHome = new QObject;
        videoConnectionHome->moveToThread(videoConnectionThread);
        videoConnectionThread->start();
        qAddPostRoutine(stopVideoConnectionThread);
    });
    return videoConnectionHome;
}

}  // namespace vesk
