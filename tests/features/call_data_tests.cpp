/*
 * Pins down the messages that call members exchange and the whiteboard drawing they carry.
 * Encoding is compared byte for byte and decoded again, while malformed, mistyped or oversized
 * payloads must yield nothing. Strokes are read from JSON with their points paired and clamped,
 * and the pen turns pixel positions on a board of fixed shape into such strokes. The limits meet
 * in the last test, where a long drag is cut into pieces that must each pass the decoder.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "features/room/call_data_message.h"
#include "features/room/whiteboard_pen.h"
#include "features/room/whiteboard_stroke.h"

namespace {

WhiteboardStroke stroke(QList<QPointF> points) {
    WhiteboardStroke s;
    s.color = 0xFFD32F2F;
    s.width = 3;
    s.points = std::move(points);
    return s;
}

TEST(CallDataMessage, EachKindIsWrittenWithItsKeysInOrder) {
    struct Case {
        CallDataMessage message;
        QByteArray wire;
    };
    // The stroke's colour 0xFFD32F2F goes out as the decimal 4292030255. Points are flattened to
    // x, y, x, y and rounded to four decimals, so 0.333333333 becomes 0.3333.
    const Case cases[] = {
        {CallDataMessage::chat(QStringLiteral("Hi \"all\"\n"), QStringLiteral("Asha")),
         R"({"t":"c","x":"Hi \"all\"\n","n":"Asha"})"},
        {CallDataMessage::reaction(QStringLiteral("👏"), QStringLiteral("You")),
         QByteArray(R"({"t":"r","x":")") + QStringLiteral("👏").toUtf8() + R"(","n":"You"})"},
        {CallDataMessage::whiteboardOpen(true, QStringLiteral("Ben")),
         R"({"t":"wbo","open":true,"n":"Ben"})"},
        {CallDataMessage::strokeDone(stroke({{0.1, 0.25}, {1, 0.333333333}})),
         R"({"t":"wb","s":{"c":4292030255,"w":3,"p":[0.1,0.25,1,0.3333]}})"},
        {CallDataMessage::whiteboardClear(), R"({"t":"wbc"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire.toStdString());
        EXPECT_EQ(c.message.encode(), c.wire);
        const std::optional<CallDataMessage> back = CallDataMessage::decode(c.wire);
        // ASSERT stops here on a refused payload, because the lines below read through the
        // optional.
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->kind, c.message.kind);
        EXPECT_EQ(back->text, c.message.text);
        EXPECT_EQ(back->name, c.message.name);
        EXPECT_EQ(back->open, c.message.open);
    }
    // Control characters and a lone quote survive the trip.
    const QString odd = QStringLiteral("a\u0001b\\c\"");
    EXPECT_EQ(CallDataMessage::decode(CallDataMessage::chat(odd, {}).encode())->text, odd);
}

TEST(CallDataMessage, ReceiversDropWhatTheyCannotTrust) {
    // One character over the chat limit, in an otherwise valid line, so the length alone causes
    // the refusal.
    const QByteArray longLine =
        R"({"t":"c","x":")" + QByteArray(CallDataMessage::kMaxChatChars + 1, 'a') + R"("})";
    // The padding already equals the payload limit, and the surrounding keys push the whole
    // message past it. Without the padding this would be a valid clear.
    const QByteArray huge =
        R"({"t":"wbc","pad":")" + QByteArray(CallDataMessage::kMaxPayloadBytes, 'a') + R"("})";
    // Mistyped fields are refused and not converted: "yes", 1 and null are no substitutes for
    // true, and a wrong name type spoils even a message that needs no name.
    const QByteArray cases[] = {
        "not json",
        "[1,2]",
        "\"c\"",
        "{\"t\":\"c\",\"x\":\"\xff\xfe\"}",  // not UTF-8
        R"({"t":5,"x":"hi"})",
        R"({"x":"hi"})",
        R"({"t":"c","x":"hi","n":7})",
        R"({"t":"c","x":""})",
        R"({"t":"c"})",
        R"({"t":"c","x":["hi"]})",
        R"({"t":"r","x":3})",
        R"({"t":"wb","s":"stroke"})",
        R"({"t":"wb","s":{"c":1,"w":3}})",
        R"({"t":"wb","s":{"c":1,"w":3,"p":[0.1,"0.2"]}})",
        R"({"t":"wb","s":{"c":"red","w":3,"p":[0.1,0.2]}})",
        R"({"t":"wb","s":{"c":1e300,"w":3,"p":[0.1,0.2]}})",
        R"({"t":"wb","s":{"w":3,"p":[0.1,0.2]}})",
        R"({"t":"wbo","open":"yes"})",
        R"({"t":"wbo","open":1})",
        R"({"t":"wbo","open":null})",
        R"({"t":"wbo","n":"Ben"})",
        R"({"t":"wbo","open":true,"n":{"name":"Ben"}})",
        R"({"t":"wbc","n":false})",
        R"({"t":"r","x":"👍","n":["Ben"]})",
        R"({"t":"zoom","x":"newer client"})",
        longLine,
        huge,
    };
    for (const QByteArray& payload : cases) {
        // Cut to 80 bytes so that the oversized payloads do not flood a failure report.
        SCOPED_TRACE(payload.left(80).toStdString());
        EXPECT_FALSE(CallDataMessage::decode(payload).has_value());
    }
}

TEST(CallDataMessage, MissingNamesAndEmojisTakeTheirDefaults) {
    // A reaction without a text falls back to a thumbs-up, whereas a chat line without one is
    // refused in the test above.
    const auto reaction = CallDataMessage::decode(R"({"t":"r"})");
    ASSERT_TRUE(reaction);
    EXPECT_EQ(reaction->text, QStringLiteral("👍"));
    EXPECT_EQ(reaction->name, QString());
    const auto closed = CallDataMessage::decode(R"({"t":"wbo","open":false})");
    ASSERT_TRUE(closed);
    EXPECT_FALSE(closed->open);
    EXPECT_EQ(closed->name, QString());
}

TEST(WhiteboardStroke, ReadsPairsClampsAndMasks) {
    const auto read = [](const char* json) {
        return WhiteboardStroke::fromJson(QJsonDocument::fromJson(json).object());
    };
    // Three numbers make one pair; the unpaired 0.3 is dropped and the stroke is kept.
    const auto odd = read(R"({"c":4278190080,"w":3,"p":[0.1,0.2,0.3]})");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->points, (QList<QPointF>{{0.1, 0.2}}));

    // Out-of-range values are brought into range: colour -1 becomes 0xFFFFFFFF, width 900 the
    // maximum, and the point (-0.5, 1.5) becomes (0, 1).
    const auto wild = read(R"({"c":-1,"w":900,"p":[-0.5,1.5,0.5,0.5]})");
    ASSERT_TRUE(wild);
    EXPECT_EQ(wild->color, 0xFFFFFFFFu);
    EXPECT_EQ(wild->width, WhiteboardStroke::kMaxWidth);
    EXPECT_EQ(wild->points, (QList<QPointF>{{0, 1}, {0.5, 0.5}}));

    // 4294967296.7 loses its fraction and becomes 2 to the power 32, whose low 32 bits are 0.
    EXPECT_EQ(read(R"({"c":4294967296.7,"w":0,"p":[]})")->color, 0u);  // masked to 32 bits

    QByteArray many = R"({"c":1,"w":3,"p":[)";
    // The loop includes its upper bound, so it writes one pair more than allowed. Such a stroke is
    // refused whole, not shortened.
    for (int i = 0; i <= WhiteboardStroke::kMaxPoints; ++i) many += i ? ",0.5,0.5" : "0.5,0.5";
    EXPECT_FALSE(read(many + "]}"));
}

TEST(WhiteboardPen, TheBoardKeepsItsOwnShapeInAnyWindow) {
    // The board is 16:9. In 1600x600 its width is 600 * 16 / 9, rounded to 1067, which leaves 533
    // and a left bar of 266. In the offset area the height is 90, and the top is 20 + (900 - 90) /
    // 2 = 425.
    const struct {
        QRect area, board;
    } cases[] = {
        {{0, 0, 1600, 900}, {0, 0, 1600, 900}},    // the board's own shape
        {{0, 0, 1600, 600}, {266, 0, 1067, 600}},  // wide: bars left and right
        {{0, 0, 400, 800}, {0, 287, 400, 225}},    // tall: bars above and below
        {{10, 20, 160, 900}, {10, 425, 160, 90}},  // placed where the area is
        {{0, 0, 0, 300}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1x%2").arg(c.area.width()).arg(c.area.height()).toStdString());
        EXPECT_EQ(WhiteboardPen::fitBoard(c.area), c.board);
    }
}

TEST(WhiteboardPen, DrawsOnlyRealLinesInsideTheBoard) {
    QList<WhiteboardStroke> done;
    WhiteboardPen pen([&done](const WhiteboardStroke& s) { done.append(s); });

    // Positions are stored as fractions of the board, so without a board size a point has nothing
    // to be divided by and is ignored.
    pen.add({10, 10});  // no layout yet
    EXPECT_TRUE(pen.points().isEmpty());

    pen.setBoardSize({200, 100});
    pen.add({50, 50});
    pen.end();  // a click without movement
    EXPECT_TRUE(done.isEmpty());
    EXPECT_TRUE(pen.points().isEmpty());

    pen.setColor(WhiteboardPen::kPalette[2]);
    pen.add({100, 50});
    // (100, 50) on a 200x100 board is (0.5, 0.5). This point would be (2, -0.2) and is clamped to
    // the corner (1, 0).
    pen.add({400, -20});  // past the edge
    pen.end();
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0].points, (QList<QPointF>{{0.5, 0.5}, {1, 0}}));
    EXPECT_EQ(done[0].color, 0xFF1976D2u);
    EXPECT_EQ(done[0].width, 3);
}

TEST(WhiteboardPen, ALongDragIsSentInPiecesThatJoin) {
    QList<WhiteboardStroke> done;
    WhiteboardPen pen([&done](const WhiteboardStroke& s) { done.append(s); });
    pen.setBoardSize({1000, 1000});
    // Ten points more than one stroke may hold. The second piece must start on the last point of
    // the first, or the drawn line would show a gap; the remainder keeps x inside the 1000-wide
    // board.
    for (int i = 0; i < WhiteboardStroke::kMaxPoints + 10; ++i) pen.add({double(i % 1000), 1});
    pen.end();
    ASSERT_EQ(done.size(), 2);
    EXPECT_EQ(done[0].points.size(), WhiteboardStroke::kMaxPoints);
    EXPECT_EQ(done[1].points.first(), done[0].points.last());
    // Every piece fits in one message.
    for (const WhiteboardStroke& s : done) {
        EXPECT_TRUE(CallDataMessage::decode(CallDataMessage::strokeDone(s).encode()).has_value());
    }
}

}  // namespace
