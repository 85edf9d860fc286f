/*
 * Wraps a POSIX file descriptor that is opened read-only, read front to back and closed by its
 * single owner. Both ways of reading advance the same file position, so successive calls continue
 * where the last one stopped, while asking for the size leaves it alone.
 */
#include "ControllerCore/SceneTransfer/SceneFileReadHandle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <utility>

namespace vesk {
namespace {

// Reads errno, so it must be called straight after the failing system call, before anything else
// can overwrite it.
Unexpected<SceneFileFileError> unreadable() {
    return Unexpected(SceneFileFileError{SceneFileFileError::Kind::unreadable, errno});
}

}  // namespace

Expected<SceneFileReadHandle, SceneFileFileError> SceneFileReadHandle::open(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return unreadable();
    return SceneFileReadHandle(descriptor);
}

// The source is left at -1, which its destructor skips; otherwise both would close the same
// descriptor.
SceneFileReadHandle::SceneFileReadHandle(SceneFileReadHandle&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

SceneFileReadHandle& SceneFileReadHandle::operator=(SceneFileReadHandle&& other) noexcept {
    // Without this check, self-assignment would close the file and keep its dead descriptor.
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

SceneFileReadHandle::~SceneFileReadHandle() {
    // Nothing was written through the handle, so a failing close loses nothing.
    if (descriptor_ >= 0) ::close(descriptor_);
}

Expected<std::int64_t, SceneFileFileError> SceneFileReadHandle::size() const {
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) return unreadable();
    return static_cast<std::int64_t>(status.st_size);
}

Expected<Bytes, SceneFileFileError> SceneFileReadHandle::read(std::size_t count) {
    Bytes bytes(count);
    auto filled = readInto(bytes);
    if (!filled) return Unexpected(filled.error());
    bytes.resize(*filled);
    return bytes;
}

Expected<std::size_t, SceneFileFileError> SceneFileReadHandle::readInto(std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        // One read may return less than asked: with 10 bytes wanted and 4 delivered, the next
        // round asks for 6 at offset 4.
        const ssize_t got = ::read(descriptor_, buffer.data() + filled, buffer.size() - filled);
        if (got < 0) {
            // A signal interrupted the call before any byte arrived, so it is simply repeated.
            if (errno == EINTR) continue;
            return unreadable();
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

}  // namespace vesk
