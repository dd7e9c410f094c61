// The server's words on the wire: every value kind crosses unchanged (1 and 1.0 stay apart, a
// timestamp keeps its nanoseconds, transforms stay transforms) in the same bytes a CBOR tree of
// it has, and what a hostile client can put in a frame — a length past the cap, a truncated
// map, two items, a value nested past the wire's depth, an unknown tag, a query operator out of
// range, a count past its bytes, text that is not UTF-8 — is a ProtocolError, never a crash or
// a value the server would act on.
#include <gtest/gtest.h>

#include <QCborArray>
#include <QCborStreamWriter>
#include <QtEndian>

#include "backend/errors.h"
#include "backend/wire/frames.h"
#include "backend/wire/message_writer.h"
#include "backend/wire/values.h"

using namespace backend;
using wire::CborReader;
using wire::CborWriter;
using wire::ProtocolError;

namespace {

QByteArray lengthOf(quint32 n) {
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(n, out.data());
    return out;
}

QByteArray rawFrame(const QByteArray& body) {
    return lengthOf(quint32(body.size())) + body;
}

QByteArray bytesOf(const Value& v) {
    CborWriter out;
    wire::writeValue(out, v);
    return out.take();
}

Value valueOf(const QByteArray& bytes) {
    CborReader in(bytes);
    Value v = wire::readValue(in);
    EXPECT_TRUE(in.atEnd());
    return v;
}

Fields fieldsOf(const QByteArray& bytes) {
    CborReader in(bytes);
    return wire::readFields(in);
}

QueryData queryOf(const QByteArray& bytes) {
    CborReader in(bytes);
    return wire::readQuery(in);
}

QList<Write> writesOf(const QByteArray& bytes) {
    CborReader in(bytes);
    return wire::readWrites(in);
}

// A message of one field "x" whose value is the given item's bytes.
QByteArray frameWithX(const QByteArray& item) {
    return rawFrame(QByteArray("\xa1\x61x", 3) + item);
}

TEST(WireValues, EveryKindIsWrittenAsItsTreeAndReadBackUnchanged) {
    const struct {
        const char* what;
        Value value;
        QCborValue tree;
    } cases[] = {
        {"null", Value(), QCborValue(nullptr)},
        {"true", true, QCborValue(true)},
        {"an integer", 1, QCborValue(1)},
        {"a double that is whole", 1.0, QCborValue(1.0)},
        {"a negative integer", -24, QCborValue(-24)},
        {"past 2^53", Value(qint64(9007199254740993)), QCborValue(qint64(9007199254740993))},
        {"the lowest integer", Value(std::numeric_limits<qint64>::min()),
         QCborValue(std::numeric_limits<qint64>::min())},
        {"ASCII text", "chats/c1", QCborValue("chats/c1")},
        {"text beyond ASCII", QStringLiteral("Chitra — 👋"),
         QCborValue(QStringLiteral("Chitra — 👋"))},
        {"text of 300 characters", QString(300, u'a'), QCborValue(QString(300, u'a'))},
        {"bytes", Value::bytes(QByteArray("\0\x01\xff", 3)),
         QCborValue(QByteArray("\0\x01\xff", 3))},
        {"a timestamp", Value(Timestamp{1700000000, 123456789}),
         QCborValue(QCborTag(39001), QCborArray{1700000000, 123456789})},
        {"a list", Array{1, "two", Array{3.5}}, QCborArray{1, "two", QCborArray{3.5}}},
        {"a map", Fields{{"a.b", Fields{{"c", false}}}, {"z", 2}},
         QCborMap{{"a.b", QCborMap{{"c", false}}}, {"z", 2}}},
        {"a server timestamp", Value::serverTimestamp(),
         QCborValue(QCborTag(39002), QCborValue(nullptr))},
        {"an array union", Value::arrayUnion({"x", 2}),
         QCborValue(QCborTag(39003), QCborArray{"x", 2})},
        {"an array remove", Value::arrayRemove({"y"}),
         QCborValue(QCborTag(39004), QCborArray{"y"})},
        {"a field delete", Value::deleteField(), QCborValue(QCborTag(39005), QCborValue(nullptr))},
        {"an increment", Value::increment(Value(2.5)), QCborValue(QCborTag(39006), 2.5)},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = bytesOf(c.value);
        EXPECT_EQ(bytes.toHex(), c.tree.toCbor().toHex()) << c.what;
        const Value back = valueOf(bytes);
        EXPECT_EQ(back.kind(), c.value.kind()) << c.what;
        EXPECT_EQ(back, c.value) << c.what;
    }
    // NaN is not equal to itself.
    EXPECT_TRUE(std::isnan(valueOf(bytesOf(std::numeric_limits<double>::quiet_NaN())).toDouble()));
    // Other encoders may send shorter floats; they read as doubles.
    EXPECT_EQ(valueOf(QByteArray("\xf9\x3e\x00", 3)), Value(1.5));
    EXPECT_EQ(valueOf(QByteArray("\xfa\x3f\xc0\x00\x00", 5)), Value(1.5));
}

TEST(WireValues, OpenLengthsReadAsTheirClosedForms) {
    // {_ "list": [_ 1, "two"], "text": {_ }, (_ "he", "llo"): (_ h'01', h'0203')}
    const QByteArray bytes = QByteArray::fromHex(
        "bf"
        "646c697374 9f 01 6374776f ff"
        "6474657874 bfff"
        "7f 626865 636c6c6f ff 5f 4101 420203 ff"
        "ff");
    QCborParserError error;
    (void)QCborValue::fromCbor(bytes, &error);
    ASSERT_EQ(error.error, QCborError::NoError);
    const Fields back = fieldsOf(bytes);
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back.value("list"), Value(Array{1, "two"}));
    EXPECT_EQ(back.value("text"), Value(Fields{}));
    EXPECT_EQ(back.value("hello"), Value::bytes(QByteArray("\x01\x02\x03", 3)));
    // A message's field names may come in pieces too.
    const wire::Message m(QByteArray::fromHex("a1 7f 616f 6170 ff 63676574"));
    EXPECT_EQ(m.name(QLatin1String("op")), "get");
}

