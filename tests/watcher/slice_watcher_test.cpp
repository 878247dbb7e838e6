/*
 * Tests SliceWatcher and the folder helpers against real files in a temporary folder, with HOME
 * and the other variables the documents lookup reads pointed there. A Harness gives the watcher a
 * clock the test sets and collects its posted scan jobs. This lets tick throttling be stepped
 * frame by frame and scans be run on demand. The tests check which files become published sets,
 * their order, when the generation grows, what pick returns for a selector and which folders are
 * searched. They also check that scans on the shared worker publish to other threads and that
 * system services still work at process exit.
 */
#include "advanced_output_builder.h"
#include "fault_log.h"
#include "watcher/scan_candidates.h"
#include "watcher/slice_watcher.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using SetList = std::vector<std::shared_ptr<const qx::SliceSet>>;

// Two whole-second modification times. Only their order matters, kLate being the newer.
constexpr std::int64_t kEarly = 1'600'000'000;
constexpr std::int64_t kLate = 1'700'000'000;

// A valid file with one slice whose name tells the files apart.
std::string layoutNamed(const std::string& sliceName, double width = 100) {
    return aob::document(aob::screen("S", aob::slice(sliceName, 0, 0, width, 50)));
}

// Set names in published order, which is newest modification time first.
std::vector<std::string> namesOf(const SetList& sets) {
    std::vector<std::string> names;
    for (const auto& set : sets)
        names.push_back(set->name);
    return names;
}

