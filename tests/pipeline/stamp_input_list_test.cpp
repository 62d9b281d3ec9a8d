/*
 * Tests StampInputList, which turns named files and folders, or a list file split on a separator,
 * into StampInput entries read one at a time with next(), with count() giving their total. The
 * tests build real trees in a temporary folder. They check walk order, what a walk passes over,
 * each input's relative path, list-file parsing, sharding, and unreadable folders turning into
 * inputs that carry an error.
 */
#include "pipeline/stamp_input_list.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

struct Listed {
    std::vector<std::string> paths;     ///< relative to the root, as the list names them
    std::vector<std::string> relatives; ///< StampInput::relative
    std::vector<std::string> errors;
};

// Drains the list. next() yields a failure, an empty optional at the end, or an input, and any
// failure also fails the test. Paths are made relative to root lexically, so a link is reported
// where it sits, not where it points. The last check ties count() to the number of entries next()
// gave.
Listed readAll(StampInputList::Sources sources, const fs::path& root) {
    Listed listed;
    auto list = StampInputList::open(std::move(sources));
    EXPECT_TRUE(list) << list.error().describe();
    if (!list)
        return listed;
    const auto counted = list->count();
    EXPECT_TRUE(counted);
    while (true) {
        auto next = list->next();
        EXPECT_TRUE(next);
        if (!next || !*next)
            break;
        listed.paths.push_back((*next)->path.lexically_relative(root).string());
        listed.relatives.push_back((*next)->relative.string());
        if (!(*next)->error.empty())
            listed.errors.push_back((*next)->error);
    }
    EXPECT_EQ(counted.value_or(-1), std::int64_t(listed.paths.size())) << "count() agrees with next()";
    return listed;
}

TEST(StampInputList, WalksFoldersInNameOrderPassingOverHiddenExcludedAndLinksOut) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path shoot = root / "shoot";
    for (const char* name : {"b.jpg", "a.jpg", "day2/z.jpg", "day1/sub/x.jpg", "day1/c.jpg", ".hidden.jpg",
                             ".cache/d.jpg", "stamped/old.jpg"})
        touch(shoot / name);
    touch(root / "outside" / "o.jpg");
    // Links to a file and a folder outside the named folder, to a folder and a file inside it, and
    // one dangling link. Only the inside file link is listed below, and folder-in yields nothing.
    fs::create_symlink(root / "outside" / "o.jpg", shoot / "link-out.jpg");
    fs::create_symlink(root / "outside", shoot / "folder-out");
    fs::create_symlink(shoot / "day1", shoot / "folder-in");
    fs::create_symlink(shoot / "day1" / "c.jpg", shoot / "day2" / "link-in.jpg");
    fs::create_symlink(shoot / "missing.jpg", shoot / "dangling.jpg");

    StampInputList::Sources sources;
    sources.names = {shoot};
    sources.excluded = {shoot / "stamped"};
    const Listed listed = readAll(sources, shoot);
    // Files and subfolders share one name order, and each subfolder is walked where its name
    // falls.
    EXPECT_EQ(listed.paths, (std::vector<std::string>{"a.jpg", "b.jpg", "day1/c.jpg", "day1/sub/x.jpg",
                                                      "day2/link-in.jpg", "day2/z.jpg"}));
    EXPECT_EQ(listed.relatives, listed.paths) << "a walked file keeps its path below the folder named";
    EXPECT_TRUE(listed.errors.empty());

    // The excluded folder named itself is refused with a reason, not walked.
    sources.names = {shoot / "stamped"};
    const Listed refused = readAll(sources, shoot);
    ASSERT_EQ(refused.errors.size(), 1u);
}

TEST(StampInputList, ANamedFileKeepsARelativePathThatStaysBelowTheWorkingFolder) {
    struct Row {
        const char* named;
        const char* relative;
    };
    // './' and doubled slashes drop out, and 'day1/..' cancels. A path starting above the working
    // folder, or an absolute path, keeps only its file name, so the relative path never climbs
    // out.
    const Row rows[] = {
        {"a.jpg", "a.jpg"},       {"./day1/a.jpg", "day1/a.jpg"}, {"day1/../day2/b.jpg", "day2/b.jpg"},
        {"../up/c.jpg", "c.jpg"}, {"/abs/d.jpg", "d.jpg"},        {"day1//e.jpg", "day1/e.jpg"},
    };
    for (const Row& row : rows) {
        StampInputList::Sources sources;
        sources.names = {row.named};
        auto list = StampInputList::open(sources);
        ASSERT_TRUE(list);
        auto next = list->next();
        ASSERT_TRUE(next && *next) << row.named;
        EXPECT_EQ((*next)->relative.string(), row.relative) << row.named;
        EXPECT_FALSE((*next)->walked);
    }
}

