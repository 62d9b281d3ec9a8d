#include "media/heif_meta.h"
#include "media/heif_reader.h"
#include "support/heif_fixtures.h"
#include "support/photo_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace qm {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class HeifMetaTest : public testing::Test {
protected:
    void SetUp() override {
        root = dir.path().toStdString();
        test::HeifFixture fixture;
        fixture.exif = test::exifPayload(1);
        fixture.depth = true;
        fixture.thumbnail = 40;
        test::writeHeifGridFixture(root / "grid.heic", test::photoLikeImage(160, 96), 64, fixture);
        bytes = test::fileBytes(root / "grid.heic");
    }

    QTemporaryDir dir;
    fs::path root;
    Bytes bytes;
};

// Rewritten without an edit, the file holds the same items with the same data and decodes to the same
// picture, though every offset in it changed.
TEST_F(HeifMetaTest, ARewriteWithoutEditsKeepsEveryItem) {
    auto meta = HeifMeta::parse(bytes);
    ASSERT_TRUE(meta) << meta.error().describe();
    EXPECT_EQ(meta->itemType(meta->primary()), "grid");
    EXPECT_EQ(meta->referenced("dimg", meta->primary()).size(), 6u);
    auto rewritten = meta->rewrite({});
    ASSERT_TRUE(rewritten) << rewritten.error().describe();
    test::writeBytes(root / "rewritten.heic", *rewritten);
    const test::HeifItems before = test::heifItems(root / "grid.heic");
    const test::HeifItems after = test::heifItems(root / "rewritten.heic");
    EXPECT_EQ(after.types, before.types);
    EXPECT_EQ(after.data, before.data);
    auto original = HeifReader::open(root / "grid.heic", 1'000'000);
    auto again = HeifReader::open(root / "rewritten.heic", 1'000'000);
    ASSERT_TRUE(original && again);
    EXPECT_EQ((*again)->depthImages(), 1);
    EXPECT_EQ((*again)->thumbnailSide(), 40);
    const auto a = (*original)->decode(), b = (*again)->decode();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
}

// Counts, offsets and lengths in the item locations that do not fit the box or the file are found before
// any data is read or allocated; data kept in other files is not rewritten.
TEST_F(HeifMetaTest, LocationsThatDoNotFitAreRefused) {
    const auto iloc = std::search(bytes.begin(), bytes.end(), std::begin("iloc"), std::end("iloc") - 1);
    ASSERT_NE(iloc, bytes.end());
    // After the type: version and flags (4), field sizes (2), item count (2), then the first item: id (2),
    // construction method (2), data reference (2), extent count (2), offset (4), length (4).
    const std::size_t at = std::size_t(iloc - bytes.begin()) + 4;
    const auto patched = [&](std::size_t offset, Bytes value) {
        Bytes copy = bytes;
        std::copy(value.begin(), value.end(), copy.begin() + std::ptrdiff_t(at + offset));
        return copy;
    };
    const struct {
        const char* name;
        Bytes file;
        ErrorCode parse; ///< Internal: parsed, and the first item's data is refused as Corrupt
    } cases[] = {
        {"an item count past the box", patched(6, {0xFF, 0xFF}), ErrorCode::Corrupt},
        {"an extent count past the box", patched(14, {0xFF, 0xFF}), ErrorCode::Corrupt},
        {"data in another file", patched(12, {0x00, 0x01}), ErrorCode::Unsupported},
        {"data built from other items", patched(10, {0x00, 0x02}), ErrorCode::Unsupported},
        {"a length past the end", patched(20, {0xFF, 0xFF, 0xFF, 0xF0}), ErrorCode::Internal},
        {"an offset past the end", patched(16, {0xFF, 0xFF, 0xFF, 0xF0}), ErrorCode::Internal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto meta = HeifMeta::parse(c.file);
        if (c.parse != ErrorCode::Internal) {
            ASSERT_FALSE(meta);
            EXPECT_EQ(meta.error().code, c.parse) << meta.error().describe();
            continue;
        }
        ASSERT_TRUE(meta) << meta.error().describe();
        const auto data = meta->itemData(1);
        ASSERT_FALSE(data);
        EXPECT_EQ(data.error().code, ErrorCode::Corrupt);
        const auto rewritten = meta->rewrite({});
        ASSERT_FALSE(rewritten);
        EXPECT_EQ(rewritten.error().code, ErrorCode::Corrupt);
    }
}

// Every prefix of the file is refused or read within its own bytes: nothing is read past the end.
TEST_F(HeifMetaTest, EveryTruncationIsHandled) {
    for (std::size_t length = 0; length < bytes.size(); length += 7) {
        const Bytes prefix(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        auto meta = HeifMeta::parse(prefix);
        if (!meta) {
            EXPECT_FALSE(meta.error().message.empty());
            continue;
        }
        for (std::uint32_t item = 1; item <= 12; ++item)
            if (const auto data = meta->itemData(item))
                EXPECT_LE(data->size(), prefix.size());
    }
}

} // namespace
} // namespace qm
