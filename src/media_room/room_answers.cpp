/*
 * Turns the video room's JSON answers and refusals into the program's own types. Plugin data is
 * unwrapped first, then publishers and subscribed streams are read from its arrays, with feed ids
 * brought to one text form by feedIdText. Entries that lack what the program needs are dropped one
 * by one, so a single odd entry does not spoil the list. assignedDisplay and identityOfFeed are a
 * pair, one writing the JSON that the other reads back. Nothing here keeps state between calls.
 */
#include "media_room/room_answers.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "media_room/room_requests.h"
#include "media_room/room_types.h"

namespace media_room {
namespace {

const QString kDataKind = QStringLiteral("data");

// "camera_low" is tested apart because it has no TrackSource of its own, so sourceFromName does
// not know it.
bool knownDescription(const QString& d) {
    return d == QLatin1String("camera_low") || sourceFromName(d).has_value();
}

}  // namespace

// Gives one text form for both kinds of id, with empty text meaning no usable id. The number 1234
// becomes "1234", while 0, 12.5 and a missing value become empty.
QString feedIdText(const QJsonValue& id) {
    if (id.isString()) return id.toString();
    if (!id.isDouble()) return {};
    // JSON numbers arrive as doubles, which hold every whole number exactly only up to 2^53, the
    // excluded upper bound. The range is tested before the cast because converting a double that
    // does not fit into qint64 is undefined.
    const double n = id.toDouble();
    // Whole numbers in the range the server uses; anything else names no feed.
    if (!(n >= 1 && n < 9.007199254740992e15) || double(qint64(n)) != n) return {};
    return QString::number(qint64(n));
}

// The one-letter keys must stay the same as those identityOfFeed reads. The room is not written,
// so it does not come back from there either.
QString assignedDisplay(const RoomIdentity& who) {
    const QJsonObject o{{QStringLiteral("u"), who.uid},
                        {QStringLiteral("n"), who.name},
                        {QStringLiteral("o"), who.role},
                        {QStringLiteral("f"), who.feed}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON object parses to an empty one, which leaves the uid empty and gives
// nullopt. The display must also agree with the id: one with "f" as "abc" is accepted under
// "abc-x1" but not under "abd-x1".
std::optional<RoomIdentity> identityOfFeed(const QString& feedId, const QString& display) {
    const QJsonObject shown = QJsonDocument::fromJson(display.toUtf8()).object();
    RoomIdentity who;
    who.uid = shown.value(QLatin1String("u")).toString();
    who.name = shown.value(QLatin1String("n")).toString();
    who.role = shown.value(QLatin1String("o")).toString();
    who.feed = shown.value(QLatin1String("f")).toString();
    if (who.uid.isEmpty() || !belongsToAdmission(feedId, who.feed)) return std::nullopt;
    return who;
}

// A missing or differently typed level gives an empty object, so callers can look up fields
// without checking each step.
QJsonObject pluginDataOf(const QJsonObject& message) {
    return message.value(QLatin1String("plugindata"))
        .toObject()
        .value(QLatin1String("data"))
        .toObject();
}

bool isPluginError(const std::exception& e, int code) {
    // The pointer form of dynamic_cast gives null for other exceptions, so these answer false and
    // callers can rethrow them.
    const auto* failure = dynamic_cast<const JanusPluginError*>(&e);
    return failure && failure->code() == code;
}

QString missingFeedOf(const std::exception& e) {
    if (!isPluginError(e, plugin_error::kNoSuchFeed)) return {};
    // "No such feed (<id>)".
    const QString text = base::errorText(e);
    // From the first "(" to the last ")", so parentheses within the id would stay. In "No such
    // feed (abc-12)" they stand at 13 and 20, and the 6 characters between are taken.
    const qsizetype open = text.indexOf(u'(');
    const qsizetype close = text.lastIndexOf(u')');
    return open >= 0 && close > open ? text.mid(open + 1, close - open - 1) : QString();
}

// Both fields are needed: "leaving" with "ok" but without the reason "kicked" does not count as
// being put out.
bool isPutOutNotice(const QJsonObject& data) {
    return data.value(QLatin1String("leaving")).toString() == QLatin1String("ok") &&
           data.value(QLatin1String("reason")).toString() == QLatin1String("kicked");
}

// A publisher whose streams are all left out still appears, with an empty list.
QList<Publisher> readPublishers(const QJsonArray& publishers) {
    QList<Publisher> out;
    for (const QJsonValue& v : publishers) {
        const QJsonObject p = v.toObject();
        Publisher publisher;
        publisher.id = feedIdText(p.value(QLatin1String("id")));
        if (publisher.id.isEmpty()) continue;
        publisher.display = p.value(QLatin1String("display")).toString();
        // Keeps an absent list apart from an empty one, since `streams` is empty in both cases.
        publisher.listsStreams = p.contains(QLatin1String("streams"));
        for (const QJsonValue& sv : p.value(QLatin1String("streams")).toArray()) {
            const QJsonObject s = sv.toObject();
            if (s.value(QLatin1String("disabled")).toBool()) continue;
            PublishedStream stream{s.value(QLatin1String("mid")).toString(),
                                   s.value(QLatin1String("type")).toString(),
                                   s.value(QLatin1String("description")).toString(),
                                   s.value(QLatin1String("moderated")).toBool()};
            if (stream.mid.isEmpty()) continue;
            // A data channel is named by its kind, whatever description came with it, so it skips
            // the check that audio and video must pass.
            if (stream.kind == kDataKind) {
                stream.description = kDataKind;
            } else if ((stream.kind != QLatin1String("audio") &&
                        stream.kind != QLatin1String("video")) ||
                       !knownDescription(stream.description)) {
                continue;
            }
            publisher.streams.append(stream);
        }
        out.append(publisher);
    }
    return out;
}

QList<SubscribedStream> readSubscription(const QJsonArray& streams) {
    QList<SubscribedStream> out;
    for (const QJsonValue& v : streams) {
        const QJsonObject s = v.toObject();
        SubscribedStream stream{s.value(QLatin1String("mid")).toString(),
                                s.value(QLatin1String("type")).toString(),
                                feedIdText(s.value(QLatin1String("feed_id"))),
                                s.value(QLatin1String("feed_mid")).toString()};
        // "active" counts as true when absent, so only an explicit false drops the m-line. An
        // m-line without a feed id is dropped too, because feedIdText gives empty text for a
        // missing value.
        if (stream.kind == kDataKind || !s.value(QLatin1String("active")).toBool(true) ||
            stream.feedId.isEmpty() || stream.mid.isEmpty())
            continue;
        out.append(stream);
    }
    return out;
}

}  // namespace media_room
