#include "support/TestCertificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace vesk {

namespace {

struct TestCertificateKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TestCertificateX509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using TestCertificateKey = std::unique_ptr<EVP_PKEY, TestCertificateKeyFree>;
using TestCertificateX509 = std::unique_ptr<X509, TestCertificateX509Free>;

void testCertificateRequire(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(std::string("Test certificate: ") + what);
}

TestCertificateKey testCertificateNewKey() {
    TestCertificateKey key(EVP_EC_gen("P-256"));
    testCertificateRequire(key != nullptr, "key generation");
    return key;
}

bool testCertificateIsAddress(const std::string& name) {
    return name.find_first_not_of("0123456789.") == std::string::npos || name.find(':') != std::string::npos;
}

void testCertificateAddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    testCertificateRequire(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

TestCertificateX509 testCertificateMake(EVP_PKEY* key, const std::string& commonName, X509* issuer, long serial) {
    TestCertificateX509 certificate(X509_new());
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : name);
    return certificate;
}

void testCertificateWrite(const std::filesystem::path& path, X509* certificate, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    testCertificateRequire(file != nullptr, "open file");
    const bool written = certificate ? PEM_write_X509(file, certificate) == 1
                                     : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(file);
    testCertificateRequire(written, "write PEM");
}

}  // namespace

struct TestCertificates::Authority {
    TestCertificateKey key;
    TestCertificateX509 certificate;
};

TestCertificates::TestCertificates(std::filesystem::path folder)
    : folder_(std::move(folder)), authority_(std::make_unique<Authority>()) {
    authority_->key = testCertificateNewKey();
    authority_->certificate = testCertificateMake(authority_->key.get(), "Vesk Test Authority", nullptr, 1);
    X509* ca = authority_->certificate.get();
    testCertificateAddExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
    testCertificateAddExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    testCertificateAddExtension(ca, ca, NID_subject_key_identifier, "hash");
    testCertificateRequire(X509_sign(ca, authority_->key.get(), EVP_sha256()) > 0, "sign authority");
    authorityFile_ = (folder_ / "ca.pem").string();
    testCertificateWrite(authorityFile_, ca, nullptr);
}

TestCertificates::~TestCertificates() = default;

TestCertificates::ServerCertificate TestCertificates::issue(const std::vector<std::string>& names) {
    return make(names, true);
}

TestCertificates::ServerCertificate TestCertificates::selfSigned(const std::vector<std::string>& names) {
    return make(names, false);
}

TestCertificates::ServerCertificate TestCertificates::make(const std::vector<std::string>& names, bool byAuthority) {
    const int number = ++issued_;
    TestCertificateKey key = testCertificateNewKey();
    X509* issuer = byAuthority ? authority_->certificate.get() : nullptr;
    EVP_PKEY* signingKey = byAuthority ? authority_->key.get() : key.get();
    TestCertificateX509 certificate =
        testCertificateMake(key.get(), names.empty() ? "server" : names.front(), issuer, 100 + number);
    std::string alternativeNames;
    for (const std::string& name : names) {
        if (!alternativeNames.empty()) alternativeNames += ",";
        alternativeNames += (testCertificateIsAddress(name) ? "IP:" : "DNS:") + name;
    }
    X509* issuerForExtensions = issuer ? issuer : certificate.get();
    if (!alternativeNames.empty()) {
        testCertificateAddExtension(certificate.get(), issuerForExtensions, NID_subject_alt_name, alternativeNames);
    }
    testCertificateAddExtension(certificate.get(), issuerForExtensions, NID_basic_constraints, "critical,CA:FALSE");
    testCertificateAddExtension(certificate.get(), issuerForExtensions, NID_ext_key_usage, "serverAuth");
    testCertificateRequire(X509_sign(certificate.get(), signingKey, EVP_sha256()) > 0, "sign server certificate");

    const std::string stem = "server-" + std::to_string(number);
    ServerCertificate files{(folder_ / (stem + ".pem")).string(), (folder_ / (stem + "-key.pem")).string()};
    testCertificateWrite(files.certificateFile, certificate.get(), nullptr);
    testCertificateWrite(files.keyFile, nullptr, key.get());
    return files;
}

}  // namespace vesk