// Points the environment the POSIX services read at a fresh folder, and puts it back after.
class WatcherFolders : public ::testing::Test {
protected:
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qx-watcher-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Each variable is saved, with nullopt marking one that was unset, then cleared so the
        // machine's own folders cannot leak into a test.
        for (const char* name : {"HOME", "XDG_DOCUMENTS_DIR", "OneDrive", "USERPROFILE"}) {
            const char* value = std::getenv(name);
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
            ::unsetenv(name);
        }
        ::setenv("HOME", (root_ / "home").c_str(), 1);
    }

    // Restores each saved variable, unsetting those that were absent, then deletes the whole tree.
    // Errors are ignored so teardown cannot fail a test.
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // HOME points at root_/home, so this is the documents folder the watcher finds, as
    // DocumentsFoldersInOrderWithoutCaseVariants confirms.
    fs::path documents() const { return root_ / "home" / "Documents"; }
    fs::path live(const char* host) const {
        return documents() / host / "Preferences" / "AdvancedOutput.xml";
    }
    fs::path presets(const char* host) const {
        return documents() / host / "Presets" / "Advanced Output";
    }

    // The time is set after writing, because the write itself stamps the current time.
    static void write(const fs::path& path, const std::string& text, std::int64_t modified) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        setModified(path, modified);
    }

    static void setModified(const fs::path& path, std::int64_t modified) {
        // Access and modification times both get the given second with no nanoseconds. Flag 0
        // follows symbolic links.
        const timespec times[2] = {{static_cast<time_t>(modified), 0},
                                   {static_cast<time_t>(modified), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    // A watcher whose clock the test sets and whose jobs the test runs.
    struct Harness {
        // now and posted are declared before watcher, so both are constructed before the watcher
        // that calls back into them.
        double now = 0;
        std::vector<qx::Worker::Job> posted;
        qx::SliceWatcher watcher{qx::systemOsServices(), [this] { return now; },
                                 [this](qx::Worker::Job job) { posted.push_back(std::move(job)); }};

        // Runs and clears every collected job. A nonzero return means the last tick requested a
        // scan.
        std::size_t runPosted() {
            const std::size_t count = posted.size();
            for (auto& job : posted)
                job();
            posted.clear();
            return count;
        }
    };

    fs::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(WatcherFolders, FirstTickRequestsAScanAtOnce) {
    Harness h;
    h.now = 12345.6;
    h.watcher.tick();
    EXPECT_EQ(h.posted.size(), 1u);
}

TEST_F(WatcherFolders, TicksFourTenthsApartRequestAtMostOneScanASecond) {
    Harness h;
    std::vector<int> requests;
    // Each posted job runs at once, so the throttle alone decides the spacing. Frame f ticks at
    // 0.4 f seconds, from 0 to 4.
    for (int frame = 0; frame <= 10; ++frame) {
        h.now = 0.4 * frame;
        h.watcher.tick();
        if (h.runPosted()) requests.push_back(frame);
    }
    // From request to request: 0 s, then the first frame at least 1 s later, and so on.
    EXPECT_EQ(requests, (std::vector<int>{0, 3, 6, 9}));
}

TEST_F(WatcherFolders, NoScanIsRequestedWhileOneIsQueuedOrRunning) {
    Harness h;
    h.watcher.tick();
    ASSERT_EQ(h.posted.size(), 1u);
    for (double t : {1.0, 5.0, 100.0}) {
        h.now = t;
        h.watcher.tick();
    }
    // Even with the clock 100 s ahead, a job that has not run yet holds back any further request.
    EXPECT_EQ(h.posted.size(), 1u);
    h.runPosted();
    // Once the job has run, a tick at 100 s is past the one-second spacing and posts again.
    h.watcher.tick();
    EXPECT_EQ(h.posted.size(), 1u);
}

TEST_F(WatcherFolders, OfTicksRacingOnSeveralThreadsExactlyOneRequests) {
    std::atomic<int> requests{0};
    // The callback only counts each job and drops it, so the first scan never finishes and the
    // clock stays at 0. A second request among the 12,000 racing ticks would mean two ticks both
    // claimed it.
    qx::SliceWatcher watcher(
        qx::systemOsServices(), [] { return 0.0; }, [&requests](qx::Worker::Job) { ++requests; });
    std::vector<std::thread> frames;
    for (int t = 0; t < 6; ++t) {
        frames.emplace_back([&watcher] {
            for (int i = 0; i < 2000; ++i)
                watcher.tick();
        });
    }
    for (std::thread& t : frames)
        t.join();
    EXPECT_EQ(requests.load(), 1);
}

TEST_F(WatcherFolders, AFailedRequestIsTriedAgainLater) {
    int attempts = 0;
    double now = 0;
    qx::SliceWatcher watcher(
        qx::systemOsServices(), [&now] { return now; },
        [&attempts](qx::Worker::Job) {
            ++attempts;
            throw std::runtime_error("no thread");
        });
    watcher.tick();
    now = 0.5;
    watcher.tick();
    EXPECT_EQ(attempts, 1);
    now = 1.0;
    watcher.tick();
    EXPECT_EQ(attempts, 2);
}

TEST_F(WatcherFolders, NoHostFolderPublishesNothing) {
    // A Documents folder holding only an unrelated subfolder yields no candidates.
    fs::create_directories(documents() / "Other");
    Harness h;
    h.watcher.scan();
    EXPECT_TRUE(h.watcher.sets().empty());
    // The count stays at 1 when a scan publishes nothing. A scan that publishes raises it, to 2 in
    // LiveFilesOfBothEditionsGiveTwoSetsNewestFirst.
    EXPECT_EQ(h.watcher.generation(), 1u);
    // With nothing published, pick gives null for any selector.
    EXPECT_EQ(h.watcher.pick(""), nullptr);
    EXPECT_EQ(h.watcher.pick("live"), nullptr);
}

TEST_F(WatcherFolders, LiveFilesOfBothEditionsGiveTwoSetsNewestFirst) {
    // Both host folders' live files are found, and the newer one, at kLate, comes first.
    write(live("Resolume Arena"), layoutNamed("arena"), kEarly);
    write(live("Resolume Avenue"), layoutNamed("avenue"), kLate);
    Harness h;
    h.watcher.scan();
    const SetList sets = h.watcher.sets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0]->path, live("Resolume Avenue").string());
    EXPECT_EQ(sets[0]->slices.at(0).name, "avenue");
    EXPECT_EQ(sets[0]->modified, kLate);
    EXPECT_EQ(sets[1]->path, live("Resolume Arena").string());
    EXPECT_EQ(sets[1]->modified, kEarly);
    for (const auto& set : sets) {
        // Each live set is named after its file stem and marked live.
        EXPECT_EQ(set->name, "AdvancedOutput");
        EXPECT_TRUE(set->live);
    }
    EXPECT_EQ(h.watcher.generation(), 2u);
    EXPECT_EQ(h.watcher.pick("live"), sets[0]);
}

// Only files directly in a presets folder whose name ends in .xml, in any case, become sets. Names
// starting with a dot are left out, as are folders named *.xml and the files inside them,
// notes.txt and almost.xm, even though all of these are newer.
TEST_F(WatcherFolders, PresetsAreFilesEndingInXmlInAnyCase) {
    const fs::path p = presets("Resolume Arena");
    write(p / "Upper.XML", layoutNamed("upper"), kLate);
    write(p / "lower.xml", layoutNamed("lower"), kEarly);
    write(p / "Folder.xml" / "inner.xml", layoutNamed("inner"), kLate + 5);
    write(p / ".xml" / "inner.xml", layoutNamed("dot folder"), kLate + 6);
    write(p / ".hidden.xml", layoutNamed("hidden"), kLate + 4);
    write(p / "notes.txt", layoutNamed("notes"), kLate + 2);
    write(p / "almost.xm", layoutNamed("almost"), kLate + 1);
    write(presets("Resolume Avenue") / ".xml", layoutNamed("bare"), kLate + 3);
    write(presets("Resolume Avenue") / "Show.xml", layoutNamed("show"), kEarly - 1);
    Harness h;
    h.watcher.scan();
    const SetList sets = h.watcher.sets();
    // Set names are file stems, ordered newest first across both hosts: Upper at kLate, lower at
    // kEarly, Show at kEarly - 1.
    EXPECT_EQ(namesOf(sets), (std::vector<std::string>{"Upper", "lower", "Show"}));
    for (const auto& set : sets)
        EXPECT_FALSE(set->live) << set->path;
}

TEST_F(WatcherFolders, AnOversizedPresetGivesNoSetWhileTheOthersPublish) {
    const fs::path p = presets("Resolume Arena");
    write(live("Resolume Arena"), layoutNamed("live"), kEarly);
    // Valid layouts padded with zero bytes, which the reader passes over as text: only the size
    // can keep the first one out.
    const auto padded = [](const fs::path& path, const std::string& text, off_t size) {
        write(path, text, kLate);
        ASSERT_EQ(::truncate(path.c_str(), size), 0);
        setModified(path, kLate);
    };
    padded(p / "big.xml", layoutNamed("big"), 70'000'000);
    // The limit is inclusive: exactly 67,108,864 bytes is read and one byte more is refused. big
    // and over give no set but do not stop limit and the live file from publishing.
    padded(p / "limit.xml", layoutNamed("limit"), 67'108'864);
    padded(p / "over.xml", layoutNamed("over"), 67'108'865);
    Harness h;
    h.watcher.scan();
    const SetList sets = h.watcher.sets();
    EXPECT_EQ(namesOf(sets), (std::vector<std::string>{"limit", "AdvancedOutput"}));
}

TEST_F(WatcherFolders, FilesThatCannotBeReadOrParsedGiveNoSet) {
    const fs::path p = presets("Resolume Arena");
    write(p / "good.xml", layoutNamed("good"), kEarly);
    write(p / "cut.xml", layoutNamed("cut").substr(0, 200) + "<Slice name=\"x", kLate);
    write(p / "empty.xml", "", kLate);
    write(p / "noslice.xml", aob::document(aob::screen("S", "")), kLate);
    fs::create_symlink(root_ / "nowhere.xml", p / "dangling.xml");
    // cut ends inside an attribute and empty has no content. noslice parses but holds no slice,
    // dangling.xml points to a missing file and pipe.xml is a named pipe. None of them may give a
    // set or keep the scan from finishing.
    ASSERT_EQ(::mkfifo((p / "pipe.xml").c_str(), 0600), 0);
    // A presets "folder" that is a file lists nothing.
    write(presets("Resolume Avenue"), layoutNamed("not a folder"), kLate);
    Harness h;
    h.watcher.scan();
    EXPECT_EQ(namesOf(h.watcher.sets()), (std::vector<std::string>{"good"}));
}

TEST_F(WatcherFolders, ARewrittenFileIsReadAgainAndTheGenerationGrows) {
    const fs::path p = presets("Resolume Arena");
    write(p / "a.xml", layoutNamed("first"), kEarly);
    write(p / "b.xml", layoutNamed("other"), kEarly - 10);
    Harness h;
    h.watcher.scan();
    const SetList before = h.watcher.sets();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(h.watcher.generation(), 2u);

    // a.xml gets a newer time, so the watcher sees a change and reparses it.
    write(p / "a.xml", layoutNamed("second"), kEarly + 1);
    h.watcher.scan();
    const SetList after = h.watcher.sets();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0]->slices.at(0).name, "second");
    EXPECT_EQ(after[1], before[1]) << "an unchanged file's set is reused";
    EXPECT_EQ(h.watcher.generation(), 3u);
    EXPECT_EQ(before[0]->slices.at(0).name, "first") << "a published set never changes";
}

