#pragma once

class QObject;

namespace vesk {

// The one thread every video connection of the process lives on. The sockets
// that carry the phones' screens are polled and read there, not on the main
// thread: with two hundred streams each turn of the main thread's event loop
// would poll every one of them, and each chunk read would wake it twice (the
// socket's turn, then the read's); the receivers there get one queued
// completion per chunk instead, and the links' sockets are polled promptly.
// It runs at the process's normal priority, unlike the decoders: a stream read
// late is a picture late.
//
// Started on first use, once the application exists; stopped when the
// application goes away, after which connections made on it do nothing.
class VideoConnectionThread {
public:
    // The object whose thread the connections live on (NetworkLANConnection's home).
    static QObject* home();
};

}  // namespace vesk
