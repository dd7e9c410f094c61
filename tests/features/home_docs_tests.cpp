// The documents page against the embedded backend: the attachments of my chats, the kind filter
// combined with the search, chats that leave the list, the empty states, and what a row opens.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QUrl>

#include "core/firestore/chats_repo.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/home/tabs/docs_state.h"
#include "features/home/tabs/docs_tab.h"
#include "features/home/tabs/empty_state.h"
#include "features/home_support.h"
#include "platform/fake_share_sheet.h"
#include "testing/wait.h"
#include "ui/navigator.h"
#include "ui/search_field.h"

namespace {

using home_testing::HomeTest;
using testing_support::await;

// Adds one direct chat with bob to the home fixture, and helpers to fill it. Nothing is attached
// beforehand, so a test starts without documents and decides itself what the page can find.
class DocsTest : public HomeTest {
protected:
    // bob() is called before t's scope is opened, so the chat is then created from t's side. The
    // scope ends with the constructor; a test that calls a repository opens its own.
    DocsTest() {
        bob();
        auto s = t.scope();
        chatA = await(ChatsRepo::instance().createOrGetDirect(bobUid())).id;
    }
    // Sends one attachment from t's side and returns the message, whose id a test needs to delete
    // it. The clock moves on a second before the send, so attachments sent in a row do not share
    // an instant and the newest-first order is well defined.
    FsMessage attach(const QString& chatId, const QString& url, const QString& name, FsMsgType type,
                     qint64 size = 2048, std::optional<QString> caption = std::nullopt) {
        t.advance(base::Millis(1000));
        auto s = t.scope();
        return await(ChatsRepo::instance().sendAttachment(
            chatId, storedUrl(chatId, url), caption, name, "application/octet-stream", size, type));
    }
    // "file:///a.pdf" as a URL of the chat's own attachments: a message names no other file.
    static QString storedUrl(const QString& chatId, const QString& url) {
        if (url.isEmpty()) return url;
        return QStringLiteral("file:///storage/o/T1/chat_attachments/") + chatId + QUrl(url).path();
    }
    // Keeps the order of the messages, so a comparison checks order as well as content. A message
    // without a name shows as "-" instead of dropping out.
    static QStringList names(const QList<FsMessage>& docs) {
        QStringList out;
        for (const FsMessage& m : docs) out.append(m.attachmentName.value_or(QStringLiteral("-")));
        return out;
    }
    QString chatA;
};

TEST_F(DocsTest, AttachmentsOfMyChatsNewestFirstFilteredBySearchAndKind) {
    QString group;
    {
        auto s = bob().scope();
        group = await(ChatsRepo::instance().createGroup("Neuro", std::nullopt, QStringList{me},
                                                        false, false, true))
                    .id;
    }
    attach(chatA, "file:///scan.pdf", "scan report.pdf", FsMsgType::Doc);
    attach(chatA, "file:///xray.jpg", "xray.jpg", FsMsgType::Image, 1024,
           QStringLiteral("the scan we discussed"));
    attach(group, "file:///voice.m4a", "voice.m4a", FsMsgType::Audio);
    // The name contains "scan", so if the deletion below were ignored, this file would turn up in
    // the searches as well as in the full list.
    const FsMessage gone = attach(group, "file:///old.pdf", "old scan.pdf", FsMsgType::Doc);
    attach(group, "file:///head.dcm", "head.dcm", FsMsgType::Dicom);
    attach(group, "", "empty-url.pdf", FsMsgType::Doc);  // listed although its URL is empty
    {
        auto s = t.scope();
        await(ChatsRepo::instance().sendText(chatA, "just text"));
        await(ChatsRepo::instance().softDelete(group, gone.id));
    }

    auto s = t.scope();
    DocsState state;
    state.start();
    // Six attachments less the deleted one leave five; the text message adds nothing. The list
    // fills asynchronously after start(), hence the wait.
    ASSERT_TRUE(waitFor([&] { return state.filtered().size() == 5; }))
        << names(state.filtered()).join(", ").toStdString();
    // The exact reverse of the sending order: the group's three files come ahead of chatA's two
    // because they were sent later.
    EXPECT_EQ(names(state.filtered()), (QStringList{"empty-url.pdf", "head.dcm", "voice.m4a",
                                                    "xray.jpg", "scan report.pdf"}));
    EXPECT_EQ(DocsTexts::chatLabel(state.chatOf(group)), QStringLiteral("Neuro"));

    // Kind and search must both match. "scan" fits the report by name and the picture by caption,
    // so Docs keeps the first, Images the second and All both. Case does not count, and a search
    // of blanks filters nothing.
    const struct {
        DocFilter filter;
        const char* search;
        QStringList expected;
    } cases[] = {
        {DocFilter::Docs, "scan", {"scan report.pdf"}},
        {DocFilter::Images, "SCAN", {"xray.jpg"}},  // the caption counts
        {DocFilter::All, "scan", {"xray.jpg", "scan report.pdf"}},
        {DocFilter::All,
         "   ",
         {"empty-url.pdf", "head.dcm", "voice.m4a", "xray.jpg", "scan report.pdf"}},
        {DocFilter::Videos, "", {}},
        {DocFilter::Dicom, "", {"head.dcm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        // One state serves all the rows, so each row sets both values and inherits nothing from
        // the row before. The result is read without a wait, so both setters must take effect at
        // once.
        state.setFilter(c.filter);
        state.setSearch(QString::fromLatin1(c.search));
        EXPECT_EQ(names(state.filtered()), c.expected);
    }
}

TEST_F(DocsTest, AChatThatLeavesTheListTakesItsDocumentsAtOnce) {
    attach(chatA, "file:///a.pdf", "a.pdf", FsMsgType::Doc);
    auto s = t.scope();
    DocsState state;
    state.start();
    ASSERT_TRUE(waitFor([&] { return state.filtered().size() == 1; }));
    EXPECT_EQ(state.followedChats(), QStringList{chatA});
    // The deletion must clear the documents, the followed chats and the chat lookup. Only the list
    // is waited for; the other two must be up to date by the time it is empty.
    await(ChatsRepo::instance().deleteChatForMe(chatA));
    ASSERT_TRUE(waitFor([&] { return state.filtered().isEmpty(); }));
    EXPECT_TRUE(state.followedChats().isEmpty());
    EXPECT_FALSE(state.chatOf(chatA).has_value());
}

TEST_F(DocsTest, ThePageShowsItsEmptyStatesAndOpensRowsByKind) {
    openNavigator();
    QList<QString> opened;
    // The callbacks only record what would open: the first gets a single attachment, the second an
    // image along with the list it was tapped in.
    auto* tab = new DocsTab(
        [&](QWidget*, const FsMessage& m) {
            opened.append("attachment:" + m.attachmentName.value_or(""));
        },
        [&](QWidget*, const QList<FsMessage>& shown, const FsMessage& m) {
            opened.append(
                QStringLiteral("gallery:%1 of %2").arg(*m.attachmentName).arg(shown.size()));
        });
    nav->pushPage(tab);
    settle();
    EXPECT_TRUE(tab->showsEmptyState());
    EXPECT_EQ(tab->emptyState()->title(), QStringLiteral("No documents yet"));

    attach(chatA, "file:///a.pdf", "a.pdf", FsMsgType::Doc, 1536);
    attach(chatA, "file:///b.jpg", "b.jpg", FsMsgType::Image);
    ASSERT_TRUE(waitFor([&] { return tab->model().rowCount() == 2; }));
    EXPECT_FALSE(tab->showsEmptyState());

    // Neither file is a video, so here the filter empties the list, and the title differs from the
    // one for having no documents at all.
    tab->chip(DocFilter::Videos)->click();
    settle();
    EXPECT_TRUE(tab->showsEmptyState());
    EXPECT_EQ(tab->emptyState()->title(), QStringLiteral("No matches"));
    tab->chip(DocFilter::Videos)->click();  // the selected chip stays selected
    EXPECT_TRUE(tab->chip(DocFilter::Videos)->isChecked());
    // All is restored first, since the Videos chip would go on hiding a.pdf from the search. The
    // blanks around the text do not count in the match.
    tab->chip(DocFilter::All)->click();
    tab->searchField()->setText(QStringLiteral("  a.pdf "));
    settle();
    ASSERT_EQ(tab->model().rowCount(), 1);
    tab->searchField()->setText(QString());
    settle();
    ASSERT_EQ(tab->model().rowCount(), 2);

    tab->tapRow(0);  // the image, newest
    tab->tapRow(1);
    // The gallery is handed both rows shown, the PDF included, hence "of 2".
    EXPECT_EQ(opened, (QList<QString>{"gallery:b.jpg of 2", "attachment:a.pdf"}));

    // The cast is unchecked and relies on the test environment having put the fake in place of the
    // platform's share sheet.
    auto& share = static_cast<platform::FakeShareSheet&>(platform::ShareSheet::instance());
    {
        auto s = t.scope();
        await(tab->shareDoc(tab->model().rowAt(1)));
    }
    ASSERT_EQ(share.shares().size(), 1);
    EXPECT_EQ(share.shares()[0].text, "a.pdf\n" + storedUrl(chatA, "file:///a.pdf"));
    EXPECT_EQ(share.shares()[0].subject, QStringLiteral("a.pdf"));

    tab->openInChat(tab->model().rowAt(1));
    settle();
    auto* chat = qobject_cast<ChatScreen*>(nav->topPage());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->state().args().chatId, chatA);
    EXPECT_EQ(chat->state().args().title, QStringLiteral("Chat"));
}

}  // namespace
