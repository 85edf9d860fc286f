/*
 * Runs the group coordinator in tests against a real user defaults file inside a temporary folder.
 * GroupsOnFile builds each coordinator over a store on that file and gives it a counted clock and
 * counted ids, so times and ids are predictable. Tests can compare what one coordinator holds with
 * what a newly opened one reads back, look at or replace the raw file, and make saving fail for a
 * while. The free functions build ids and connections and unwrap refusals.
 */
#pragma once

#include "ControllerCore/Defaults/FileUserDefaults.hpp"
#include "ControllerCore/Groups/RemoteControlGroupCoordinator.hpp"
#include "ControllerCore/Groups/UserDefaultsRemoteControlGroupStore.hpp"
#include "support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <memory>

namespace vesk::groups_test {

// Only the last byte carries the number, so ids repeat for numbers 256 apart; 3 gives
// 00000000-0000-4000-0000-000000000003.
inline Uuid numberedID(int number) {
    Uuid::Bytes bytes{};
    bytes[15] = static_cast<std::uint8_t>(number);
    bytes[6] = 0x40;
    return Uuid(bytes);
}

inline RemoteControlGroupConnection link(std::string connectionID, std::optional<std::string> identity,
                                         bool connected = true,
                                         RemoteControlGroupTransport transport = RemoteControlGroupTransport::localNetwork,
                                         std::string name = "") {
    if (name.empty()) name = "Name of " + connectionID;
    return RemoteControlGroupConnection(std::move(connectionID), std::move(identity), std::move(name), connected,
                                        transport);
}

// A store error comes back as a marked missingStableIdentity value, so a comparison with the
// expected refusal fails readably instead of std::get throwing.
inline RemoteControlGroupError refusalOf(const RemoteControlGroupOperationError& error) {
    const auto* refusal = std::get_if<RemoteControlGroupError>(&error);
    return refusal ? *refusal : RemoteControlGroupError::missingStableIdentity("<store error, not a refusal>");
}

// Saved groups over the live user defaults in a temporary configuration folder,
// with a clock that advances one second per reading and numbered group ids.
class GroupsOnFile {
public:
    std::filesystem::path config() const { return folder_.path() / "config"; }
    std::filesystem::path file() const { return config() / "vesk" / "UserDefaults.json"; }

    // Each call goes to the file through a new FileUserDefaults, while the clock and the id
    // counter run on, so ids do not start again at 1 after reopening. The callbacks capture this
    // object, which must therefore outlive the coordinator.
    std::unique_ptr<RemoteControlGroupCoordinator> open() {
        defaults_ = std::make_shared<FileUserDefaults>(file());
        RemoteControlGroupCoordinator::Environment environment;
        environment.now = [this] { return clock_ += 1; };
        environment.makeGroupID = [this] { return numberedID(++lastID_); };
        environment.collationLocale = "en_US";
        return std::make_unique<RemoteControlGroupCoordinator>(
            std::make_shared<UserDefaultsRemoteControlGroupStore>(defaults_), environment);
    }

    // The groups as a fresh start of the application reads them.
    std::vector<RemoteSavedControlGroup> storedGroups() { return open()->groups(); }
    std::optional<Bytes> storedDocument() const {
        return FileUserDefaults(file()).data(UserDefaultsRemoteControlGroupStore::key);
    }

    std::string fileContents() const {
        // A missing file reads as an empty string.
        std::ifstream input(file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(input), {});
    }
    void writeFile(std::string_view contents) const {
        std::filesystem::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << contents;
    }

    // The configuration folder becomes a plain file, so that no write can
    // succeed (even as root); mendWrites() puts the folder back.
    void breakWrites() const {
        // The folder must exist by now, as rename throws otherwise.
        std::filesystem::rename(config(), folder_.path() / "moved");
        std::ofstream(config()) << "in the way";
    }
    void mendWrites() const {
        // The plain file has to go first: a folder cannot be renamed onto it.
        std::filesystem::remove(config());
        std::filesystem::rename(folder_.path() / "moved", config());
    }

private:
    TemporaryFolder folder_;
    std::shared_ptr<FileUserDefaults> defaults_;
    double clock_ = 1000;
    int lastID_ = 0;
};

}  // namespace vesk::groups_test