TEST_F(WatcherFolders, AnUnchangedFolderPublishesNothing) {
    write(live("Resolume Arena"), layoutNamed("live"), kEarly);
    Harness h;
    h.watcher.scan();
    const SetList before = h.watcher.sets();
    // other.xml sits beside the live file but is not a candidate, so the scan sees no change.
    write(documents() / "Resolume Arena" / "Preferences" / "other.xml", "x", kLate);
    h.watcher.scan();
    EXPECT_EQ(h.watcher.sets(), before);
    EXPECT_EQ(h.watcher.generation(), 2u);
}

TEST_F(WatcherFolders, ARewriteWithinTheSameSecondKeepsTheEarlierSet) {
    const fs::path file = presets("Resolume Arena") / "a.xml";
    write(file, layoutNamed("first"), kEarly);
    Harness h;
    h.watcher.scan();
    const SetList before = h.watcher.sets();
    // Same time but different content and size: for a file that already gave a set, the changed
    // size alone does not bring a reread here.
    write(file, layoutNamed("second, longer"), kEarly);
    h.watcher.scan();
    ASSERT_EQ(h.watcher.sets().size(), 1u);
    EXPECT_EQ(h.watcher.sets()[0], before[0]);
    EXPECT_EQ(h.watcher.generation(), 2u);
}

