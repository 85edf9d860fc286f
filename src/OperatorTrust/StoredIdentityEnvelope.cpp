#include "OperatorTrust/StoredIdentityEnvelope.hpp"

#include "Foundation/Base64.hpp"

#include <openssl/crypto.h>
#include <nlohmann/json.hpp>

namespace vesk {
namespace {

constexpr const char* operatorIDKey = "operatorID";
constexpr const char* installationNameKey = "installationName";
constexpr const char* rawPrivateKeyKey = "rawPrivateKey";

// Copies of the key in JSON form are wiped once they are no longer needed.
void wipeKeyMember(nlohmann::json& object) {
    const auto found = object.find(rawPrivateKeyKey);
    if (found == object.end() || !found->is_string()) return;
    auto& text = found->get_ref<std::string&>();
    OPENSSL_cleanse(text.data(), text.size());
}

Bytes encodedJSON(nlohmann::json& object) {
    // Names that are not UTF-8 are stored with replacement characters rather than not at all.
    std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    Bytes bytes(text.begin(), text.end());
    OPENSSL_cleanse(text.data(), text.size());
    wipeKeyMember(object);
    return bytes;
}

std::optional<nlohmann::json> parsedObject(ByteView stored) {
    nlohmann::json json = nlohmann::json::parse(stored.begin(), stored.end(), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    return json;
}

const std::string* stringMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return nullptr;
    return found->get_ptr<const std::string*>();
}

std::optional<Bytes> rawPrivateKeyMember(const nlohmann::json& object) {
    const std::string* text = stringMember(object, rawPrivateKeyKey);
    if (!text) return std::nullopt;
    return Base64::decode(*text);
}

}  // namespace

Bytes StoredOperatorIdentityEnvelope::encoded() const {
    nlohmann::json object = nlohmann::json::object();
    object[operatorIDKey] = operatorID.upperText();
    object[installationNameKey] = installationName;
    object[rawPrivateKeyKey] = Base64::encode(rawPrivateKey);
    return encodedJSON(object);
}

std::optional<StoredOperatorIdentityEnvelope> StoredOperatorIdentityEnvelope::decode(ByteView stored) {
    std::optional<nlohmann::json> object = parsedObject(stored);
    if (!object) return std::nullopt;
    std::optional<Bytes> rawPrivateKey = rawPrivateKeyMember(*object);
    wipeKeyMember(*object);
    const std::string* operatorIDText = stringMember(*object, operatorIDKey);
    const std::string* installationName = stringMember(*object, installationNameKey);
    if (!operatorIDText || !installationName) return std::nullopt;
    const std::optional<Uuid> operatorID = Uuid::parse(*operatorIDText);
    if (!operatorID || !rawPrivateKey) return std::nullopt;
    return StoredOperatorIdentityEnvelope{*operatorID, *installationName, *std::move(rawPrivateKey)};
}

Bytes StoredTargetIdentityEnvelope::encoded() const {
    nlohmann::json object = nlohmann::json::object();
    object[rawPrivateKeyKey] = Base64::encode(rawPrivateKey);
    return encodedJSON(object);
}

std::optional<StoredTargetIdentityEnvelope> StoredTargetIdentityEnvelope::decode(ByteView stored) {
    std::optional<nlohmann::json> object = parsedObject(stored);
    if (!object) return std::nullopt;
    std::optional<Bytes> rawPrivateKey = rawPrivateKeyMember(*object);
    wipeKeyMember(*object);
    if (!rawPrivateKey) return std::nullopt;
    return StoredTargetIdentityEnvelope{*std::move(rawPrivateKey)};
}

}  // namespace vesk
