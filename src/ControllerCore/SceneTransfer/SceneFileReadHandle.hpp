#pragma once

#include "ControllerCore/SceneTransfer/SceneFileTransferError.hpp"
#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace vesk {

// A scene file opened for reading, closed with the handle.
class SceneFileReadHandle {
public:
    static Expected<SceneFileReadHandle, SceneFileFileError> open(const std::filesystem::path& path);

    SceneFileReadHandle(SceneFileReadHandle&& other) noexcept;
    SceneFileReadHandle& operator=(SceneFileReadHandle&& other) noexcept;
    ~SceneFileReadHandle();

    // The file's length now.
    Expected<std::int64_t, SceneFileFileError> size() const;
    // The next count bytes, fewer only where the file ends.
    Expected<Bytes, SceneFileFileError> read(std::size_t count);
    // Fills the buffer from the file; the count filled is smaller only where the file ends.
    Expected<std::size_t, SceneFileFileError> readInto(std::span<std::uint8_t> buffer);

private:
    explicit SceneFileReadHandle(int descriptor) : descriptor_(descriptor) {}
    int descriptor_ = -1;
};

}  // namespace vesk
