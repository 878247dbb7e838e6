// The slice watcher on the real Windows services: the known Documents folder, environment
// variables, file status, folder listing and whole-file reads, with UTF-8 paths converted at
// every call. scripts/test-windows.sh places two advanced-output files in the wine prefix's
// Documents folder before this runs (the table below says which, and their times).
#include "watcher/os_services.h"
#include "watcher/slice_watcher.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>
#include <windows.h>

namespace {

struct PlacedFile {
    const char* underDocuments; // joined to the Documents folder with "\"
    const char* sample;         // the file of tests/watcher/data it is a copy of
    std::int64_t modified;      // set by the script: seconds since 1970, UTC
    bool live;
    std::size_t slices;
    const char* firstSlice;
    const char* lastSlice;
};

// Newest first, as the watcher publishes them.
const PlacedFile kPlaced[] = {
    {"Resolume Arena\\Presets\\Advanced Output\\Stage.xml", "stage-4-screens-ndi-shared-inputs.xml",
     1717200000, false, 5, "Compo", "latcour"},
    {"Resolume Arena\\Preferences\\AdvancedOutput.xml", "ceiling-1-screen-slice-and-mask.xml",
     1704067200, true, 1, "Slice 2", "Slice 2"},
};

std::string sampleBytes(const char* sample) {
    std::ifstream in(std::string(QX_SAMPLE_DIR) + "/" + sample, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool equalIgnoringCase(std::string a, std::string b) {
    auto lower = [](std::string& s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    };
    lower(a);
    lower(b);
    return a == b;
}

class WindowsServices : public ::testing::Test {
protected:
    const qx::OsServices& os = qx::systemOsServices();
};

TEST_F(WindowsServices, DocumentsFolderIsTheProfilesKnownFolder) {
    const std::string documents = os.documentsFolder();
    const std::string profile = os.environmentVariable("USERPROFILE");
    ASSERT_FALSE(documents.empty());
    ASSERT_FALSE(profile.empty());
    EXPECT_TRUE(equalIgnoringCase(documents, os.joinPath(profile, "Documents")))
        << documents << " against " << profile;
    EXPECT_EQ(os.defaultProfileFolder(), "C:\\");
}

TEST_F(WindowsServices, EnvironmentValuesOfAnyLengthAndScript) {
    EXPECT_EQ(os.environmentVariable("QX_SURELY_UNSET_VARIABLE"), "");
    // Longer than the first buffer, and outside ASCII: the value is read again with the room it
    // asked for and converted from UTF-16.
    const std::wstring wide = std::wstring(300, L'x') + L"\u00e9\u4e2d";
    ASSERT_TRUE(SetEnvironmentVariableW(L"QX_LONG_VALUE", wide.c_str()));
    EXPECT_EQ(os.environmentVariable("QX_LONG_VALUE"), std::string(300, 'x') + u8"\u00e9\u4e2d");
}

TEST_F(WindowsServices, StatusListingAndReadsOfThePlacedFiles) {
    const std::string documents = os.documentsFolder();
    for (const PlacedFile& placed : kPlaced) {
        SCOPED_TRACE(placed.underDocuments);
        const std::string path = os.joinPath(documents, placed.underDocuments);
        const std::string bytes = sampleBytes(placed.sample);
        ASSERT_FALSE(bytes.empty()) << "sample " << placed.sample << " not readable";
        const auto status = os.fileStatus(path);
        ASSERT_TRUE(status) << path << " is missing: scripts/test-windows.sh places it";
        EXPECT_EQ(status->modified, placed.modified);
        EXPECT_EQ(status->size, static_cast<std::int64_t>(bytes.size()));
        EXPECT_EQ(os.readFile(path, 64 << 20), bytes);
        EXPECT_FALSE(os.readFile(path, status->size - 1)) << "a file over the limit is read";
    }
    const auto listed =
        os.listFolder(os.joinPath(documents, "Resolume Arena\\Presets\\Advanced Output"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "Stage.xml");
    EXPECT_FALSE(listed[0].folder);
    EXPECT_EQ(listed[0].modified, kPlaced[0].modified);

    const std::string host = os.joinPath(documents, "Resolume Arena");
    bool presetsFolderListed = false;
    for (const qx::FolderEntry& e : os.listFolder(host))
        presetsFolderListed |= e.name == "Presets" && e.folder;
    EXPECT_TRUE(presetsFolderListed);
    EXPECT_TRUE(os.listFolder(os.joinPath(documents, "no such folder")).empty());
    EXPECT_FALSE(os.fileStatus(os.joinPath(documents, "no such file.xml")));
    EXPECT_FALSE(os.readFile(os.joinPath(documents, "no such file.xml"), 1024));
}

// Paths are UTF-8 inside and UTF-16 at the system: a folder and file named outside ASCII are
// made through the wide calls and found, listed and read through the services.
TEST_F(WindowsServices, PathsOutsideAsciiRoundTrip) {
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folder = std::wstring(temp) + L"qx-\u00e9t\u00e9-\u5c4f\u5e55";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"\\\u00fcber.xml";
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "<x/>", 4, &written, nullptr));
    CloseHandle(h);

    const int size =
        WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string folderUtf8(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, folderUtf8.data(), size, nullptr, nullptr);
    const auto listed = os.listFolder(folderUtf8);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, u8"\u00fcber.xml");
    const std::string path = os.joinPath(folderUtf8, listed[0].name);
    ASSERT_TRUE(os.fileStatus(path));
    EXPECT_EQ(os.fileStatus(path)->size, 4);
    EXPECT_EQ(os.readFile(path, 1024), "<x/>");
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}

// The whole watcher on the system's services: one scan publishes both placed files, newest
// first, parsed, with the live flag and the times of the Windows file status.
TEST(WindowsWatcher, PublishesThePlacedFilesFromTheDocumentsFolder) {
    const qx::OsServices& os = qx::systemOsServices();
    qx::SliceWatcher watcher(
        os, [] { return 0.0; }, [](qx::Worker::Job job) { job(); });
    watcher.tick();
    const auto sets = watcher.sets();
    ASSERT_EQ(sets.size(), std::size(kPlaced));
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const PlacedFile& placed = kPlaced[i];
        const qx::SliceSet& set = *sets[i];
        SCOPED_TRACE(set.path);
        EXPECT_EQ(set.path, os.joinPath(os.documentsFolder(), placed.underDocuments));
        EXPECT_EQ(set.live, placed.live);
        EXPECT_EQ(set.modified, placed.modified);
        ASSERT_EQ(set.slices.size(), placed.slices);
        EXPECT_EQ(set.slices.front().name, placed.firstSlice);
        EXPECT_EQ(set.slices.back().name, placed.lastSlice);
    }
    EXPECT_EQ(watcher.pick("live"), sets[1]);
    EXPECT_EQ(watcher.pick("STAGE"), sets[0]);
    EXPECT_EQ(watcher.generation(), 2u);
}

} // namespace
