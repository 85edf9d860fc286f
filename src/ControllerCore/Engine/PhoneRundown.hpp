#pragma once

#include "RemoteWireProtocol/WireRundownPage.hpp"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// A rundown's beats, in scene order, held once and shared by every copy: the
// session's, the engine's cache, its rows and each published snapshot. A scene
// may have hundreds of beats and a row is republished whenever its phone is
// heard from, so a copy must not copy the beats. The list is replaced whole,
// never changed; two lists that share their beats are equal without a look.
class PhoneRundownBeats {
public:
    using value_type = WireBeatSummary;
    using const_iterator = std::vector<WireBeatSummary>::const_iterator;
    using iterator = const_iterator;
    using size_type = std::size_t;

    PhoneRundownBeats() = default;
    PhoneRundownBeats(std::vector<WireBeatSummary> beats)  // NOLINT(google-explicit-constructor): a list is its beats
        : beats_(beats.empty() ? nullptr : std::make_shared<const std::vector<WireBeatSummary>>(std::move(beats))) {}
    PhoneRundownBeats(std::initializer_list<WireBeatSummary> beats)
        : PhoneRundownBeats(std::vector<WireBeatSummary>(beats)) {}

    const std::vector<WireBeatSummary>& list() const { return beats_ ? *beats_ : noBeats(); }
    operator const std::vector<WireBeatSummary>&() const { return list(); }  // NOLINT(google-explicit-constructor)

    std::size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const WireBeatSummary& operator[](std::size_t i) const { return list()[i]; }
    const WireBeatSummary& at(std::size_t i) const { return list().at(i); }
    const WireBeatSummary& front() const { return list().front(); }
    const WireBeatSummary& back() const { return list().back(); }
    const_iterator begin() const { return list().begin(); }
    const_iterator end() const { return list().end(); }

    // Whether both hold the very same beats, which makes them equal.
    bool sharesBeatsWith(const PhoneRundownBeats& other) const { return beats_ == other.beats_; }

    friend bool operator==(const PhoneRundownBeats& a, const PhoneRundownBeats& b) {
        return a.beats_ == b.beats_ || a.list() == b.list();
    }

private:
    static const std::vector<WireBeatSummary>& noBeats() {
        static const std::vector<WireBeatSummary> none;
        return none;
    }
    std::shared_ptr<const std::vector<WireBeatSummary>> beats_;
};

// The engine's copy of one phone's whole rundown, joined from its pages. Cheap
// to copy: the beats are shared.
struct PhoneRundown {
    std::string timelineRevision;
    std::optional<std::string> sceneName;
    PhoneRundownBeats beats;

    // The position of the first beat with that id.
    std::optional<std::size_t> indexOfBeat(std::string_view beatId) const;

    friend bool operator==(const PhoneRundown&, const PhoneRundown&) = default;
};

// The position of the first beat in the list with that id.
std::optional<std::size_t> beatIndexInList(const std::vector<WireBeatSummary>& beats, std::string_view beatId);

}  // namespace vesk
