/*
 * Puts a store of user defaults through real files in temporary folders, along with the document
 * encoder and decoder. Most tests write through one FileUserDefaults and read back through a
 * second one on the same path, so the values compared have been through the disk. The helpers
 * plant and read raw bytes beside the store, which is how a test shows that a refused or failed
 * operation left the file exactly as it was.
 */
#include "ControllerCore/Defaults/FileUserDefaults.hpp"
#include "ControllerCore/Defaults/UserDefaultsDocument.hpp"
#include "support/TemporaryFolder.hpp"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace vesk {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a match with non-empty contents also
// proves that the file is there.
std::string fileDefaultsContents(const fs::path& path) {
    std::ifstream input(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), {});
}

// Replaces whatever the file held. The unnamed stream closes at the end of its statement, so the
// bytes are written out before a store opens the path.
void fileDefaultsWrite(const fs::path& path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// Holds values that a careless encoding would damage: 0.1 has no exact binary form, the text mixes
// non-ASCII characters with quotes, and the blob contains a zero byte and 0xFF, which is never
// valid in UTF-8.
UserDefaultsValue fileDefaultsSample() {
    return UserDefaultsValue::dictionary({
        {"flag", UserDefaultsValue::boolean(true)},
        {"count", UserDefaultsValue::integer(-42)},
        {"ratio", UserDefaultsValue::number(0.1)},
        {"name", UserDefaultsValue::text("Stage · Left \"é\"")},
        {"blob", UserDefaultsValue::data(Bytes{0, 1, 0xFF, '{'})},
        {"list", UserDefaultsValue::array({UserDefaultsValue::text("a"), UserDefaultsValue::integer(1)})},
    });
}

TEST(FileUserDefaultsTests, ValuesOfEveryKindSurviveARestartAndTheFolderIsMadeOnFirstWrite) {
    TemporaryFolder folder;
    const fs::path file = folder.path() / "config" / "vesk" / "UserDefaults.json";
    {
        FileUserDefaults defaults(file);
        EXPECT_FALSE(defaults.readProblem());
        // The result has two layers: the outer one says whether the store could be read, the inner
        // one whether the key has a value. Here the read succeeds and the key is absent.
        EXPECT_FALSE(*defaults.value("sample"));
        ASSERT_TRUE(defaults.set("sample", fileDefaultsSample()));
        ASSERT_TRUE(defaults.set("text", UserDefaultsValue::text("data is not text")));
        ASSERT_TRUE(defaults.set("gone", UserDefaultsValue::boolean(false)));
        ASSERT_TRUE(defaults.remove("gone"));
    }
    // The first store is gone by now, so these values can come only from the file.
    FileUserDefaults reopened(file);
    ASSERT_FALSE(reopened.readProblem());
    EXPECT_EQ(*reopened.value("sample"), fileDefaultsSample());
    EXPECT_EQ(reopened.text("text"), "data is not text");
    // A typed getter does not convert: a stored text asked for as data gives nothing.
    EXPECT_FALSE(reopened.data("text"));
    EXPECT_FALSE(*reopened.value("gone"));
    // Only our file is left: the atomic write leaves no temporary behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(FileUserDefaultsTests, AnUnreadableFileIsReportedLeftUntouchedAndSetAsideOnlyWhenAsked) {
    // Each document fails at a different depth. 1e400 is valid JSON but beyond the largest double,
    // about 1.8e308; a single base64 character carries 6 bits, too few for one byte; the last case
    // has a good first element, so the check must reach the second.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not JSON", "{\"version\":1,\"values\":{"},
        {"other version", "{\"version\":2,\"values\":{}}"},
        {"untagged value", "{\"version\":1,\"values\":{\"k\":\"plain\"}}"},
        {"two tags", "{\"version\":1,\"values\":{\"k\":{\"string\":\"a\",\"bool\":true}}}"},
        {"real beyond a double", "{\"version\":1,\"values\":{\"k\":{\"real\":1e400}}}"},
        {"bad base64", "{\"version\":1,\"values\":{\"k\":{\"data\":\"a\"}}}"},
        {"nested unknown", "{\"version\":1,\"values\":{\"k\":{\"array\":[{\"string\":\"a\"},{\"date\":1}]}}}"},
    };
    for (const auto& [label, contents] : cases) {
        SCOPED_TRACE(label);
        TemporaryFolder folder;
        const fs::path file = folder.path() / "UserDefaults.json";
        fileDefaultsWrite(file, contents);
        FileUserDefaults defaults(file);
        ASSERT_TRUE(defaults.readProblem());
        EXPECT_EQ(defaults.readProblem()->kind, UserDefaultsError::Kind::unreadableDocument);
        // While the document is unreadable, reading, setting and removing all fail, so no write
        // can replace contents that the store did not understand.
        EXPECT_FALSE(defaults.value("k"));
        EXPECT_FALSE(defaults.set("k", UserDefaultsValue::text("v")));
        EXPECT_FALSE(defaults.remove("k"));
        EXPECT_EQ(fileDefaultsContents(file), contents);

        int heard = 0;
        auto observing = defaults.observe("k", [&] { ++heard; });
        ASSERT_TRUE(defaults.discardUnreadableDocument());
        // Setting the document aside counts as a change for observers, even though no value could
        // be read before it.
        EXPECT_EQ(heard, 1);
        EXPECT_FALSE(defaults.readProblem());
        EXPECT_FALSE(fs::exists(file));
        // A single entry means the file was moved and not copied. Only the start of its new name
        // is checked, because the rest is up to the store.
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(folder.path())) aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_NE(aside[0].filename().string().find("UserDefaults.json.unreadable-"), std::string::npos);
        EXPECT_EQ(fileDefaultsContents(aside[0]), contents);

        ASSERT_TRUE(defaults.set("k", UserDefaultsValue::text("v")));
        EXPECT_EQ(FileUserDefaults(file).text("k"), "v");
    }
}