// Field names are made once and shared across the documents of a list: names that share a
// place in that store, long ones, ones beyond ASCII and empty ones each read as themselves, and
// bytes that are not UTF-8 are refused even when a valid name of their length came before.
TEST(WireValues, FieldNamesReadOnceStayTheirOwn) {
    QStringList pool;
    for (int i = 0; i < 700; ++i) pool << QStringLiteral("f%1").arg(i);
    pool << QStringLiteral("größe") << QStringLiteral("名前") << QString() << QString(40, u'n')
         << QString(40, u'n') + u'x' << QString(39, u'n') + u'é';
    Array docs;
    CborWriter out;
    out.array(pool.size());
    for (qsizetype i = 0; i < pool.size(); ++i) {
        // Each document names its own field and its neighbours', in order.
        Fields doc;
        for (qsizetype j : {i, (i + 1) % pool.size(), (i + 255) % pool.size()})
            doc.insert(pool[j], int(j));
        writeFields(out, doc);
        docs.append(Value(doc));
    }
    // Read twice, the second time from what the first left behind.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(valueOf(out.bytes()), Value(docs)) << pass;
    }

    const QByteArray valid(
        "\xa1\x64"
        "ab\xc3\xa9"
        "\x01",
        7);  // {"abé": 1}
    const QByteArray invalid(
        "\xa1\x64"
        "ab\xc3\x28"
        "\x01",
        7);  // not UTF-8, same length
    const QByteArray twice(
        "\xa2\x61"
        "a\x01\x61"
        "a\x02",
        7);  // {"a": 1, "a": 2}
    EXPECT_EQ(fieldsOf(valid), (Fields{{QStringLiteral("abé"), 1}}));
    EXPECT_THROW((void)fieldsOf(invalid), ProtocolError);
    EXPECT_EQ(fieldsOf(valid), (Fields{{QStringLiteral("abé"), 1}}));
    // A document's field named twice is one field, of the last value.
    EXPECT_EQ(fieldsOf(twice), (Fields{{"a", 2}}));
}

