#pragma once

#include "Foundation/Expected.hpp"
#include "Foundation/UserDefaultsValue.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct UserDefaultsError {
    enum class Kind {
        // The stored document exists but could not be read. Nothing is written
        // over it until discardUnreadableDocument() sets it aside.
        unreadableDocument,
        // Writing the document failed; the stored and the in-memory values are
        // both as they were before the write.
        writeFailed,
    };

    Kind kind = Kind::unreadableDocument;
    std::string detail;

    std::string description() const;
    friend bool operator==(const UserDefaultsError&, const UserDefaultsError&) = default;
};

// The application's small typed settings store: values by key, read at start
// and written whole on every change. Main thread only.
//
// Every implementation promises:
// - A write is all or nothing: when set() or remove() fails, a later read gives
//   what it gave before.
// - An unreadable document is never replaced behind the caller's back: reads
//   report it, writes are refused, and only discardUnreadableDocument() ends it.
// - Observers of a key are called after a write that changed its value, once,
//   after the new value can be read. A handler may observe, cancel or write.
class UserDefaults {
public:
    using Handler = std::function<void()>;

    // Ends its observation when destroyed, whichever of it and the store goes first.
    class Observation {
    public:
        Observation() = default;
        Observation(Observation&&) noexcept = default;
        Observation& operator=(Observation&& other) noexcept;
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;
        ~Observation() { cancel(); }
        void cancel();

    private:
        friend class UserDefaults;
        struct Registry;
        Observation(std::weak_ptr<Registry> registry, std::uint64_t id) : registry_(std::move(registry)), id_(id) {}
        std::weak_ptr<Registry> registry_;
        std::uint64_t id_ = 0;
    };

    UserDefaults();
    virtual ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Why the stored document could not be read; nothing while it is readable
    // (a store with no document yet is readable and empty).
    virtual std::optional<UserDefaultsError> readProblem() const = 0;

    // The value under the key, nothing when none is stored; fails only while
    // the document is unreadable.
    virtual Expected<std::optional<UserDefaultsValue>, UserDefaultsError> value(std::string_view key) const = 0;
    virtual Expected<void, UserDefaultsError> set(const std::string& key, UserDefaultsValue value) = 0;
    virtual Expected<void, UserDefaultsError> remove(std::string_view key) = 0;

    // The way out of the unreadable state, for an explicit request of the
    // operator: the unreadable document is kept aside (never deleted) and the
    // store starts empty. Does nothing on a readable store.
    virtual Expected<void, UserDefaultsError> discardUnreadableDocument() = 0;

    // Typed reads for callers that treat anything unusable as absent: a missing
    // key, a value of another kind and an unreadable document all give nothing.
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;
    std::optional<Bytes> data(std::string_view key) const;
    std::optional<std::vector<std::string>> stringArray(std::string_view key) const;
    std::optional<std::map<std::string, std::string>> stringDictionary(std::string_view key) const;

    [[nodiscard]] Observation observe(std::string key, Handler handler);

protected:
    // Implementations call these after a write took effect.
    void notifyChanged(std::string_view key);
    void notifyAllObserved();

private:
    std::optional<UserDefaultsValue> readableValue(std::string_view key) const;
    std::shared_ptr<Observation::Registry> registry_;
};

// A store that holds every value in memory and keeps its whole document somewhere on every change. Reads, the
// refusal while the document is unreadable, the write that changes nothing and the observers are the same for
// every such store; a subclass says only how a changed document is kept and how an unreadable one is set aside.
class DocumentUserDefaults : public UserDefaults {
public:
    using Values = std::map<std::string, UserDefaultsValue, std::less<>>;

    std::optional<UserDefaultsError> readProblem() const final;
    Expected<std::optional<UserDefaultsValue>, UserDefaultsError> value(std::string_view key) const final;
    Expected<void, UserDefaultsError> set(const std::string& key, UserDefaultsValue value) final;
    Expected<void, UserDefaultsError> remove(std::string_view key) final;
    Expected<void, UserDefaultsError> discardUnreadableDocument() final;

protected:
    // The document as it was read, or why it could not be.
    explicit DocumentUserDefaults(Expected<Values, UserDefaultsError> document);

    // Keeps the changed document whole; when that fails, the kept document is as it was.
    virtual Expected<void, UserDefaultsError> keep(const Values& values) = 0;
    // Puts the unreadable document out of the way (never deletes it), so that the store can start empty.
    virtual Expected<void, UserDefaultsError> setUnreadableDocumentAside() = 0;

private:
    Expected<void, UserDefaultsError> change(const std::string& key, Values changed);

    Values values_;
    std::optional<UserDefaultsError> readProblem_;
};

// Values in memory only, for tests and for callers that need no persistence.
class InMemoryUserDefaults final : public DocumentUserDefaults {
public:
    InMemoryUserDefaults();
    explicit InMemoryUserDefaults(Values values);
    // A store that behaves as one whose document could not be read.
    explicit InMemoryUserDefaults(UserDefaultsError unreadable);
    static std::unique_ptr<InMemoryUserDefaults> makeUnreadable(std::string detail);

    // Every value kept aside by discardUnreadableDocument().
    std::size_t discardedDocumentCount() const { return discardedDocuments_; }

private:
    Expected<void, UserDefaultsError> keep(const Values&) override { return {}; }
    Expected<void, UserDefaultsError> setUnreadableDocumentAside() override;

    std::size_t discardedDocuments_ = 0;
};

}  // namespace vesk
