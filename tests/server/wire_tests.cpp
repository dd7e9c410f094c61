// The server's words on the wire: every value kind crosses unchanged (1 and 1.0 stay apart, a
// timestamp keeps its nanoseconds, transforms stay transforms), and what a hostile client can
// put in a frame — a length past the cap, a truncated map, two items, a value nested past the
// wire's depth, an unknown tag, a query operator out of range — is a ProtocolError, never a
// crash or a value the server would act on.
#include <gtest/gtest.h>

#include <QCborArray>
#include <QtEndian>

#include "backend/errors.h"
#include "backend/wire/frames.h"
#include "backend/wire/values.h"

using namespace backend;
using wire::ProtocolError;

namespace {

// Four bytes, highest first: 1025 becomes 00 00 04 01. Kept apart from the body so that a test can
// announce a length with no body behind it.
QByteArray lengthOf(quint32 n) {
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(n, out.data());
    return out;
}

// The length is right whatever the body holds, so a refusal can only be about the body.
QByteArray rawFrame(const QByteArray& body) {
    return lengthOf(quint32(body.size())) + body;
}

TEST(WireValues, EveryKindCrossesUnchanged) {
    // Several values are picked to show a loss. 9007199254740993 is 2^53 + 1, which a double would
    // round to 9007199254740992. The bytes begin with a zero, so their size is given as 3 rather
    // than found by looking for a terminator. The key "a.b" must stay one name, not become a path.
    const Fields fields{
        {"null", Value()},
        {"yes", true},
        {"int", 1},
        {"double", 1.0},
        {"big", Value(qint64(9007199254740993))},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"text", QStringLiteral("Chitra — 👋")},
        {"bytes", Value::bytes(QByteArray("\0\x01\xff", 3))},
        {"time", Value(Timestamp{1700000000, 123456789})},
        {"list", Array{1, "two", Array{3.5}}},
        {"map", Fields{{"a.b", Fields{{"c", false}}}}},
        {"stamp", Value::serverTimestamp()},
        {"union", Value::arrayUnion({"x", 2})},
        {"remove", Value::arrayRemove({"y"})},
        {"gone", Value::deleteField()},
        {"plus", Value::increment(Value(2.5))},
    };
    const Fields back = wire::decodeFields(wire::encodeFields(fields));
    // The loop looks up only the keys that were sent, so this is what catches an extra field.
    ASSERT_EQ(back.size(), fields.size());
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const Value& got = back.value(it.key());
        // Checked apart from equality, so 1 coming back as 1.0 fails by its kind, and NaN is
        // tested at all before it is skipped.
        EXPECT_EQ(got.kind(), it.value().kind()) << it.key().toStdString();
        if (it.key() == "nan") continue;  // NaN is not equal to itself
        EXPECT_EQ(got, it.value()) << it.key().toStdString();
    }
}

TEST(WireValues, QueriesWritesAndUsersCross) {
    QueryData q;
    q.collectionPath = "chats/c1/messages";
    q.filters = {{"createdAt", FilterOp::Less, Value(Timestamp{5, 6})},
                 {kDocumentId, FilterOp::In, Array{"a", "b"}}};
    q.orders = {{"createdAt", true}};
    q.limit = 100;
    const QueryData back = wire::decodeQuery(wire::encodeQuery(q));
    EXPECT_EQ(back.collectionPath, q.collectionPath);
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(back.filters.size(), 2);
    EXPECT_EQ(back.filters[1].op, FilterOp::In);
    EXPECT_EQ(back.filters[0].value, q.filters[0].value);
    EXPECT_TRUE(back.orders[0].descending);
    EXPECT_EQ(back.limit, 100);
    // No filters, no orders and a negative limit: the -1 must keep its sign.
    EXPECT_EQ(wire::decodeQuery(wire::encodeQuery(QueryData{"users", {}, {}, -1, {}})).limit, -1);

    // The first write's key has a dot in it and must arrive as that same single key; the second
    // carries no data.
    const QList<Write> writes{{Write::Type::Update, "chats/c1", {{"members.u1", true}}, true},
                              {Write::Type::Delete, "chats/c1/typing/u1", {}, true}};
    const QList<Write> w = wire::decodeWrites(wire::encodeWrites(writes));
    ASSERT_EQ(w.size(), 2);
    EXPECT_EQ(w[0].type, Write::Type::Update);
    EXPECT_EQ(w[0].data, writes[0].data);
    EXPECT_EQ(w[1].type, Write::Type::Delete);

    // Seven microseconds after the epoch: a time cut to milliseconds would come back as 0.
    AuthUser user{
        "u1",        false, "+15550000001", "", base::DateTime::fromMicrosecondsSinceEpoch(7),
        std::nullopt};
    EXPECT_EQ(wire::decodeUser(wire::encodeUser(user)), user);
    // Having no user is a value of its own and comes back as nullopt, not as an empty user.
    EXPECT_EQ(wire::decodeUser(wire::encodeUser(std::nullopt)), std::nullopt);
}

