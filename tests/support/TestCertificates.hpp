#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vesk {

// Certificates a test makes for itself (P-256 keys, PEM files in a folder the
// test owns): its own certificate authority, server certificates it issues,
// and self-signed ones that nothing trusts.
class TestCertificates {
public:
    struct ServerCertificate {
        std::string certificateFile;
        std::string keyFile;
    };

    // Makes the authority and writes its certificate to <folder>/ca.pem.
    explicit TestCertificates(std::filesystem::path folder);
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // The PEM file a client trusts to accept what this authority issued.
    const std::string& authorityFile() const { return authorityFile_; }

    // A certificate for the names ("localhost", "127.0.0.1": IP addresses are
    // recognised), issued by the authority, or signed by its own key.
    ServerCertificate issue(const std::vector<std::string>& names);
    ServerCertificate selfSigned(const std::vector<std::string>& names);

private:
    struct Authority;

    ServerCertificate make(const std::vector<std::string>& names, bool byAuthority);

    std::filesystem::path folder_;
    std::string authorityFile_;
    std::unique_ptr<Authority> authority_;
    int issued_ = 0;
};

}  // namespace vesk