TEST_F(WatcherFolders, TheSameContentWithANewTimeDoesNotChangeTheGeneration) {
    const fs::path file = presets("Resolume Arena") / "a.xml";
    write(file, layoutNamed("same"), kEarly);
    Harness h;
    h.watcher.scan();
    const SetList before = h.watcher.sets();
    // Identical content with a newer time is reread into a new set carrying kLate. The generation
    // stays at 2, so a new time alone does not count as new content.
    write(file, layoutNamed("same"), kLate);
    h.watcher.scan();
    ASSERT_EQ(h.watcher.sets().size(), 1u);
    EXPECT_NE(h.watcher.sets()[0], before[0]);
    EXPECT_EQ(h.watcher.sets()[0]->modified, kLate);
    EXPECT_EQ(h.watcher.generation(), 2u);
}

// The system's services, counting the files read by name.
class CountingServices final : public qx::OsServices {
public:
    std::string documentsFolder() const override { return os_.documentsFolder(); }
    std::string defaultProfileFolder() const override { return os_.defaultProfileFolder(); }
    std::string environmentVariable(const std::string& name) const override {
        return os_.environmentVariable(name);
    }
    std::optional<qx::FileStatus> fileStatus(const std::string& path) const override {
        return os_.fileStatus(path);
    }
    std::vector<qx::FolderEntry> listFolder(const std::string& folder) const override {
        return os_.listFolder(folder);
    }
    std::optional<std::string> readFile(const std::string& path,
                                        std::int64_t limit) const override {
        // Counted before forwarding, so failed reads count too. Reads are keyed by file name only,
        // whatever folder the file is in.
        ++reads[fs::path(path).filename().string()];
        return os_.readFile(path, limit);
    }
    std::string joinPath(const std::string& a, const std::string& b) const override {
        return os_.joinPath(a, b);
    }