TEST(WireValues, QueriesWritesDocumentsAndUsersCross) {
    QueryData q;
    q.collectionPath = "chats/c1/messages";
    q.filters = {{"createdAt", FilterOp::Less, Value(Timestamp{5, 6})},
                 {kDocumentId, FilterOp::In, Array{"a", "b"}}};
    q.orders = {{"createdAt", true}};
    q.limit = 100;
    q.invalidReason = "why not";
    CborWriter qout;
    wire::writeQuery(qout, q);
    const QueryData back = queryOf(qout.bytes());
    EXPECT_EQ(back.collectionPath, q.collectionPath);
    ASSERT_EQ(back.filters.size(), 2);
    EXPECT_EQ(back.filters[1].op, FilterOp::In);
    EXPECT_EQ(back.filters[0].value, q.filters[0].value);
    EXPECT_TRUE(back.orders[0].descending);
    EXPECT_EQ(back.limit, 100);
    EXPECT_EQ(back.invalidReason, "why not");
    CborWriter plain;
    wire::writeQuery(plain, QueryData{"users", {}, {}, -1, {}});
    EXPECT_EQ(queryOf(plain.bytes()).limit, -1);

    const QList<Write> writes{{Write::Type::Update, "chats/c1", {{"members.u1", true}}, true},
                              {Write::Type::Delete, "chats/c1/typing/u1", {}, true},
                              {Write::Type::Set, "bad//path", {}, false}};
    CborWriter wout;
    wire::writeWrites(wout, writes);
    const QList<Write> w = writesOf(wout.bytes());
    ASSERT_EQ(w.size(), 3);
    EXPECT_EQ(w[0].type, Write::Type::Update);
    EXPECT_EQ(w[0].data, writes[0].data);
    EXPECT_TRUE(w[0].pathValid);
    EXPECT_EQ(w[1].type, Write::Type::Delete);
    EXPECT_FALSE(w[2].pathValid);

    const Fields data{{"n", 1}};
    const QString id = "m1";
    const struct {
        const Fields* data;
        const QString* id;
    } docs[] = {{&data, &id}, {nullptr, nullptr}, {&data, nullptr}};
    for (const auto& d : docs) {
        CborWriter out;
        wire::writeDocument(out, 42, d.data, d.id);
        const QByteArray bytes = out.take();
        CborReader in(bytes);
        const wire::WireDocument doc = wire::readDocument(in);
        EXPECT_EQ(doc.version, 42);
        EXPECT_EQ(doc.data.has_value(), d.data != nullptr);
        if (d.data) {
            EXPECT_EQ(*doc.data, data);
        }
        EXPECT_EQ(doc.id, d.id ? *d.id : QString());
    }

    AuthUser user{
        "u1",        false, "+15550000001", "", base::DateTime::fromMicrosecondsSinceEpoch(7),
        std::nullopt};
    EXPECT_EQ(wire::decodeUser(wire::encodeUser(user)), user);
    EXPECT_EQ(wire::decodeUser(wire::encodeUser(std::nullopt)), std::nullopt);
}

TEST(WireValues, FailuresKeepTheirKindCodeAndText) {
    auto roundTrip = [](auto error) {
        return wire::decodeError(wire::encodeError(std::make_exception_ptr(error)));
    };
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
    EXPECT_THROW(std::rethrow_exception(roundTrip(std::runtime_error("boom"))), BackendError);
}