TEST(FileUserDefaultsTests, ADirectoryWhereTheFileShouldBeIsUnreadableNotEmpty) {
    TemporaryFolder folder;
    const fs::path file = folder.path() / "UserDefaults.json";
    // Something exists at the path but cannot be read as a file. Treating it like a missing file
    // would give an empty store that accepts writes.
    fs::create_directories(file);
    FileUserDefaults defaults(file);
    ASSERT_TRUE(defaults.readProblem());
    EXPECT_FALSE(defaults.set("k", UserDefaultsValue::text("v")));
}

TEST(FileUserDefaultsTests, AFailedWriteChangesNeitherTheFileNorTheValuesNorTellsObservers) {
    TemporaryFolder folder;
    const fs::path config = folder.path() / "config";
    const fs::path file = config / "UserDefaults.json";
    FileUserDefaults defaults(file);
    // This first write also makes the config folder, which the rename below needs.
    ASSERT_TRUE(defaults.set("k", UserDefaultsValue::text("before")));
    const std::string stored = fileDefaultsContents(file);

    int heard = 0;
    auto observing = defaults.observe("k", [&] { ++heard; });
    // The folder becomes a plain file: nothing can be written below it, even as root.
    fs::rename(config, folder.path() / "moved");
    fileDefaultsWrite(config, "in the way");

    const auto failed = defaults.set("k", UserDefaultsValue::text("after"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, UserDefaultsError::Kind::writeFailed);
    EXPECT_FALSE(defaults.remove("k"));
    // The path no longer leads to the stored file, so this answer comes from memory; it shows that
    // the failed set did not leave "after" there.
    EXPECT_EQ(defaults.text("k"), "before");
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(fileDefaultsContents(folder.path() / "moved" / "UserDefaults.json"), stored);
}

TEST(FileUserDefaultsTests, TheStandardFileIsInTheApplicationConfigurationFolder) {
    TemporaryFolder folder;
    // The variable belongs to the whole process, so it is put back before the checks. A null
    // QByteArray means it was not set, which differs from set but empty.
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder.path().string()));
    const fs::path file = FileUserDefaults::standardFile();
    {
        auto defaults = FileUserDefaults::makeStandard();
        ASSERT_TRUE(defaults->set("k", UserDefaultsValue::integer(7)));
    }
    if (previous.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", previous);
    }
    EXPECT_EQ(file.filename(), "UserDefaults.json");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // path begins with the temporary folder.
    EXPECT_EQ(file.string().rfind(folder.path().string(), 0), 0u);
    EXPECT_EQ(FileUserDefaults(file).integer("k"), 7);
}

TEST(UserDefaultsDocumentTests, EncodedDocumentsDecodeToTheSameValues) {
    // The extremes: INT64_MIN has a magnitude one larger than the greatest int64, and 5e-324 is
    // the smallest positive double, which coarse formatting would turn into zero.
    const UserDefaultsDocument::Values values = {
        {"sample", fileDefaultsSample()},
        {"empty", UserDefaultsValue::array({})},
        {"big", UserDefaultsValue::integer(INT64_MIN)},
        {"tiny", UserDefaultsValue::number(5e-324)},
    };
    const Bytes encoded = UserDefaultsDocument::encode(values);
    const auto decoded = UserDefaultsDocument::decode(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, values);
    EXPECT_EQ(textOf(encoded).find('\n'), std::string_view::npos);
}

}  // namespace
}  // namespace vesk
