#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>

#include "core/firestore/storage_repo.h"
#include "features/chat/widgets/message_list_view.h"
#include "testing/test_environment.h"
#include "testing/wait.h"
#include "ui/network_image_cache.h"

using testing_support::pump;

namespace {

MessageRow textRow(int i, const QString& body) {
    MessageRow row;
    row.message.id = QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0'));
    row.message.chatId = QStringLiteral("c");
    row.message.senderId = i % 2 ? QStringLiteral("me") : QStringLiteral("peer");
    row.message.body = body;
    row.message.createdAt =
        base::DateTime::fromMillisecondsSinceEpoch(1'760'000'000'000 + qint64(i) * 60'000);
    row.mine = i % 2 == 1;
    row.swipeEnabled = true;
    return row;
}

QList<MessageRow> rows(int from, int to) {
    QList<MessageRow> out;
    for (int i = from; i < to; ++i) {
        out.append(textRow(
            i, i % 3 ? QStringLiteral("Short %1").arg(i)
                     : QStringLiteral("A longer note about bed %1 that wraps onto a second line "
                                      "and maybe a third one as well")
                           .arg(i)));
    }
    return out;
}

}  // namespace

// The list moves what is on screen instead of painting it again where it can: after every
// kind of change, what the window shows must be what a fresh paint of the list gives.
TEST(ChatListPaintTest, WhatIsOnScreenMatchesAFreshPaintAfterEveryChange) {
    testing_support::TestEnvironment t;
    auto scope = t.scope();
    MessageListView list;
    list.resize(360, 420);
    list.show();
    list.setRows(rows(0, 30));
    pump();

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Step> steps{
        {"a new message at the bottom", [&] { list.setRows(rows(0, 31)); }},
        {"the oldest gone and a new one", [&] { list.setRows(rows(1, 32)); }},
        {"a row in between changed its height",
         [&] {
             QList<MessageRow> r = rows(1, 32);
             r[25].message.body =
                 QStringLiteral("Edited: now a much longer text that needs more lines to show all");
             list.setRows(r);
         }},
        {"scrolled up by a wheel step",
         [&] { list.verticalScrollBar()->setValue(list.verticalScrollBar()->value() - 48); }},
        {"a new message while scrolled up", [&] { list.setRows(rows(1, 33)); }},
        {"scrolled to the top", [&] { list.verticalScrollBar()->setValue(0); }},
        {"back to the bottom",
         [&] { list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum()); }},
        {"a message removed at the bottom", [&] { list.setRows(rows(1, 31)); }},
        {"only a few rows left", [&] { list.setRows(rows(28, 31)); }},
        {"one more in a short list", [&] { list.setRows(rows(28, 32)); }},
    };
    for (const Step& step : steps) {
        step.change();
        pump();
        const QRect view = list.viewport()->geometry();
        const QImage shown =
            QGuiApplication::primaryScreen()
                ->grabWindow(list.winId(), view.x(), view.y(), view.width(), view.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        const QImage fresh = list.grab(view).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), fresh.size()) << step.name;
        EXPECT_TRUE(shown == fresh) << step.name;
    }
}