TEST(WireValues, FailuresKeepTheirKindCodeAndText) {
    // Takes the error by its concrete type, so the exception_ptr holds that type and not a base of
    // it.
    auto roundTrip = [](auto error) {
        return wire::decodeError(wire::encodeError(std::make_exception_ptr(error)));
    };
    // rethrow_exception never returns: either the catch runs its checks, or another type escapes
    // and fails the test.
    try {
        std::rethrow_exception(
            roundTrip(FunctionError("failed-precondition", "This meeting is over.")));
    } catch (const FunctionError& e) {
        EXPECT_EQ(e.code(), "failed-precondition");
        EXPECT_EQ(e.text(), "This meeting is over.");
    }
    try {
        std::rethrow_exception(roundTrip(AuthError("invalid-verification-code", "Wrong.")));
    } catch (const AuthError& e) {
        EXPECT_EQ(e.code(), "invalid-verification-code");
    }
    EXPECT_THROW(std::rethrow_exception(roundTrip(base::StateError("Not signed in"))),
                 base::StateError);
    // A plain std::runtime_error does not cross as itself: the receiver gets an error it can catch
    // as BackendError.
    EXPECT_THROW(std::rethrow_exception(roundTrip(std::runtime_error("boom"))), BackendError);
}

// What a hostile client can send, each refused as a broken protocol.
TEST(WireValues, MalformedValuesAreRefused) {
    QCborValue deep = 1;
    // Runs kMaxDepth + 2 times, once for each i from 0 to kMaxDepth + 1; with a depth of 4 that
    // would be six arrays around the 1.
    for (int i = 0; i <= wire::kMaxDepth + 1; ++i) deep = QCborArray{deep};
    // Each value is well-formed CBOR, so it is the decoder that must refuse it and not the parser.
    // 2000000000 nanoseconds is more than the 999999999 a second has room for, and a default
    // QCborValue is undefined, which CBOR keeps apart from null.
    const struct {
        const char* what;
        QCborValue value;
    } cases[] = {
        {"nested past the wire's depth", deep},
        {"an unknown tag", QCborValue(QCborTag(4242), 1)},
        {"a timestamp's nanoseconds out of range",
         QCborValue(QCborTag(39001), QCborArray{1, 2000000000})},
        {"an increment of text", QCborValue(QCborTag(39006), "x")},
        {"a map with a number for a field name", QCborMap{{1, 2}}},
        {"undefined", QCborValue()},
    };
    for (const auto& c : cases) {
        // The map around the value is valid, so the value alone can cause the throw.
        EXPECT_THROW((void)wire::decodeFields(QCborMap{{"f", c.value}}), ProtocolError) << c.what;
    }
    // The 99 stands where the filter's operator goes.
    EXPECT_THROW((void)wire::decodeQuery(
                     QCborMap{{"c", "users"}, {"f", QCborArray{QCborArray{"a", 99, 1}}}}),
                 ProtocolError);
    EXPECT_THROW((void)wire::decodeWrites(QCborArray{QCborMap{{"k", 7}, {"p", "a/b"}}}),
                 ProtocolError);
}

TEST(WireFrames, WholeMessagesComeOutOfPiecesAndBadFramesAreRefused) {
    const QByteArray one = wire::frame(QCborMap{{"op", "ping"}, {"id", 1}});
    const QByteArray two = wire::frame(QCborMap{{"op", "get"}, {"id", 2}});
    wire::FrameReader reader(1024);
    const QByteArray both = one + two;
    QList<QCborMap> got;
    // One byte at a time splits both the length and the body at every place; next() must give
    // nothing until a frame's last byte is in.
    for (qsizetype i = 0; i < both.size(); ++i) {
        reader.append(both.mid(i, 1));
        while (auto m = reader.next()) got.append(*m);
    }
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1].value(QLatin1String("op")).toString(), "get");
    // Nothing is left over once the second message is out.
    EXPECT_FALSE(reader.midFrame());

    // 1025 is one past the reader's cap of 1024, and its body is all there, so only the length can
    // be at fault. The gigabyte length comes with no body: it must be refused from its four bytes,
    // not waited for. In the short map, a2 promises two pairs but the bytes end after the first
    // key; its literal is split because "\x61a" would read as one longer hex escape.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"a length past the cap", lengthOf(1025) + QByteArray(1025, 'a')},
        {"a length of gigabytes", lengthOf(0x7fffffff)},
        {"not a map", rawFrame(QCborValue(5).toCbor())},
        {"two items in one frame",
         rawFrame(QCborMap{}.toCborValue().toCbor() + QCborValue(1).toCbor())},
        {"a map cut short", rawFrame(QByteArray("\xa2\x61"
                                                "a",
                                                3))},
        {"garbage", rawFrame(QByteArray("\xff\xfe\xfd", 3))},
    };
    for (const auto& c : cases) {
        // A new reader for each case, so bytes left from one refused frame cannot cause the next
        // refusal.
        wire::FrameReader r(1024);
        r.append(c.bytes);
        EXPECT_THROW((void)r.next(), ProtocolError) << c.what;
    }
}

}  // namespace
