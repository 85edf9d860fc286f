#pragma once

#include "ControllerCore/Relay/RelayCredential.hpp"
#include "Foundation/Expected.hpp"
#include "OperatorTrust/TrustStorage.hpp"
#include "OperatorTrust/TrustStoreError.hpp"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace vesk {

// Why a stored claim could not be read or written.
struct RelayCredentialStoreError {
    struct Storage {
        TrustStoreError error;
        friend bool operator==(const Storage&, const Storage&) = default;
    };
    // The stored bytes are not a claim; the reason names the field, never its value.
    struct Decoding {
        std::string reason;
        friend bool operator==(const Decoding&, const Decoding&) = default;
    };
    std::variant<Storage, Decoding> reason;

    // For logs and diagnostics: holds no part of the claim.
    std::string description() const;
    friend bool operator==(const RelayCredentialStoreError&, const RelayCredentialStoreError&) = default;
};

// Where the controller keeps its claim on a relay room. The plain calls swallow every error (an unreadable store
// looks like no claim, a failed save leaves the old one); the checked ones tell the engine what went wrong.
class RelayCredentialStoring {
public:
    virtual ~RelayCredentialStoring() = default;

    virtual std::optional<RelayCredential> load() = 0;
    virtual void save(const RelayCredential& credential) = 0;
    virtual void clear() = 0;
    // No stored item is nothing, not an error.
    virtual Expected<std::optional<RelayCredential>, RelayCredentialStoreError> loadChecked() = 0;
    virtual Expected<void, RelayCredentialStoreError> saveChecked(const RelayCredential& credential) = 0;
};

// The claim as one item of a trust storage (the Secret Service in the application).
class KeychainRelayCredentialStore final : public RelayCredentialStoring {
public:
    static constexpr std::string_view controllerService = "com.trellimond.veskcontroller.relay";
    static constexpr std::string_view controllerAccount = "room-claim";

    KeychainRelayCredentialStore(std::shared_ptr<TrustStorage> storage, std::string key);
    // A Secret Service storage of its own for the given service.
    KeychainRelayCredentialStore(std::string service, std::string key);
    // The controller's claim: its service and account.
    static std::unique_ptr<KeychainRelayCredentialStore> forController();

    std::optional<RelayCredential> load() override;
    void save(const RelayCredential& credential) override;
    void clear() override;
    Expected<std::optional<RelayCredential>, RelayCredentialStoreError> loadChecked() override;
    Expected<void, RelayCredentialStoreError> saveChecked(const RelayCredential& credential) override;

private:
    std::shared_ptr<TrustStorage> storage_;
    std::string key_;
};

// A claim held in memory only, counting what it was asked to do.
class InMemoryRelayCredentialStore final : public RelayCredentialStoring {
public:
    explicit InMemoryRelayCredentialStore(std::optional<RelayCredential> credential = std::nullopt)
        : credential_(std::move(credential)) {}

    std::optional<RelayCredential> load() override { return credential_; }
    void save(const RelayCredential& credential) override;
    void clear() override;
    Expected<std::optional<RelayCredential>, RelayCredentialStoreError> loadChecked() override { return credential_; }
    Expected<void, RelayCredentialStoreError> saveChecked(const RelayCredential& credential) override;

    const std::optional<RelayCredential>& credential() const { return credential_; }
    int saves() const { return saves_; }
    int clears() const { return clears_; }

private:
    std::optional<RelayCredential> credential_;
    int saves_ = 0;
    int clears_ = 0;
};

}  // namespace vesk
