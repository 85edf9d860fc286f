#include "ControllerCore/Defaults/FileUserDefaults.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <system_error>

Q_LOGGING_CATEGORY(userDefaultsLog, "com.trellimond.controllercore.UserDefaults")

namespace vesk {
namespace {

QString fileUserDefaultsQtPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

UserDefaultsError fileUserDefaultsUnreadable(std::string detail) {
    return UserDefaultsError{UserDefaultsError::Kind::unreadableDocument, std::move(detail)};
}

}  // namespace

FileUserDefaults::FileUserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    std::error_code statusError;
    const auto status = std::filesystem::status(file_, statusError);
    // "Not found" covers a missing file and a missing folder on the way; any
    // other failure to look (a folder we may not enter) is a read problem.
    if (status.type() == std::filesystem::file_type::not_found) return;
    if (statusError) {
        readProblem_ = fileUserDefaultsUnreadable(statusError.message());
    } else {
        QFile input(fileUserDefaultsQtPath(file_));
        if (status.type() != std::filesystem::file_type::regular) {
            readProblem_ = fileUserDefaultsUnreadable("it is not a regular file");
        } else if (!input.open(QIODevice::ReadOnly)) {
            readProblem_ = fileUserDefaultsUnreadable(input.errorString().toStdString());
        } else {
            const QByteArray bytes = input.readAll();
            if (input.error() != QFileDevice::NoError) {
                readProblem_ = fileUserDefaultsUnreadable(input.errorString().toStdString());
            } else {
                auto decoded = UserDefaultsDocument::decode(
                    ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
                if (decoded) {
                    values_ = std::move(*decoded);
                } else {
                    readProblem_ = fileUserDefaultsUnreadable(decoded.error());
                }
            }
        }
    }
    if (readProblem_) {
        qCWarning(userDefaultsLog).noquote() << "Settings at" << fileUserDefaultsQtPath(file_)
                                             << "could not be read and are left untouched:"
                                             << QString::fromStdString(readProblem_->detail);
    }
}

std::filesystem::path FileUserDefaults::standardFile() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return std::filesystem::path(folder.toStdString()) / "UserDefaults.json";
}

std::unique_ptr<FileUserDefaults> FileUserDefaults::makeStandard() {
    return std::make_unique<FileUserDefaults>(standardFile());
}

std::optional<UserDefaultsError> FileUserDefaults::readProblem() const {
    return readProblem_;
}

Expected<std::optional<UserDefaultsValue>, UserDefaultsError> FileUserDefaults::value(std::string_view key) const {
    if (readProblem_) return Unexpected(*readProblem_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::optional<UserDefaultsValue>();
    return std::optional<UserDefaultsValue>(found->second);
}

Expected<void, UserDefaultsError> FileUserDefaults::set(const std::string& key, UserDefaultsValue value) {
    if (readProblem_) return Unexpected(*readProblem_);
    const auto found = values_.find(key);
    if (found != values_.end() && found->second == value) return {};
    UserDefaultsDocument::Values changed = values_;
    changed.insert_or_assign(key, std::move(value));
    if (auto written = write(changed); !written) return written;
    values_ = std::move(changed);
    notifyChanged(key);
    return {};
}

Expected<void, UserDefaultsError> FileUserDefaults::remove(std::string_view key) {
    if (readProblem_) return Unexpected(*readProblem_);
    if (values_.find(key) == values_.end()) return {};
    UserDefaultsDocument::Values changed = values_;
    changed.erase(changed.find(key));
    if (auto written = write(changed); !written) return written;
    values_ = std::move(changed);
    notifyChanged(key);
    return {};
}

Expected<void, UserDefaultsError> FileUserDefaults::discardUnreadableDocument() {
    if (!readProblem_) return {};
    std::error_code statusError;
    if (std::filesystem::exists(std::filesystem::symlink_status(file_, statusError))) {
        const std::string stamp =
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")).toStdString();
        std::filesystem::path aside = file_;
        aside += ".unreadable-" + stamp;
        std::error_code renameError;
        std::filesystem::rename(file_, aside, renameError);
        if (renameError) {
            return Unexpected(UserDefaultsError{UserDefaultsError::Kind::writeFailed,
                                                "the unreadable document could not be set aside: " +
                                                    renameError.message()});
        }
        qCWarning(userDefaultsLog).noquote()
            << "Unreadable settings set aside as" << fileUserDefaultsQtPath(aside) << "; starting empty";
    }
    readProblem_.reset();
    values_.clear();
    notifyAllObserved();
    return {};
}

Expected<void, UserDefaultsError> FileUserDefaults::write(const UserDefaultsDocument::Values& values) {
    const auto failed = [](const QString& detail) {
        return Unexpected(UserDefaultsError{UserDefaultsError::Kind::writeFailed, detail.toStdString()});
    };
    const QString path = fileUserDefaultsQtPath(file_);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return failed(QStringLiteral("the folder %1 could not be created").arg(folder));
    const Bytes bytes = UserDefaultsDocument::encode(values);
    QSaveFile output(path);
    if (!output.open(QIODevice::WriteOnly)) return failed(output.errorString());
    const auto size = static_cast<qint64>(bytes.size());
    if (output.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        const QString detail = output.errorString();
        output.cancelWriting();
        return failed(detail);
    }
    if (!output.commit()) return failed(output.errorString());
    return {};
}

}  // namespace vesk
