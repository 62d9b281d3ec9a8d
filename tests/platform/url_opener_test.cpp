/*
 * Tests openURLIfPossible and DesktopUrlOpener. openURLIfPossible parses the text in strict mode
 * and asks the opener only when it forms a URL. It reports true only when the opener opened it.
 * FakeUrlOpener records every URL asked about and every URL opened, and its answer function
 * decides. DesktopUrlOpener lets mailto URLs through only when a callable names a desktop mail
 * handler. That callable is asked lazily, once. askDesktopForMailHandler runs `xdg-mime` from PATH
 * and gives an empty string when it fails or is missing.
 */
#include "platform/url_opener.h"

#include "platform/desktop_url_opener.h"
#include "support/fake_url_opener.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qm {
namespace {

struct UrlCase {
    const char* address;
    bool asked;  // the address formed a URL
    bool opened; // and the desktop rule let it open
};

TEST(OpenUrlIfPossible, OpensOnlyWebAndMailAddresses) {
    // Scheme case does not matter. A bare mailto: is refused, but one that has only a query opens.
    // Non-web schemes and scheme-less text are asked about and refused. Text with a space in the
    // host, a bad percent escape, an unclosed bracket, or nothing at all never reaches the opener.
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

// openURLIfPossible filters nothing beyond parsing. A refusing answer blocks a web address, and an
// accepting one opens a tel URL.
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

TEST(DesktopUrlOpener, AMailAddressOpensOnlyWhenTheDesktopNamesAMailProgram) {
    const QUrl mail(QStringLiteral("mailto:support@example.com?subject=Hi"));
    const QUrl web(QStringLiteral("https://example.com/"));
    // An empty handler name means the desktop has no mail program.
    EXPECT_FALSE(DesktopUrlOpener([] { return QString(); }).canOpen(mail));
    EXPECT_TRUE(DesktopUrlOpener([] { return QString(); }).canOpen(web)) << "web pages need no mail program";
    EXPECT_TRUE(DesktopUrlOpener([] { return QStringLiteral("thunderbird.desktop"); }).canOpen(mail));
    EXPECT_FALSE(DesktopUrlOpener([] {
                     return QStringLiteral("thunderbird.desktop");
                 }).canOpen(QUrl(QStringLiteral("file:///etc/passwd"))))
        << "a mail program opens nothing but mail";
}

TEST(DesktopUrlOpener, TheDesktopIsAskedForTheMailProgramOnce) {
    int asked = 0;
    // The counter shows when and how often the desktop is asked. Web pages never ask, and three
    // mail checks ask once, because the answer is kept.
    const DesktopUrlOpener opener([&asked] {
        ++asked;
        return QStringLiteral("thunderbird.desktop");
    });
    EXPECT_TRUE(opener.canOpen(QUrl(QStringLiteral("https://example.com/"))));
    EXPECT_EQ(asked, 0) << "a web page needs no mail program";
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(opener.canOpen(QUrl(QStringLiteral("mailto:support@example.com"))));
    EXPECT_EQ(asked, 1);
}

TEST(DesktopUrlOpener, TheDesktopIsAskedThroughXdgMime) {
    struct Row {
        const char* name;
        const char* script; ///< the xdg-mime on PATH; nullptr: there is none
        const char* handler;
    };
    // The first script prints a handler only for exactly the mailto query arguments. The second
    // succeeds silently. The third exits 4 after writing to stderr. The last row leaves no
    // xdg-mime to find at all.
    const Row rows[] = {
        {"a mail program",
         "#!/bin/sh\n[ \"$*\" = \"query default x-scheme-handler/mailto\" ] && echo "
         "thunderbird.desktop\n",
         "thunderbird.desktop"},
        {"none set", "#!/bin/sh\nexit 0\n", ""},
        {"xdg-mime fails", "#!/bin/sh\necho oops >&2\nexit 4\n", ""},
        {"no xdg-mime", nullptr, ""},
    };
    const QByteArray path = qgetenv("PATH");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir bin;
        ASSERT_TRUE(bin.isValid());
        if (row.script) {
            QFile script(bin.filePath(QStringLiteral("xdg-mime")));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(row.script);
            script.close();
            // Without the execute bit the script would not be found as a program on PATH.
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        // PATH holds only the temporary folder, so the row's script is the only xdg-mime that can
        // run. The saved PATH is put back after each row.
        qputenv("PATH", bin.path().toLocal8Bit());
        EXPECT_EQ(DesktopUrlOpener::askDesktopForMailHandler(), QString::fromUtf8(row.handler));
        qputenv("PATH", path);
    }
}

} // namespace
} // namespace qm