// What a hostile client can send as a value, each refused as a broken protocol. The broken
// forms that a frame shows by its shape alone are refused when it arrives, before any of it is
// read; the rest when the value is read.
TEST(WireValues, MalformedValuesAreRefused) {
    QByteArray deep;
    for (int i = 0; i <= wire::kMaxDepth + 1; ++i) deep += '\x81';
    deep += '\x01';
    const QByteArray deeperThanAnyFrame = QByteArray(CborReader::kMaxNesting + 2, '\x81') + '\x01';
    const QByteArray tagChain = QByteArray(2 * (CborReader::kMaxNesting + 2), '\xc6') + '\x01';
    const struct {
        const char* what;
        QByteArray item;
        bool byShape;  // refused when the frame arrives
    } cases[] = {
        {"nested past the wire's depth", deep, false},
        {"nested past any frame's depth", deeperThanAnyFrame, true},
        {"tags chained past any frame's depth", tagChain, true},
        {"an unknown tag", QCborValue(QCborTag(4242), 1).toCbor(), false},
        {"a timestamp's nanoseconds out of range",
         QCborValue(QCborTag(39001), QCborArray{1, 2000000000}).toCbor(), false},
        {"a timestamp of three parts", QCborValue(QCborTag(39001), QCborArray{1, 2, 3}).toCbor(),
         false},
        {"an increment of text", QCborValue(QCborTag(39006), "x").toCbor(), false},
        {"a map with a number for a field name", QCborMap{{1, 2}}.toCborValue().toCbor(), false},
        {"undefined", QByteArray("\xf7", 1), false},
        {"a simple value of no meaning", QByteArray("\xf0", 1), false},
        {"a simple value in a long form", QByteArray("\xf8\x10", 2), true},
        {"an overlong UTF-8 form", QByteArray("\x62\xc0\x80", 3), false},
        {"an encoded surrogate", QByteArray("\x63\xed\xa0\x80", 4), false},
        {"a byte that is never UTF-8", QByteArray("\x61\xff", 2), false},
        {"UTF-8 cut short", QByteArray("\x62\xe2\x82", 3), false},
        {"text longer than the message",
         QByteArray("\x78\x10"
                    "ab",
                    4),
         true},
        {"bytes longer than the message",
         QByteArray("\x5a\x7f\xff\xff\xff"
                    "ab",
                    7),
         true},
        {"an array claiming more items than bytes", QByteArray("\x9a\x7f\xff\xff\xff\x01", 6),
         true},
        {"a map claiming 2^32 pairs",
         QByteArray("\xbb\x00\x00\x00\x01\x00\x00\x00\x00\x01\x02", 11), true},
        {"a reserved head", QByteArray("\x1c", 1), true},
        {"an open length on a number", QByteArray("\x1f", 1), true},
        {"an open length on a tag", QByteArray("\xdf\x01", 2), true},
        {"a break outside a container", QByteArray("\xff", 1), true},
        {"a head cut short", QByteArray("\x19\x01", 2), true},
        {"an open array without its break", QByteArray("\x9f\x01\x02", 3), true},
        {"a piece of text inside open bytes", QByteArray("\x5f\x61\x61\xff", 4), true},
        {"open text inside open text", QByteArray("\x7f\x7f\xff\xff", 4), true},
        {"a whole number past 64 bits", QByteArray("\x1b\xff\xff\xff\xff\xff\xff\xff\xff", 9),
         false},
        {"a negative number past 64 bits", QByteArray("\x3b\x80\x00\x00\x00\x00\x00\x00\x00", 9),
         false},
    };
    for (const auto& c : cases) {
        EXPECT_THROW((void)valueOf(c.item), ProtocolError) << c.what;
        wire::FrameReader reader(1024 * 1024);
        reader.append(frameWithX(c.item));
        if (c.byShape) {
            EXPECT_THROW((void)reader.next(), ProtocolError) << c.what;
        } else {
            const std::optional<wire::Message> m = reader.next();
            ASSERT_TRUE(m) << c.what;
            CborReader in = m->read(QLatin1String("x"));
            EXPECT_THROW((void)wire::readValue(in), ProtocolError) << c.what;
        }
    }
}

