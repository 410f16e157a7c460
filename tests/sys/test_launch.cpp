#include "platform/sys/Launch.h"
#include "TestEnv.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// What a typed e-mail or web text opens: only mailto:, http: and https: reach the desktop.
TEST(DesktopOpener, TypedAddressesAndWhatIsHandedOn) {
  struct Case {
    const char* text;
    const char* opened;   // nullptr: refused, nothing opened
  } cases[] = {
      {"a@b.c", "mailto:a@b.c"},
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"MAILTO:a@b.c", "mailto:a@b.c"},
      {"www.x.org", "http://www.x.org"},
      {"www.x.org:8080/p", "http://www.x.org:8080/p"},
      {"https://x.org/a b", "https://x.org/a%20b"},
      {"/etc/passwd", nullptr},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"C:\\Windows\\notepad.exe", nullptr},
      {"mailto:", nullptr},
  };
  for (const auto& c : cases) {
    sys::testing::recordDesktopUrls(true);
    const bool opened = sys::openDesktopUrl(sys::addressFromText(QString::fromUtf8(c.text)));
    EXPECT_EQ(opened, c.opened != nullptr) << c.text;
    if (c.opened) {
      ASSERT_EQ(sys::testing::openedDesktopUrls().size(), 1) << c.text;
      EXPECT_EQ(sys::testing::openedDesktopUrls().first().toString(QUrl::FullyEncoded), QString::fromUtf8(c.opened));
    } else {
      EXPECT_TRUE(sys::testing::openedDesktopUrls().isEmpty()) << c.text;
    }
  }
  sys::testing::setDesktopHook(nullptr);
}

TEST(DesktopOpener, ARefusalIsReportedAndRecorded) {
  sys::testing::recordDesktopUrls(false);
  EXPECT_FALSE(sys::openDesktopUrl(QUrl(QStringLiteral("https://x.org"))));
  EXPECT_EQ(sys::testing::openedDesktopUrls().size(), 1);
  sys::testing::setDesktopHook(nullptr);
}

TEST(Companions, LookedForBesideTheExecutable) {
  EXPECT_EQ(sys::companionPath(QStringLiteral("obimport")),
            QCoreApplication::applicationDirPath() + QStringLiteral("/obimport"));
  sys::testing::setCompanionDirForTesting(testenv::scratchDir());
  EXPECT_EQ(sys::companionPath(QStringLiteral("obimport")), testenv::scratchDir() + QStringLiteral("/obimport"));
  sys::testing::setCompanionDirForTesting({});
}

// A mailto: hand-off carries a plain address: an address taken from a
// contact loses every query, and any address handed on keeps at most its
// subject and body (never an attachment, copies or headers). An address that
// is no plain address (fields or line breaks before any "?") is refused.
TEST(DesktopOpener, MailtoHandOffsCarryAPlainAddress) {
  struct Case {
    const char* given;
    bool typed;           // an e-mail text of a contact, not an address the program made
    const char* opened;   // nullptr: refused, nothing opened
  } cases[] = {
      {"a@b.c&attach=/etc/passwd", true, nullptr},
      {"mailto:a@b.c&attach=%2Fetc%2Fpasswd", false, nullptr},
      {"mailto:a@b.c%26attach=%2Fetc%2Fpasswd", false, nullptr},
      {"a@b.c%0D%0ABcc:x@y.z", true, nullptr},
      {"mailto:a@b.c%0ABcc:x@y.z?subject=Hi", false, nullptr},
      {"mailto:a@b.c%0D%0A,x@y.z", false, nullptr},
      {"mailto:a@b..c", false, nullptr},
      // Characters an address may hold in its name are encoded, not taken as fields.
      {"mailto:a%26attach%3Dx@b.c", false, "mailto:a%26attach%3Dx@b.c"},
      {"o'neil+news@b-c.example", true, "mailto:o'neil+news@b-c.example"},
      {"mailto:a@b.c,x@y.z?subject=Hi", false, "mailto:a@b.c,x@y.z?subject=Hi"},
      {"a@b.c?attach=/etc/passwd", true, "mailto:a@b.c"},
      {"mailto:a@b.c?attach=/etc/passwd&subject=Hi", true, "mailto:a@b.c"},
      {"a@b.c%3Fattach=/etc/passwd", true, "mailto:a@b.c"},
      {"mailto:a@b.c?subject=Hi&body=Line%0D%0AOne&attach=/etc/passwd&cc=x@y.z", false,
       "mailto:a@b.c?subject=Hi&body=Line%0D%0AOne"},
      {"mailto:a@b.c?Attachment=%2Fetc%2Fpasswd&BODY=x", false, "mailto:a@b.c?body=x"},
      {"mailto:a@b.c%3Fattach=%2Fetc%2Fpasswd", false, "mailto:a@b.c"},
      {"mailto:a@b.c", false, "mailto:a@b.c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    sys::testing::recordDesktopUrls(true);
    const QString text = QString::fromUtf8(c.given);
    const QUrl url = c.typed ? sys::addressFromText(text) : QUrl(text, QUrl::TolerantMode);
    EXPECT_EQ(sys::openDesktopUrl(url), c.opened != nullptr);
    if (!c.opened) {
      EXPECT_TRUE(sys::testing::openedDesktopUrls().isEmpty());
      EXPECT_FALSE(sys::isSafeDesktopUrl(sys::mailtoHandOff(url, true)));
      continue;
    }
    ASSERT_EQ(sys::testing::openedDesktopUrls().size(), 1);
    EXPECT_EQ(sys::testing::openedDesktopUrls().first().toString(QUrl::FullyEncoded), QString::fromUtf8(c.opened));
  }
  sys::testing::setDesktopHook(nullptr);
}