TEST(StampInputList, ListFilesSplitOnNewlinesOrNulsAndSkipEmptyEntries) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const std::string names[] = {"a b.jpg", "line\nbreak.jpg", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5.jpg"};
    std::string nul;
    for (const std::string& name : names) {
        touch(root / name);
        // Two NULs after each name leave an empty field between entries, and the expected list
        // shows those skipped. The name holding a newline survives whole.
        nul += (root / name).string() + '\0' + '\0';
    }
    std::ofstream(root / ".list0", std::ios::binary) << nul;
    // The newline list has a blank line between its two entries and leaves out the name with a
    // line break.
    std::ofstream(root / ".list") << (root / names[0]).string() << "\n\n" << (root / names[2]).string();

    StampInputList::Sources sources;
    sources.listFile = root / ".list0";
    sources.separator = '\0';
    EXPECT_EQ(readAll(sources, root).paths, (std::vector<std::string>{names[0], names[1], names[2]}));
    sources.listFile = root / ".list";
    sources.separator = '\n';
    EXPECT_EQ(readAll(sources, root).paths, (std::vector<std::string>{names[0], names[2]}));

    // A missing list file fails open() itself with NotFound, rather than giving an empty stream.
    sources.listFile = root / "no-such-list";
    auto missing = StampInputList::open(sources);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ErrorCode::NotFound);
}

TEST(StampInputList, ShardsSplitTheListIntoDisjointPartsThatMakeTheWhole) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    for (int folder = 0; folder < 3; ++folder)
        for (int file = 0; file < 7; ++file)
            touch(root / ("f" + std::to_string(folder)) / (std::to_string(file) + ".jpg"));
    touch(root / "named.jpg");
    StampInputList::Sources sources;
    // f2's seven files, then named.jpg, then f0 and f1 make 22 entries, so named.jpg lands at
    // index 7.
    sources.names = {root / "f2", root / "named.jpg", root / "f0", root / "f1"};
    const std::vector<std::string> whole = readAll(sources, root).paths;
    ASSERT_EQ(whole.size(), 22u);
    EXPECT_EQ(whole[0], "f2/0.jpg") << "the names in the order given, each folder walked in place";
    EXPECT_EQ(whole[7], "named.jpg");
    // Shard {index, count} takes every count-th entry from index on. With count 5, shard 2 holds
    // whole[2], whole[7], whole[12] and whole[17]. Count 30 leaves some shards empty, and the
    // multiset catches an entry given to two shards.
    for (const std::int64_t count : {1, 2, 3, 5, 30}) {
        std::multiset<std::string> union_;
        for (std::int64_t index = 0; index < count; ++index) {
            sources.shard = {index, count};
            const std::vector<std::string> part = readAll(sources, root).paths;
            for (std::size_t i = 0; i < part.size(); ++i)
                EXPECT_EQ(part[i], whole[std::size_t(index) + i * std::size_t(count)])
                    << index << "/" << count;
            union_.insert(part.begin(), part.end());
        }
        EXPECT_EQ(union_, std::multiset<std::string>(whole.begin(), whole.end())) << count << " shards";
    }
    // An index equal to the count is out of range.
    sources.shard = {2, 2};
    EXPECT_FALSE(StampInputList::open(sources));
}

TEST(StampInputList, AFolderThatCannotBeReadIsAnInputCarryingTheReason) {
    // Effective user 0 can read a folder whatever its permission bits.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    touch(root / "locked" / "a.jpg");
    touch(root / "open" / "b.jpg");
    ::chmod((root / "locked").c_str(), 0);
    StampInputList::Sources sources;
    sources.names = {root};
    // Read while locked. Access is restored on the next line, before any ASSERT can leave the
    // test, so the temporary folder can still be deleted.
    const Listed listed = readAll(sources, root);
    ::chmod((root / "locked").c_str(), 0755);
    // The locked folder is one input in name order, carrying its error, while the readable sibling
    // is still walked.
    EXPECT_EQ(listed.paths, (std::vector<std::string>{"locked", "open/b.jpg"}));
    ASSERT_EQ(listed.errors.size(), 1u);
    EXPECT_NE(listed.errors[0].find("cannot read the folder"), std::string::npos) << listed.errors[0];
}

} // namespace
} // namespace qm