    // mutable because readFile is const in OsServices.
    mutable std::map<std::string, int> reads;

private:
    // Every call is forwarded to the process-wide system services.
    const qx::OsServices& os_ = qx::systemOsServices();
};

TEST_F(WatcherFolders, AFileThatGaveNoSetIsReadAgainOnlyWhenItsTimeOrSizeChanges) {
    const fs::path p = presets("Resolume Arena");
    const std::string broken = layoutNamed("bad").substr(0, 200) + "<Slice name=\"x";
    write(p / "good.xml", layoutNamed("good"), kEarly);
    write(p / "bad.xml", broken, kEarly);
    CountingServices os;
    qx::SliceWatcher watcher(
        os, [] { return 0.0; }, [](qx::Worker::Job) {});
    watcher.scan();
    // The first scan reads bad.xml once and finds it broken.
    ASSERT_EQ(os.reads["bad.xml"], 1);

    // Each step rewrites one file and scans. badReads is the expected running total of reads of
    // bad.xml, and names the published sets. Rewriting good.xml leaves bad.xml unread, while a new
    // time or size on bad.xml brings a reread. Once mended it publishes newest first.
    const struct {
        const char* change;
        const char* file;
        std::string text;
        std::int64_t modified;
        int badReads;
        std::vector<std::string> names;
    } steps[] = {
        {"another file rewritten", "good.xml", layoutNamed("good, again"), kEarly + 1, 1, {"good"}},
        {"same size, new time", "bad.xml", broken, kEarly + 2, 2, {"good"}},
        {"new size, same time", "bad.xml", broken + " ", kEarly + 2, 3, {"good"}},
        {"another file rewritten again", "good.xml", layoutNamed("good"), kEarly + 3, 3, {"good"}},
        {"mended", "bad.xml", layoutNamed("mended"), kEarly + 4, 4, {"bad", "good"}},
    };
    // unchanged counts the steps that rewrote only good.xml, two here. notReadAgain counts those
    // after which bad.xml had not been read again.
    long unchanged = 0, notReadAgain = 0;
    for (const auto& step : steps) {
        const int readsBefore = os.reads["bad.xml"];
        write(p / step.file, step.text, step.modified);
        watcher.scan();
        EXPECT_EQ(os.reads["bad.xml"], step.badReads) << step.change;
        EXPECT_EQ(namesOf(watcher.sets()), step.names) << step.change;
        if (std::string(step.file) == "good.xml") {
            ++unchanged;
            notReadAgain += os.reads["bad.xml"] == readsBefore ? 1 : 0;
        }
    }
    testsupport::logFault("Scans while a file that gave no set stays unchanged",
                          "did not read it again", unchanged, notReadAgain);
}

TEST_F(WatcherFolders, ARemovedFileDropsItsSet) {
    const fs::path p = presets("Resolume Arena");
    write(p / "a.xml", layoutNamed("a"), kEarly);
    write(p / "b.xml", layoutNamed("b"), kLate);
    Harness h;
    h.watcher.scan();
    fs::remove(p / "b.xml");
    h.watcher.scan();
    EXPECT_EQ(namesOf(h.watcher.sets()), (std::vector<std::string>{"a"}));
    // Generation 2 after the first scan, 3 once the removal shrinks the published list.
    EXPECT_EQ(h.watcher.generation(), 3u);
}

