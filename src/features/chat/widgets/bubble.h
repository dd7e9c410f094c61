#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <optional>

#include "base/date_time.h"
#include "features/chat/bubble_rules.h"
#include "features/chat/message_row.h"
#include "features/chat/voice_note/voice_note_view.h"
#include "theme/chat_palette.h"

class QPainter;
class QPixmap;

// What laying out and painting bubbles depends on beyond the row: the list's width, the
// theme, the clock and the pictures loaded so far.
struct BubbleEnv final {
    ChatPalette palette = ChatPalette::forTheme(false);
    int width = 360;
    base::DateTime now;
    QStringList meetingHosts;
    // The natural size of a loaded picture; none while it loads or when it failed.
    std::function<std::optional<QSize>(const QString& url)> imageSize;
    std::function<bool(const QString& url)> imageFailed;
    // The picture cropped to fill `size`; a null pixmap while it is not loaded.
    std::function<QPixmap(const QString& url, QSize size)> pixmap;
    // The player of a voice note as it stands; read when painting, so that playing repaints
    // the row without laying it out again.
    std::function<VoiceNoteView(const FsMessage& message)> voiceNote;
};

// Something in a bubble that reacts to a click.
struct BubbleHit final {
    enum class Kind {
        Link,
        MeetingCard,
        Attachment,
        CancelUpload,
        RetryUpload,
        Location,
        StopLiveLocation,
        VoicePlay,
        VoiceSeek,
    };
    Kind kind = Kind::Link;
    QRectF rect;
    QString value;  // the link's address or the meeting id

    friend bool operator==(const BubbleHit&, const BubbleHit&) = default;
};

// One message laid out for the list: its height, where each block sits and what a click
// on it does. Built once per row and width and kept while the row stays equal, so that a
// new snapshot repaints without laying out again. Coordinates are relative to the row.
class Bubble final {
public:
    static constexpr double kMaxWidthShare = 0.78;
    static constexpr int kMaxWidth = 620;
    static constexpr int kSideMargin = 12;
    static constexpr int kRowGap = 3;

    Bubble(const MessageRow& row, const BubbleEnv& env);
    ~Bubble();
    Bubble(Bubble&&) noexcept;
    Bubble& operator=(Bubble&&) noexcept;

    // Whether this layout is also the one of `row`: an equal row, or one that differs only in
    // a search text marking the same runs of the body (a search hit is bold, so other runs
    // lay out apart).
    [[nodiscard]] bool fits(const MessageRow& row) const;

    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] const QRectF& bubbleRect() const { return bubble_; }
    [[nodiscard]] const BubbleContent& content() const { return content_; }
    [[nodiscard]] const QList<BubbleHit>& hits() const { return hits_; }
    // The pictures it shows (attachment image, video thumbnail, reply thumbnail).
    [[nodiscard]] const QStringList& imageUrls() const { return imageUrls_; }
    [[nodiscard]] std::optional<BubbleHit> hitAt(const QPointF& pos) const;
    // The link under `pos` in the body, if any.
    [[nodiscard]] std::optional<QString> linkAt(const QPointF& pos) const;

    // Paints the row at the painter's origin, its bubble moved right by `swipeOffset`.
    void paint(QPainter& painter, const BubbleEnv& env, double swipeOffset) const;

private:
    struct Layout;

    void layoutDeleted(const BubbleEnv& env);
    void layoutMessage(const BubbleEnv& env);
    void paintBlocks(QPainter& painter, const BubbleEnv& env) const;
    void paintFooter(QPainter& painter, const BubbleEnv& env) const;
    void paintReply(QPainter& painter, const BubbleEnv& env) const;
    void paintLocation(QPainter& painter, const BubbleEnv& env) const;
    void paintAttachment(QPainter& painter, const BubbleEnv& env) const;
    void paintUpload(QPainter& painter, const BubbleEnv& env) const;
    void paintVoiceNote(QPainter& painter, const BubbleEnv& env) const;
    void paintMeetingCard(QPainter& painter, const BubbleEnv& env) const;

    MessageRow row_;
    BubbleContent content_;
    int height_ = 0;
    QRectF bubble_;
    QList<BubbleHit> hits_;
    QStringList imageUrls_;
    std::unique_ptr<Layout> layout_;
};
