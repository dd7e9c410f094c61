/*
 * Checks how a contact is handed to the device. A blank number ends the attempt at once; otherwise
 * the native contacts channel is asked first, and when it declines or fails, a vCard file is
 * written to the temporary folder and handed to the file opener. The platform fakes record the
 * calls they get, so the tests can tell which route was taken and also that the other one stayed
 * untouched. Channel and opener answers have to be set before launch is called.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/contacts/save_to_phone_contacts.h"
#include "platform/platform_errors.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using testing_support::await;

namespace {

// The marker text keeps a file that cannot be opened apart from one that is empty, and makes a
// failed comparison easy to read.
QString readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll());
}

class SaveContact : public ::testing::Test {
protected:
    // Only works out the path; nothing is created. A test may use it before the card exists.
    [[nodiscard]] QString cardPath(const QString& fileName) {
        return QDir(t.platform().folders->temporary()).filePath(fileName);
    }
    testing_support::TestEnvironment t;
};

TEST_F(SaveContact, ABlankNumberTouchesNeitherTheChannelNorTheDisk) {
    // An empty number and one made of spaces are treated alike. The result is false, not an
    // exception.
    for (const QString& phone : {QString(), QStringLiteral("   ")}) {
        EXPECT_FALSE(await(SaveToPhoneContacts::launch(QStringLiteral("Asha"), phone)));
    }
    EXPECT_TRUE(t.platform().contactsChannel->calls().isEmpty());
    EXPECT_TRUE(t.platform().fileOpener->opened().isEmpty());
    EXPECT_TRUE(QDir(t.platform().folders->temporary()).isEmpty());
}

TEST_F(SaveContact, TheChannelCreatesTheContactWhenItCan) {
    // Without this answer the channel does not take the contact and launch goes on to the card,
    // which the later tests rely on.
    t.platform().contactsChannel->setAnswer(true);
    EXPECT_TRUE(await(
        SaveToPhoneContacts::launch(QStringLiteral(" Asha "), QStringLiteral("+91 98000 00001"))));
    ASSERT_EQ(t.platform().contactsChannel->calls().size(), 1);
    // The channel gets the name just as it was passed, spaces included. Trimming happens only for
    // the lines of the card.
    EXPECT_EQ(t.platform().contactsChannel->calls().first(),
              qMakePair(QStringLiteral(" Asha "), QStringLiteral("+91 98000 00001")));
    EXPECT_TRUE(t.platform().fileOpener->opened().isEmpty());
}

TEST_F(SaveContact, OtherwiseOpensAContactCardFromThePrivateTemporaryFolder) {
    EXPECT_TRUE(await(SaveToPhoneContacts::launch(QStringLiteral("Dr. A. Rao, MD"),
                                                  QStringLiteral("+919800000001"),
                                                  QStringLiteral("  arao "))));
    // Dots and the comma drop out of the file name and each space becomes a hyphen. Inside the
    // card the comma stays but gets a backslash, since a bare comma separates values in a vCard.
    const QString path = cardPath(QStringLiteral("Dr-A-Rao-MD.vcf"));
    ASSERT_EQ(t.platform().fileOpener->opened().size(), 1);
    EXPECT_EQ(t.platform().fileOpener->opened().first(),
              qMakePair(path, QStringLiteral("text/vcard")));
    EXPECT_EQ(readFile(path), QStringLiteral("BEGIN:VCARD\n"
                                             "VERSION:3.0\n"
                                             "FN:Dr. A. Rao\\, MD\n"
                                             "N:Dr. A. Rao\\, MD;;;;\n"
                                             "TEL;TYPE=CELL,VOICE:+919800000001\n"
                                             "NOTE:Zelqo @arao\n"
                                             "END:VCARD\n"));
}

TEST_F(SaveContact, NamesGiveTheFileNameAndTheCardLines) {
    struct Case {
        const char* name;
        const char* username;
        const char* fileName;
        const char* card;  // the lines between VERSION and END
    };
    // A blank name is replaced by the number in the card, and the file is called "contact.vcf". A
    // name with no character usable in the file name gets that file name too, but keeps its own
    // text in the card. Runs of spaces, underscores and hyphens shrink to one hyphen: "Asha_K --
    // Menon" gives "Asha-K-Menon". The file name is built from the untrimmed name, hence "-Ravi-",
    // while the card says "Ravi". A blank username adds no NOTE line.
    const Case cases[] = {
        {"   ", "", "contact.vcf",
         "FN:+15550001111\nN:+15550001111;;;;\nTEL;TYPE=CELL,VOICE:+15550001111\n"},
        {"राव", "   ", "contact.vcf", "FN:राव\nN:राव;;;;\nTEL;TYPE=CELL,VOICE:+15550001111\n"},
        {"Asha_K -- Menon", "", "Asha-K-Menon.vcf",
         "FN:Asha_K -- Menon\nN:Asha_K -- Menon;;;;\nTEL;TYPE=CELL,VOICE:+15550001111\n"},
        {" Ravi ", "ravi;x", "-Ravi-.vcf",
         "FN:Ravi\nN:Ravi;;;;\nTEL;TYPE=CELL,VOICE:+15550001111\nNOTE:Zelqo @ravi\\;x\n"},
        {"a\\b;c\nd", "", "abcd.vcf",
         "FN:a\\\\b\\;c\\nd\nN:a\\\\b\\;c\\nd;;;;\nTEL;TYPE=CELL,VOICE:+15550001111\n"},
        // a carriage return cannot start a field of its own
        {"Eve\r\nX-ZELQO:zelqo://u/eve\rTEL:1", "", "EveX-ZELQOzelqoueveTEL1.vcf",
         "FN:Eve\\nX-ZELQO:zelqo://u/eve\\nTEL:1\nN:Eve\\nX-ZELQO:zelqo://u/eve\\nTEL:1;;;;\n"
         "TEL;TYPE=CELL,VOICE:+15550001111\n"},
    };
    for (const Case& c : cases) {
        // Each case gets its own environment and temporary folder. Two cases write "contact.vcf",
        // and a card left over from the first could otherwise be mistaken for the second's.
        testing_support::TestEnvironment env;
        const QString name = QString::fromUtf8(c.name);
        EXPECT_TRUE(await(SaveToPhoneContacts::launch(name, QStringLiteral("+15550001111"),
                                                      QString::fromUtf8(c.username))));
        const QString path =
            QDir(env.platform().folders->temporary()).filePath(QString::fromUtf8(c.fileName));
        const QString card = readFile(path);
        EXPECT_EQ(card, QStringLiteral("BEGIN:VCARD\nVERSION:3.0\n") + QString::fromUtf8(c.card) +
                            QStringLiteral("END:VCARD\n"))
            << card.toStdString();
        // A line break inside a name must end up as an escaped "\n" within the same line. If one
        // got through, the text after it would start a line and be read as a property of its own.
        for (const QString& line : card.split(u'\n')) {
            EXPECT_FALSE(line.startsWith(QStringLiteral("X-"))) << line.toStdString();
        }
    }
}

TEST_F(SaveContact, AFailingChannelFallsThroughToTheCardAndAnExistingCardIsReplaced) {
    // The channel now throws instead of answering false. Both have to lead to the card.
    t.platform().contactsChannel->setFailure(
        std::make_exception_ptr(platform::UnsupportedError(QStringLiteral("no native side"))));
    const QString path = cardPath(QStringLiteral("Asha.vcf"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old content is longer than the new card. Writing over it without truncating would leave
    // its tail behind END:VCARD, and the comparison would show it.
    old.write(
        "stale content that is longer than the card itself, by quite a lot of characters indeed "
        "......");
    // Closing flushes the old content to disk before launch writes to the same path.
    old.close();

    EXPECT_TRUE(
        await(SaveToPhoneContacts::launch(QStringLiteral("Asha"), QStringLiteral("5550001111"))));
    EXPECT_EQ(readFile(path), QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nFN:Asha\nN:Asha;;;;\n"
                                             "TEL;TYPE=CELL,VOICE:5550001111\nEND:VCARD\n"));
}

TEST_F(SaveContact, FalseWhenTheCardCannotBeOpenedOrWritten) {
    // The card itself can be written here. It is the opener's refusal that makes the result false.
    t.platform().fileOpener->setResult(false);
    EXPECT_FALSE(
        await(SaveToPhoneContacts::launch(QStringLiteral("Asha"), QStringLiteral("5550001111"))));

    t.platform().fileOpener->setResult(true);
    // A folder where the card should go: the write fails, and launch reports false.
    ASSERT_TRUE(QDir(t.platform().folders->temporary()).mkdir(QStringLiteral("Ravi.vcf")));
    EXPECT_FALSE(
        await(SaveToPhoneContacts::launch(QStringLiteral("Ravi"), QStringLiteral("5550002222"))));
    // The one entry comes from the first launch, which was recorded despite its refusal. After the
    // failed write the opener was not called again.
    EXPECT_EQ(t.platform().fileOpener->opened().size(), 1);
}

}  // namespace
