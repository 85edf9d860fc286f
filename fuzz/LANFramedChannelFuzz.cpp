// The framed channel's buffering: a phone's byte stream, repeated to grow past
// the buffer's compaction point, partly handed over at construction and the
// rest read in chunks cut wherever the input says. However the stream is cut,
// the channel reports what one decode of the whole stream gives: its frames in
// order, then the refusal that ends it, or the close when the stream ends.

#include "ControllerCore/Nearby/LANFramedChannel.hpp"
#include "RemoteWireProtocol/WireCodec.hpp"
#include "support/WireExtensionSamples.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace {

using namespace vesk;

void require(bool holds) {
    if (!holds) std::abort();
}

// The channel finds the main thread through the application object.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "LANFramedChannelFuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// Holds the one read the channel has asked for until the input completes it.
class ChunkedConnection final : public LANConnection {
public:
    const LANEndpoint& endpoint() const override { return endpoint_; }
    std::optional<LANConnectionPath> currentPath() const override { return std::nullopt; }
    void setStateUpdateHandler(StateUpdateHandler) override {}
    void start() override {}
    void send(Bytes, SendCompletion) override {}
    void receive(std::size_t minimumLength, std::size_t maximumLength, ReceiveCompletion completion) override {
        require(!read_ && !cancelled_ && minimumLength == 1 && maximumLength >= 1);
        maximumLength_ = maximumLength;
        read_ = std::move(completion);
    }
    void cancel() override {
        cancelled_ = true;
        read_ = nullptr;
    }

    bool isReadWaiting() const { return static_cast<bool>(read_); }
    std::size_t maximumLength() const { return maximumLength_; }
    void complete(std::optional<Bytes> content, bool isComplete) {
        std::exchange(read_, nullptr)(std::move(content), isComplete, std::nullopt);
    }

private:
    LANEndpoint endpoint_{LANHostPortEndpoint{"127.0.0.1", 1}};
    ReceiveCompletion read_;
    std::size_t maximumLength_ = 0;
    bool cancelled_ = false;
};

// The events of one decode of the whole stream, as the channel reports them.
std::vector<LinkEvent> oneShotEvents(ByteView stream, const WireTableSet& tables) {
    std::vector<LinkEvent> events;
    std::size_t offset = 0;
    while (true) {
        auto decoded = WireCodec::decodeFramedWithTables(stream.subspan(offset), WireRole::phone, tables);
        if (!decoded) {
            const auto* wireError = std::get_if<WireError>(&decoded.error());
            events.push_back(LinkEvent::undecodable(wireError ? *wireError : WireError{WireError::NonCanonical{}}));
            return events;
        }
        if (!*decoded) {
            events.push_back(LinkEvent::closed());
            return events;
        }
        offset += (*decoded)->byteCount;
        events.push_back(LinkEvent::frame(std::move((*decoded)->frame)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Four control bytes: how much of the stream came in with the hand-off
    // (in 64-byte steps), the seed of the cuts, and how often the body repeats.
    if (size < 4) return 0;
    ensureApplication();
    const std::size_t suffixSteps = data[0];
    std::uint32_t cutSeed = (std::uint32_t{data[1]} << 8 | data[2]) | 1u;
    const std::size_t repeats = 1 + data[3] % 8;
    const bool endWithLastChunk = data[3] & 0x80;
    Bytes stream;
    for (std::size_t i = 0; i < repeats; ++i) stream.insert(stream.end(), data + 4, data + size);

    const WireTableSet& tables = vesk::testing::rigTableSet();
    const std::vector<LinkEvent> expected = oneShotEvents(stream, tables);

    const std::size_t suffixLength = std::min(stream.size(), suffixSteps * 64);
    auto connection = std::make_shared<ChunkedConnection>();
    auto channel = LANFramedChannel::make(connection, tables, Bytes(stream.begin(), stream.begin() + suffixLength));
    std::vector<LinkEvent> events;
    channel->setOnEvent([&](const LinkEvent& event) { events.push_back(event); });
    channel->start();

    std::size_t offset = suffixLength;
    while (connection->isReadWaiting()) {
        if (offset == stream.size()) {
            connection->complete(std::nullopt, true);
            break;
        }
        cutSeed = cutSeed * 1103515245u + 12345u;
        // Mostly short reads, sometimes as long as a read may be.
        const std::size_t longest = (cutSeed & 0x80000000u) ? connection->maximumLength() : 512;
        const std::size_t chunk = std::min<std::size_t>(1 + (cutSeed >> 8) % longest, stream.size() - offset);
        const bool last = offset + chunk == stream.size();
        connection->complete(Bytes(stream.begin() + offset, stream.begin() + offset + chunk), last && endWithLastChunk);
        offset += chunk;
    }
    require(events == expected);
    return 0;
}