TEST_F(WatcherFolders, DocumentsFoldersInOrderWithoutCaseVariants) {
    const std::string profile = (root_ / "profile").string();
    ::setenv("XDG_DOCUMENTS_DIR", (profile + "/DOCUMENTS").c_str(), 1);
    ::setenv("OneDrive", (root_ / "cloud/").c_str(), 1);
    ::setenv("USERPROFILE", profile.c_str(), 1);
    // XDG_DOCUMENTS_DIR comes first, as given. OneDrive's trailing slash does not double up before
    // Documents. USERPROFILE/Documents differs from the first entry only in case and is left out.
    EXPECT_EQ(
        qx::documentsFolders(qx::systemOsServices()),
        (std::vector<std::string>{profile + "/DOCUMENTS", (root_ / "cloud/Documents").string()}));

    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::unsetenv("OneDrive");
    ::unsetenv("USERPROFILE");
    // With those variables gone, only HOME/Documents remains.
    EXPECT_EQ(qx::documentsFolders(qx::systemOsServices()),
              (std::vector<std::string>{documents().string()}))
        << "no drive-letter fallback on POSIX";
}

TEST_F(WatcherFolders, AFolderReachedTwiceIsScannedOnce) {
    write(live("Resolume Arena"), layoutNamed("live"), kEarly);
    ::setenv("USERPROFILE", (root_ / "home").c_str(), 1);
    ::setenv("OneDrive", (root_ / "home").c_str(), 1);
    // HOME, USERPROFILE and OneDrive now all lead to root_/home/Documents, yet the live file must
    // appear only once. Each entry carries path, modification time and byte size.
    const std::vector<qx::ScanEntry> files = qx::candidateFiles(qx::systemOsServices());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, live("Resolume Arena").string());
    EXPECT_EQ(files[0].modified, kEarly);
    EXPECT_EQ(files[0].size, static_cast<std::int64_t>(layoutNamed("live").size()));
}

TEST_F(WatcherFolders, PickChoosesBySelector) {
    write(live("Resolume Arena"), layoutNamed("live"), kEarly);
    write(presets("Resolume Arena") / "Show A.xml", layoutNamed("a"), kLate);
    write(presets("Resolume Avenue") / "Show B.xml", layoutNamed("b"), kEarly - 1);
    Harness h;
    h.watcher.scan();
    const SetList sets = h.watcher.sets();
    ASSERT_EQ(namesOf(sets), (std::vector<std::string>{"Show A", "AdvancedOutput", "Show B"}));
    // The order is Show A (kLate), the live file, Show B. Selectors are trimmed and compared
    // without case against set names. An empty text, "auto" or a text matching nothing gives the
    // newest set, and "show", being only a prefix, matches nothing.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"", 0},       {"auto", 0},     {"  AuTo \t", 0}, {"live", 1},           {" LIVE", 1},
        {"show b", 2}, {"SHOW B  ", 2}, {"Show A", 0},    {"advancedoutput", 1}, {"nothing", 0},
        {"show", 0}};
    for (const auto& [selector, index] : cases)
        EXPECT_EQ(h.watcher.pick(selector), sets[index]) << "selector \"" << selector << "\"";
}

TEST_F(WatcherFolders, PickLiveWithoutALiveFileGivesTheNewest) {
    write(presets("Resolume Arena") / "old.xml", layoutNamed("old"), kEarly);
    write(presets("Resolume Arena") / "new.xml", layoutNamed("new"), kLate);
    Harness h;
    h.watcher.scan();
    ASSERT_EQ(h.watcher.sets().size(), 2u);
    // With no live set, "live" falls back to the newest set.
    EXPECT_EQ(h.watcher.pick("live"), h.watcher.sets()[0]);
    EXPECT_EQ(h.watcher.pick("live")->name, "new");
}

