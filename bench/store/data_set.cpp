/*
 * Builds chats and messages from fixed formulas, so each run gets the same data, and turns single
 * records into backend fields. Both generators draw text from body() and count time up from
 * kStartUs; the field builders leave ids out, so the caller must put them in the document path.
 */
#include "bench/store/data_set.h"

namespace bench {
namespace {
constexpr qint64 kStartUs = 1765000000LL * 1000000;
}  // namespace

// Filler is added 27 characters at a time, then cut: "Message 10: " is 12, seven rounds give 201,
// and left() trims to 200.
QString body(int i) {
    QString s = QStringLiteral("Message %1: ").arg(i);
    while (s.size() < 200) s += QStringLiteral("lorem ipsum dolor sit amet ");
    return s.left(200);
}

DataSet makeDataSet() {
    DataSet d;
    for (int u = 0; u < 200; ++u)
        d.users << QStringLiteral("user%1").arg(u, 3, 10, QLatin1Char('0'));
    qint64 t = kStartUs;
    for (int c = 0; c < 80; ++c) {
        Chat chat;
        chat.id = QStringLiteral("chat%1").arg(c, 2, 10, QLatin1Char('0'));
        // user000 is in every chat; the other member differs, up to user080.
        chat.memberIds = {d.users[0], d.users[1 + c]};
        const int count = c == 0 ? 10000 : 100;
        for (int m = 0; m < count; ++m) {
            // Ids restart at m00000 in each chat, so they are unique only together with chatId.
            // Times keep rising across chats, one microsecond per message.
            d.messages.append(Message{chat.id,
                                      QStringLiteral("m%1").arg(m, 5, 10, QLatin1Char('0')),
                                      chat.memberIds[m % 2], body(m), ++t});
        }
        // t now equals the newest message's time, so later chats have later values.
        chat.lastMessageAtUs = t;
        d.chats.append(chat);
    }
    return d;
}

DataSet makeMessages(const QString& chatId, int count) {
    DataSet d;
    qint64 t = kStartUs;
    for (int m = 0; m < count; ++m) {
        d.messages.append(Message{chatId, QStringLiteral("m%1").arg(m, 6, 10, QLatin1Char('0')),
                                  QStringLiteral("u"), body(m), ++t});
    }
    return d;
}

backend::Fields chatFields(const Chat& c) {
    return {
        {QStringLiteral("type"), QStringLiteral("direct")},
        {QStringLiteral("memberIds"), c.memberIds},
        {QStringLiteral("lastMessageAt"),
         backend::Timestamp::fromDateTime(
             base::DateTime::fromMicrosecondsSinceEpoch(c.lastMessageAtUs))},
    };
}

backend::Fields messageFields(const Message& m) {
    return {
        {QStringLiteral("senderId"), m.senderId},
        {QStringLiteral("body"), m.body},
        {QStringLiteral("type"), QStringLiteral("text")},
        {QStringLiteral("isDeleted"), false},
        {QStringLiteral("starredBy"), backend::Array{}},
        {QStringLiteral("createdAt"),
         backend::Timestamp::fromDateTime(
             base::DateTime::fromMicrosecondsSinceEpoch(m.createdAtUs))},
    };
}

}  // namespace bench
