#pragma once

#include "Foundation/ThreadHandover.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vesk {

// Queues the work on the event loop of the context's thread, from any thread; it is dropped when the context is
// destroyed first. Every hop between threads through Qt's event queue goes through here, so that ThreadSanitizer
// sees the order the queue keeps (see ThreadHandover).
template <typename Work>
void postQueued(QObject* context, Work work) {
    QMetaObject::invokeMethod(context, ThreadHandover<Work>(std::move(work)), Qt::QueuedConnection);
}

// The engine's worker threads, apart from Qt's global pool: Qt's painting splits large fills and strokes over the
// global pool and waits for them on the main thread, so work that blocks there (a Secret Service lookup for every
// handshake, a file's digest) would hold a paint, and the window, until a thread came free. Like the global pool,
// it is drained while the application object is still there, so work finishing late can still post to it.
inline QThreadPool& engineWorkerPool() {
    static QThreadPool* const pool = [] {
        static QThreadPool instance;
        instance.setObjectName(QStringLiteral("Engine worker"));
        qAddPostRoutine([] { engineWorkerPool().waitForDone(); });
        return &instance;
    }();
    return *pool;
}

// Runs the work on the engine's worker threads, seen by ThreadSanitizer like postQueued. Work of a higher priority
// runs before queued work of a lower one.
template <typename Work>
void startOnThreadPool(Work work, int priority = 0) {
    engineWorkerPool().start(ThreadHandover<Work>(std::move(work)), priority);
}

// Queues the work on the Qt main thread's event loop, from any thread. Also when called on the main thread: the
// work never runs on the caller's stack.
inline void postToMainThread(std::function<void()> work) {
    postQueued(QCoreApplication::instance(), std::move(work));
}

// Queues the work for the object, which runs only if the object is still there by then and is held while the work
// runs: the work may let go of the last other reference.
template <typename T>
void postToMainThread(std::weak_ptr<T> object, std::type_identity_t<std::function<void(T&)>> work) {
    postToMainThread([object = std::move(object), work = std::move(work)] {
        if (const auto self = object.lock()) work(*self);
    });
}

// As postToMainThread, but the work runs at once when called on the main thread already.
template <typename T>
void runOnMainThread(std::weak_ptr<T> object, std::type_identity_t<std::function<void(T&)>> work) {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        if (const auto self = object.lock()) work(*self);
        return;
    }
    postToMainThread(std::move(object), std::move(work));
}

}  // namespace vesk
