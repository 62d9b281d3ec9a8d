#include "platform/url_opener.h"

#include "support/fake_url_opener.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct UrlCase {
    const char* address;
    bool asked;  // the address formed a URL
    bool opened; // and the desktop rule let it open
};

TEST(OpenUrlIfPossible, OpensOnlyWebAndMailAddresses) {
    const UrlCase rows[] = {
        {"https://example.com/page?x=1", true, true},
        {"http://example.com", true, true},
        {"HTTPS://Example.com/Path", true, true},
        {"mailto:support@example.com?subject=Hello%20there", true, true},
        {"file:///etc/passwd", true, false},
        {"javascript:alert(1)", true, false},
        {"ftp://example.com/file.zip", true, false},
        {"quillmark://settings", true, false},
        {"example.com", true, false},
        {"http:///no-host", true, false},
        {"mailto:", true, false},
        {"mailto:?subject=Quillmark&body=Try%20it", true, true},
        {"http://exa mple.com", false, false},
        {"https://example.com/%zz", false, false},
        {"http://[::1", false, false},
        {"", false, false},
    };
    for (const UrlCase& row : rows) {
        SCOPED_TRACE(row.address);
        test::FakeUrlOpener opener;
        EXPECT_EQ(openURLIfPossible(row.address, opener), row.opened);
        ASSERT_EQ(opener.asked.size(), row.asked ? 1u : 0u);
        ASSERT_EQ(opener.opened.size(), row.opened ? 1u : 0u);
        if (row.opened)
            EXPECT_EQ(opener.opened.front(), QUrl(QString::fromUtf8(row.address), QUrl::StrictMode));
    }
}

TEST(OpenUrlIfPossible, TheOpenersAnswerDecides) {
    test::FakeUrlOpener refusing;
    refusing.answer = [](const QUrl&) { return false; };
    EXPECT_FALSE(openURLIfPossible("https://example.com", refusing));
    EXPECT_EQ(refusing.asked.size(), 1u);
    EXPECT_TRUE(refusing.opened.empty());

    test::FakeUrlOpener accepting;
    accepting.answer = [](const QUrl&) { return true; };
    EXPECT_TRUE(openURLIfPossible("tel:+15551234567", accepting));
    ASSERT_EQ(accepting.opened.size(), 1u);
    EXPECT_EQ(accepting.opened.front().scheme(), "tel");
}

} // namespace
} // namespace qm
