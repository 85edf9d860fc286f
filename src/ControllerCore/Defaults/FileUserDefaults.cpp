/*
 * Stores the user defaults as one document in a file. Construction reads the file and hands the
 * values, or the reason they can't be read, to the base class. From then on keep writes the whole
 * set of values, and setUnreadableDocumentAside renames a bad file so that a new one can take its
 * place. Failures come back as values with a detail text.
 */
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

// The document in the file: none yet when there is no file ("not found" covers a missing file and a missing
// folder on the way); any other failure to look (a folder we may not enter) or to read and decode is a problem.
Expected<UserDefaultsDocument::Values, UserDefaultsError> fileUserDefaultsRead(const std::filesystem::path& file) {
    std::error_code statusError;
    const auto status = std::filesystem::status(file, statusError);
    // The type is tested before the error code because a library may report a missing path through
    // both. In the other order a first start would look like an unreadable store.
    if (status.type() == std::filesystem::file_type::not_found) return UserDefaultsDocument::Values();
    if (statusError) return Unexpected(fileUserDefaultsUnreadable(statusError.message()));
    // status follows symbolic links, so a link to a regular file is accepted, while a folder or a
    // device is refused before it is opened.
    if (status.type() != std::filesystem::file_type::regular) {
        return Unexpected(fileUserDefaultsUnreadable("it is not a regular file"));
    }
    QFile input(fileUserDefaultsQtPath(file));
    const bool read = input.open(QIODevice::ReadOnly);
    const QByteArray bytes = read ? input.readAll() : QByteArray();
    // readAll has no failure result of its own. Without the look at error(), a read that broke off
    // midway would reach the decoder as if it were complete.
    if (!read || input.error() != QFileDevice::NoError) {
        return Unexpected(fileUserDefaultsUnreadable(input.errorString().toStdString()));
    }
    auto decoded = UserDefaultsDocument::decode(
        ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    if (!decoded) return Unexpected(fileUserDefaultsUnreadable(decoded.error()));
    return std::move(*decoded);
}

}  // namespace

// The base is built before file_, so the read uses the parameter, which is moved into the member
// only afterwards.
FileUserDefaults::FileUserDefaults(std::filesystem::path file)
    : DocumentUserDefaults(fileUserDefaultsRead(file)), file_(std::move(file)) {
    if (const auto problem = readProblem()) {
        qCWarning(userDefaultsLog).noquote() << "Settings at" << fileUserDefaultsQtPath(file_)
                                             << "could not be read and are left untouched:"
                                             << QString::fromStdString(problem->detail);
    }
}

// Qt builds this folder from the organization and application names it holds at the time of the
// call, so they must be set first.
std::filesystem::path FileUserDefaults::standardFile() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return std::filesystem::path(folder.toStdString()) / "UserDefaults.json";
}

std::unique_ptr<FileUserDefaults> FileUserDefaults::makeStandard() {
    return std::make_unique<FileUserDefaults>(standardFile());
}

Expected<void, UserDefaultsError> FileUserDefaults::setUnreadableDocumentAside() {
    std::error_code statusError;
    // symlink_status looks at the link itself, so a link whose target is gone is still renamed.
    // With no file at all there is nothing to move, and the result is success.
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
    return {};
}

Expected<void, UserDefaultsError> FileUserDefaults::keep(const Values& values) {
    const auto failed = [](const QString& detail) {
        return Unexpected(UserDefaultsError{UserDefaultsError::Kind::writeFailed, detail.toStdString()});
    };
    const QString path = fileUserDefaultsQtPath(file_);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return failed(QStringLiteral("the folder %1 could not be created").arg(folder));
    const Bytes bytes = UserDefaultsDocument::encode(values);
    // QSaveFile writes to a temporary file and puts it in place of the target at commit, so each
    // return before that leaves the former document as it was.
    QSaveFile output(path);
    if (!output.open(QIODevice::WriteOnly)) return failed(output.errorString());
    const auto size = static_cast<qint64>(bytes.size());
    if (output.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        // The error text is taken before cancelWriting, so that it describes the failed write.
        const QString detail = output.errorString();
        output.cancelWriting();
        return failed(detail);
    }
    // Buffered bytes are flushed and the file is renamed here, so saving can still fail after
    // every write succeeded.
    if (!output.commit()) return failed(output.errorString());
    return {};
}

}  // namespace vesk