TEST(WireValues, MalformedQueriesAndWritesAreRefused) {
    auto cbor = [](const QCborValue& v) { return v.toCbor(); };
    const struct {
        const char* what;
        QByteArray query;
    } queries[] = {
        {"a filter operator out of range",
         cbor(QCborMap{{"c", "users"}, {"f", QCborArray{QCborArray{"a", 99, 1}}}})},
        {"a filter of four parts",
         cbor(QCborMap{{"c", "users"}, {"f", QCborArray{QCborArray{"a", 0, 1, 2}}}})},
        {"a filter of two parts",
         cbor(QCborMap{{"c", "users"}, {"f", QCborArray{QCborArray{"a", 0}}}})},
        {"filters that are not a list", cbor(QCborMap{{"c", "users"}, {"f", 5}})},
        {"an order without its direction",
         cbor(QCborMap{{"c", "users"}, {"o", QCborArray{QCborArray{"a"}}}})},
        {"a negative limit", cbor(QCborMap{{"c", "users"}, {"l", -1}})},
        {"a limit past 32 bits", cbor(QCborMap{{"c", "users"}, {"l", qint64(1) << 40}})},
        {"no collection", cbor(QCborMap{{"l", 1}})},
        {"a collection that is not text", cbor(QCborMap{{"c", 1}})},
        // {"c": "users", "f": [["a", 0, 1]], "f": []}
        {"the filters twice",
         QByteArray::fromHex("a3 6163 657573657273 6166 81 836161 00 01 6166 80")},
        {"not a map", cbor(QCborArray{"users"})},
    };
    for (const auto& c : queries) EXPECT_THROW((void)queryOf(c.query), ProtocolError) << c.what;

    const struct {
        const char* what;
        QByteArray writes;
    } writes[] = {
        {"a kind out of range", cbor(QCborArray{QCborMap{{"k", 7}, {"p", "a/b"}}})},
        {"no kind", cbor(QCborArray{QCborMap{{"p", "a/b"}, {"d", QCborMap{}}}})},
        {"no path", cbor(QCborArray{QCborMap{{"k", 0}, {"d", QCborMap{}}}})},
        {"a set without data", cbor(QCborArray{QCborMap{{"k", 0}, {"p", "a/b"}}})},
        {"data that is not a map", cbor(QCborArray{QCborMap{{"k", 0}, {"p", "a/b"}, {"d", 1}}})},
        // [{"k": 3, "p": "a/b", "p": "c/d"}]
        {"the path twice", QByteArray::fromHex("81 a3 616b 03 6170 63612f62 6170 63632f64")},
        {"a write that is not a map", cbor(QCborArray{1})},
        {"not a list", cbor(QCborMap{})},
    };
    for (const auto& c : writes) EXPECT_THROW((void)writesOf(c.writes), ProtocolError) << c.what;

    // A delete's data is not read at all, and names the protocol does not know are passed over.
    const QList<Write> ok = writesOf(cbor(QCborArray{
        QCborMap{{"d", QCborValue(QCborTag(4242), 1)}, {"k", 3}, {"p", "a/b"}, {"later", 1}}}));
    ASSERT_EQ(ok.size(), 1);
    EXPECT_EQ(ok[0].type, Write::Type::Delete);
}