// A search keeps the bubbles of the rows it hides, and of rows whose hits stay where they
// were: after any run of searches the list must show what a list given only the last shows.
TEST(ChatListPaintTest, ARunOfSearchesShowsWhatAFreshListShows) {
    testing_support::TestEnvironment t;
    auto scope = t.scope();
    const QStringList bodies{
        QStringLiteral("Bed 12 is back from theatre, obs stable. Review before the round?"),
        QStringLiteral("@ben can you cover clinic on Thursday? I am on call from 17:00."),
        QStringLiteral("Labs: Hb 9.8, WCC 14.2, CRP 88. Repeat in the morning."),
        QStringLiteral("Guidelines at https://example.org/bed-flow if anyone needs them"),
        QStringLiteral("Seen, thanks"),
        QStringLiteral("Bed 14 needs a bed rail, and bed 15 a new drip stand before noon"),
    };
    QList<MessageRow> all;
    for (int i = 0; i < 12; ++i) all.append(textRow(i, bodies[i % bodies.size()]));
    // What the conversation hands the list for a query.
    const auto searched = [&](const QString& query) {
        QList<MessageRow> out;
        for (MessageRow row : all) {
            if (!row.message.body->contains(query, Qt::CaseInsensitive)) continue;
            row.highlight = query.toLower();
            out.append(row);
        }
        return out;
    };
    struct Case {
        const char* name;
        QStringList queries;
    };
    const std::vector<Case> cases{
        {"narrowed, then the search emptied", {"b", "be", "bed", ""}},
        {"a hit that grows inside the same words", {"bed", "bed 1", "ed 1"}},
        {"hits only in a mention or a link", {"be", "ben", "example"}},
        {"rows hidden, then shown again with other hits", {"bed", "labs", "b"}},
        {"hits made plain again", {"labs", "", "s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageListView typed;
        typed.resize(360, 900);
        typed.show();
        typed.setRows(all);
        pump();
        for (const QString& query : c.queries) {
            typed.setRows(searched(query));
            pump();
        }
        MessageListView fresh;
        fresh.resize(typed.size());
        fresh.show();
        fresh.setRows(searched(c.queries.last()));
        pump();
        ASSERT_EQ(typed.rowCount(), fresh.rowCount());
        const QImage shown = typed.grab().toImage();
        EXPECT_TRUE(shown == fresh.grab().toImage());
    }
}

// A picture the cache already holds comes back before load() returns, while setRows() is
// still building the new list: the half-built list must not be walked (it crashed) and the
// photo must show, not a spinner for ever. Both for a photo that arrives and one at start.
TEST(ChatListPictureTest, APictureTheCacheHoldsShowsWhileTheListIsBeingBuilt) {
    testing_support::TestEnvironment t;
    const QString me = t.signIn();
    auto scope = t.scope();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tall.png"));
    QImage tall(100, 300, QImage::Format_RGB32);
    tall.fill(Qt::darkCyan);
    ASSERT_TRUE(tall.save(file));
    const QString url =
        testing_support::await(StorageRepo::instance().uploadAvatar(file)).downloadUrl;
    testing_support::await(ui::NetworkImageCache::instance().load(QUrl(url)));  // in memory now

    MessageRow photo = textRow(3, QString());
    photo.message.id = QStringLiteral("photo");
    photo.message.type = FsMsgType::Image;
    photo.message.attachmentUrl = url;
    const int placeholder = Bubble(photo, BubbleEnv{}).height();

    for (const bool atStart : {false, true}) {
        SCOPED_TRACE(atStart ? "the photo in the first snapshot" : "a photo after two text rows");
        MessageListView list;
        list.resize(360, 600);
        list.show();
        QList<MessageRow> r = rows(0, 2);
        if (!atStart) list.setRows(r);
        r.append(photo);
        list.setRows(r);
        ASSERT_EQ(list.rowCount(), 3);
        ASSERT_NE(list.bubbleFor(QStringLiteral("photo")), nullptr);
        EXPECT_GT(list.bubbleFor(QStringLiteral("photo"))->height(), placeholder);
        pump();
        list.setRows(r);  // again, with every picture in the cache
        EXPECT_GT(list.bubbleFor(QStringLiteral("photo"))->height(), placeholder);
    }
}

// The body keeps its line breaks: each line of a typed note is a line of the bubble.
TEST(ChatBubbleTest, ALineBreakInTheBodyStartsANewLine) {
    testing_support::TestEnvironment t;
    auto scope = t.scope();
    BubbleEnv e;
    e.width = 600;
    const auto heightOf = [&](const QString& body) { return Bubble(textRow(2, body), e).height(); };
    const int oneLine = heightOf(QStringLiteral("BP 120/80 HR 72"));
    EXPECT_EQ(heightOf(QStringLiteral("BP 120/80 HR 72 SpO2 98")), oneLine);
    const int threeLines = heightOf(QStringLiteral("BP 120/80\nHR 72\nSpO2 98"));
    EXPECT_GT(threeLines, oneLine);
    EXPECT_GT(heightOf(QStringLiteral("BP 120/80\n\n\nHR 72\nSpO2 98")),
              threeLines);  // blank lines too
}
