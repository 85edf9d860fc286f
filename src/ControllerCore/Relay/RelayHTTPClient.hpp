#pragma once

#include "ControllerCore/Relay/RelayHTTPResult.hpp"
#include "Foundation/Bytes.hpp"

#include <QUrl>

#include <functional>

namespace vesk {

// The door through which a room is claimed: one JSON body posted, one result.
//
// What every client promises: post is called on the Qt main thread; the
// completion runs there exactly once, never on the caller's stack. A post
// cannot be cancelled: its owner ignores answers it no longer wants.
class RelayHTTPClient {
public:
    using Completion = std::function<void(RelayHTTPResult)>;

    virtual ~RelayHTTPClient() = default;

    virtual void post(const QUrl& url, Bytes body, Completion completion) = 0;
};

}  // namespace vesk
