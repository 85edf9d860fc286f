// Scene-file messages as a phone, or anything posing as one, could send them; and headers as a receiver reads them.
#include "ControllerCore/SceneTransfer/SceneFileChannel.hpp"
#include "ControllerCore/SceneTransfer/SceneFileError.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// A decoded message writes back to bytes that decode to an equal message.
template <typename Message>
void checkRoundTrip(const vesk::Expected<Message, vesk::SceneFileMessageError>& decoded) {
    if (!decoded) return;
    const auto written = decoded->encoded();
    require(written.has_value());
    const auto again = Message::decode(*written);
    require(again.has_value() && *again == *decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    const ByteView bytes(data, size);

    checkRoundTrip(SceneFileChannel::Challenge::decode(bytes));

    const auto reply = SceneFileChannel::Reply::decode(bytes);
    checkRoundTrip(reply);
    if (reply) (void)SceneFileError::forReply(reply->reason, reply->message, "Default.").description();

    const auto header = SceneFileChannel::Header::decode(bytes);
    checkRoundTrip(header);
    if (header) {
        const Bytes nonce(SceneFileChannel::nonceBytes, 0x5A);
        (void)header->validate(header->receiverID, nonce, SceneFileChannel::KindRegistry::standard());
    }
    return 0;
}