TEST(WireMessages, FieldsAreFoundAndReadByType) {
    wire::MessageWriter writer;
    writer.add(QLatin1String("op")).text(QLatin1String("get"));
    writer.add(QLatin1String("id")).integer(-7);
    writer.add(QLatin1String("path"), QCborValue(nullptr));
    writer.add(QLatin1String("text")).text(QStringLiteral("ü"));
    const QByteArray frame = std::move(writer).frame();
    // The same bytes as the tree of the same fields, in order.
    EXPECT_EQ(frame.toHex(), wire::frame(QCborMap{{"op", "get"},
                                                  {"id", -7},
                                                  {"path", QCborValue(nullptr)},
                                                  {"text", QStringLiteral("ü")}})
                                 .toHex());

    const wire::Message m(frame.mid(4));
    EXPECT_EQ(m.name(QLatin1String("op")), "get");
    EXPECT_EQ(m.integer(QLatin1String("id")), -7);
    EXPECT_EQ(m.optionalString(QLatin1String("path")), QString());
    EXPECT_EQ(m.optionalString(QLatin1String("absent")), QString());
    EXPECT_EQ(m.string(QLatin1String("text")), QStringLiteral("ü"));
    EXPECT_TRUE(m.contains(QLatin1String("path")));
    EXPECT_FALSE(m.contains(QLatin1String("pat")));
    EXPECT_TRUE(m.value(QLatin1String("absent")).isUndefined());
    EXPECT_EQ(m.name(QLatin1String("id")), QString());
    EXPECT_THROW((void)m.string(QLatin1String("id")), ProtocolError);
    EXPECT_THROW((void)m.string(QLatin1String("absent")), ProtocolError);
    EXPECT_THROW((void)m.integer(QLatin1String("op")), ProtocolError);
    EXPECT_THROW((void)m.read(QLatin1String("absent")), ProtocolError);

    // A map of many fields has a longer head.
    wire::MessageWriter many;
    QCborMap tree;
    for (int i = 0; i < 30; ++i) {
        const QString k = QStringLiteral("k%1").arg(i);
        many.add(QLatin1String(k.toLatin1())).integer(i);
        tree.insert(k, i);
    }
    EXPECT_EQ(std::move(many).frame().toHex(), wire::frame(tree).toHex());

    // The first of a field named twice counts, as in a tree; keys that are not text name
    // nothing.
    // {1: "number", "a": 1, "a": 2}
    const wire::Message twice(QByteArray::fromHex("a3 01 666e756d626572 6161 01 6161 02"));
    EXPECT_EQ(twice.integer(QLatin1String("a")), 1);
}

TEST(WireFrames, WholeMessagesComeOutOfPiecesAndBadFramesAreRefused) {
    const QByteArray one = wire::frame(QCborMap{{"op", "ping"}, {"id", 1}});
    const QByteArray two = wire::frame(QCborMap{{"op", "get"}, {"id", 2}});
    wire::FrameReader reader(1024);
    const QByteArray both = one + two;
    QList<wire::Message> got;
    for (qsizetype i = 0; i < both.size(); ++i) {
        reader.append(both.mid(i, 1));
        while (auto m = reader.next()) got.append(*m);
    }
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1].name(QLatin1String("op")), "get");
    EXPECT_FALSE(reader.midFrame());

    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"a length past the cap", lengthOf(1025) + QByteArray(1025, 'a')},
        {"a length of gigabytes", lengthOf(0x7fffffff)},
        {"an empty frame", lengthOf(0)},
        {"not a map", rawFrame(QCborValue(5).toCbor())},
        {"two items in one frame",
         rawFrame(QCborMap{}.toCborValue().toCbor() + QCborValue(1).toCbor())},
        {"a map cut short", rawFrame(QByteArray("\xa2\x61"
                                                "a",
                                                3))},
        {"a map's value cut short", rawFrame(QByteArray("\xa1\x61"
                                                        "a\x82\x01",
                                                        5))},
        {"garbage", rawFrame(QByteArray("\xff\xfe\xfd", 3))},
    };
    for (const auto& c : cases) {
        wire::FrameReader r(1024);
        r.append(c.bytes);
        EXPECT_THROW((void)r.next(), ProtocolError) << c.what;
    }
}

// Messages share the bytes they came in; what the reader does with its buffer afterwards
// (growing it, dropping what was handed out, starting a new one) leaves them as they were.
TEST(WireFrames, MessagesHandedOutKeepTheirBytesWhileTheReaderGoesOn) {
    QByteArray stream;
    for (int i = 0; i < 40; ++i)
        stream += wire::frame(QCborMap{{"id", i}, {"pad", QString(i * 7, u'x')}});
    for (const qsizetype piece : {qsizetype(1), qsizetype(5), qsizetype(64), stream.size()}) {
        wire::FrameReader reader(1024 * 1024);
        QList<wire::Message> got;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            reader.append(stream.mid(at, piece));
            while (auto m = reader.next()) got.append(*m);
        }
        ASSERT_EQ(got.size(), 40) << piece;
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(got[i].integer(QLatin1String("id")), i) << piece;
            EXPECT_EQ(got[i].string(QLatin1String("pad")), QString(i * 7, u'x')) << piece;
        }
        EXPECT_FALSE(reader.midFrame());
    }
}

}  // namespace