// Waits for the background scan: frames keep ticking as a host would while the worker reads.
bool tickUntilGeneration(qx::SliceWatcher& watcher, std::uint64_t generation) {
    // The 20 s deadline bounds the wait. Each pass ticks as a frame would, then sleeps 5 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (watcher.generation() < generation) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        watcher.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Returns once every job posted to the first lane so far has run, so that no scan is left
// reading the folders or the environment when the test tears them down.
bool drainFirstLane() {
    // The promise is shared with the job so it stays alive even if the wait times out and this
    // function returns before the job runs.
    auto drained = std::make_shared<std::promise<void>>();
    std::future<void> done = drained->get_future();
    qx::Worker::instance().post([drained] { drained->set_value(); });
    return done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

TEST_F(WatcherFolders, ScansRunOnTheWorkerAndPublishToOtherThreads) {
    write(live("Resolume Arena"), layoutNamed("live"), kEarly);
    qx::SliceWatcher watcher(
        qx::systemOsServices(), [] { return 0.0; },
        [](qx::Worker::Job job) { qx::Worker::instance().post(std::move(job)); });
    const bool published = tickUntilGeneration(watcher, 2);
    // Draining comes before the asserts, so even on failure no scan is still reading the folders
    // when TearDown removes them.
    ASSERT_TRUE(drainFirstLane());
    ASSERT_TRUE(published);
    EXPECT_EQ(namesOf(watcher.sets()), (std::vector<std::string>{"AdvancedOutput"}));
}

TEST_F(WatcherFolders, TheProcessWideWatcherScansOnTheWorker) {
    write(live("Resolume Avenue"), layoutNamed("live"), kEarly);
    qx::SliceWatcher& watcher = qx::SliceWatcher::instance();
    qx::SliceWatcher* fromOtherThread = nullptr;
    std::thread([&fromOtherThread] { fromOtherThread = &qx::SliceWatcher::instance(); }).join();
    // instance() must give the same watcher when first reached from another thread.
    EXPECT_EQ(&watcher, fromOtherThread);
    // The shared watcher may already have scanned in earlier tests, so the target is one above its
    // current generation.
    const bool published = tickUntilGeneration(watcher, watcher.generation() + 1);
    ASSERT_TRUE(drainFirstLane());
    ASSERT_TRUE(published);
    ASSERT_NE(watcher.pick("live"), nullptr);
    EXPECT_EQ(watcher.pick("live")->path, live("Resolume Avenue").string());
}

// The worker's detached threads may be scanning while the process exits, so the system's services
// must still work after every static destructor has run. An exit handler registered before the
// services are first used runs after anything they registered; under the sanitizers a destroyed
// services object fails there.
TEST(SystemServicesAtExit, StillUsableAfterStaticDestructorsRan) {
    // The threadsafe style runs the death test in a re-executed child, which matters because
    // worker threads may already be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] {
                // Exit code 7 means joinPath and documentsFolders both gave non-empty results, 8
                // that one came back empty. _Exit ends the child without running further handlers.
                const qx::OsServices& os = qx::systemOsServices();
                const bool used =
                    !os.joinPath("a", "b").empty() && !qx::documentsFolders(os).empty();
                std::_Exit(used ? 7 : 8);
            });
            ::setenv("HOME", "/nowhere", 1);
            qx::documentsFolders(qx::systemOsServices());
            std::exit(0);
        },
        ::testing::ExitedWithCode(7), "");
    // HasFailure is false only if EXPECT_EXIT saw exit code 7, so the logged value is 1 exactly
    // when the services worked at exit.
    testsupport::logFault("The system's services used at exit, after static destructors",
                          "still usable", 1, HasFailure() ? 0 : 1);
}

} // namespace
