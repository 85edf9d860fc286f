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
class FileUserDefaults final : public DocumentUserDefaults {
public:
    explicit FileUserDefaults(std::filesystem::path file);

    // The application's document, "UserDefaults.json" in its configuration
    // folder (QStandardPaths::AppConfigLocation).
    static std::filesystem::path standardFile();
    static std::unique_ptr<FileUserDefaults> makeStandard();

    const std::filesystem::path& file() const { return file_; }

private:
    Expected<void, UserDefaultsError> keep(const Values& values) override;
    Expected<void, UserDefaultsError> setUnreadableDocumentAside() override;

    std::filesystem::path file_;
};

}  // namespace vesk
