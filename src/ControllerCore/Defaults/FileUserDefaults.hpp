#pragma once

#include "ControllerCore/Defaults/UserDefaultsDocument.hpp"
#include "Foundation/UserDefaults.hpp"

#include <filesystem>
#include <memory>

namespace vesk {

// The live user defaults: one JSON document (UserDefaultsDocument) in a file,
// read once at construction and replaced atomically on every change, so a
// crash mid-write leaves the former document whole. Main thread only.
//
// A missing file is an empty store. A file that exists but cannot be read or
// decoded makes the store unreadable: reads and writes fail until the operator
// asks for discardUnreadableDocument(), which renames the file aside.
class FileUserDefaults final : public UserDefaults {
public:
    explicit FileUserDefaults(std::filesystem::path file);

    // The application's document, "UserDefaults.json" in its configuration
    // folder (QStandardPaths::AppConfigLocation).
    static std::filesystem::path standardFile();
    static std::unique_ptr<FileUserDefaults> makeStandard();

    const std::filesystem::path& file() const { return file_; }

    std::optional<UserDefaultsError> readProblem() const override;
    Expected<std::optional<UserDefaultsValue>, UserDefaultsError> value(std::string_view key) const override;
    Expected<void, UserDefaultsError> set(const std::string& key, UserDefaultsValue value) override;
    Expected<void, UserDefaultsError> remove(std::string_view key) override;
    Expected<void, UserDefaultsError> discardUnreadableDocument() override;

private:
    Expected<void, UserDefaultsError> write(const UserDefaultsDocument::Values& values);

    std::filesystem::path file_;
    UserDefaultsDocument::Values values_;
    std::optional<UserDefaultsError> readProblem_;
};

}  // namespace vesk
