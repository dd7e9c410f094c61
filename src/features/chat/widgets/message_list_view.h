#pragma once

#include <qcoro/qcorotask.h>

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/timer.h"
#include "features/chat/message_row.h"
#include "features/chat/widgets/bubble.h"

class QVariantAnimation;

namespace platform {
class Haptics;
}
namespace ui {
class NetworkImageCache;
}

class SwipeToReply;

// The conversation's message list: one painted bubble per row, oldest at the top and the
// newest at the bottom edge, where the list starts. Rows are matched by message id across
// snapshots and a row that did not change keeps its laid-out bubble, so a new message lays
// out one bubble and repaints only what is on screen. It follows the bottom while it is
// there and otherwise keeps the rows in view where they are.
//
// Clicks: a short press activates what is under it (link, meeting card, attachment, upload
// button) or, while messages are selected, toggles the row; a press held for 500 ms or a
// right click is a long press; a drag to the right swipes a row to reply.
class MessageListView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr base::Millis kLongPress{500};
    static constexpr int kDragSlop = 8;
    static constexpr int kPadding = 8;

    explicit MessageListView(QWidget* parent = nullptr);
    ~MessageListView() override;

    // The rows, oldest first.
    void setRows(const QList<MessageRow>& rows);
    [[nodiscard]] int rowCount() const { return int(entries_.size()); }
    [[nodiscard]] std::optional<MessageRow> rowAt(int index) const;
    // Which rows were laid out by the last setRows() (tests and the benchmark).
    [[nodiscard]] int lastLayoutCount() const { return lastLayoutCount_; }
    [[nodiscard]] quint64 paintCount() const { return paintCount_; }

    void setBackground(const QColor& colour);
    [[nodiscard]] const QColor& background() const { return background_; }

    // The row's rectangle in viewport coordinates (an empty one for an unknown id).
    [[nodiscard]] QRect rowRect(const QString& messageId) const;
    [[nodiscard]] const Bubble* bubbleFor(const QString& messageId) const;
    [[nodiscard]] bool isAtBottom() const;
    // Scrolls to the newest message, over 200 ms with an ease-out curve when animated.
    void scrollToBottom(bool animated);
    // Brings the message's row into view, a third of the way down.
    void scrollToMessage(const QString& messageId);

    // The swipe of the row being dragged, if any.
    [[nodiscard]] const SwipeToReply* activeSwipe() const { return swipe_.get(); }
    [[nodiscard]] double displayedOffset(const QString& messageId) const;

    // Where the voice-note bubbles read their players' state from (nothing plays without it).
    void setVoiceNoteSource(std::function<VoiceNoteView(const FsMessage&)> source);
    // Repaints one voice note whose player moved on.
    void voiceNoteChanged(const QString& messageId);
    // The voice notes whose bubble is at least partly in view.
    [[nodiscard]] QSet<QString> voiceNotesInView() const;

signals:
    void longPressed(const QString& messageId);
    void tapped(const QString& messageId);
    void replyRequested(const QString& messageId);
    void linkActivated(const QString& url);
    void meetingRequested(const QString& meetingId);
    void attachmentActivated(const QString& messageId);
    void locationActivated(const QString& messageId);
    void cancelUploadRequested(const QString& messageId);
    void retryUploadRequested(const QString& messageId);
    void stopLiveLocationRequested(const QString& messageId);
    void voiceNoteToggled(const QString& messageId);
    // `fraction` of the note's length, 0 to 1.
    void voiceNoteSeekRequested(const QString& messageId, double fraction);
    // After a scroll, a resize or new rows, when the voice notes in view are others.
    void voiceNotesInViewChanged(const QSet<QString>& messageIds);
    void framePainted();
    // The member scrolled to within a screen of the oldest row, or on up at the top.
    void olderWanted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Entry {
        MessageRow row;
        std::unique_ptr<Bubble> bubble;
        int top = 0;
    };
    struct Picture {
        QSize size;
        bool failed = false;
        bool loading = false;
    };
    enum class Gesture { None, Undecided, Swipe, Vertical, LongPressed, VoiceSeek };

    [[nodiscard]] BubbleEnv env() const;
    [[nodiscard]] std::unique_ptr<Bubble> takeBubble(const MessageRow& row, bool* onScreen);
    void forgetSpare(const std::function<bool(const Bubble&)>& stale);
    void relayoutAll();
    void relayoutUsing(const QString& url);
    std::vector<size_t> rebuildSettled(const BubbleEnv& e);
    void placeRows();
    void updateScrollRange();
    void styleScrollBar();
    void repaintMoved(int oldOrigin, const QHash<QString, int>& oldTops,
                      const std::vector<bool>& reused);
    [[nodiscard]] int contentHeight() const;
    [[nodiscard]] int originY() const;  // the y of the content's top in the viewport
    [[nodiscard]] int indexAt(const QPoint& viewportPos) const;
    [[nodiscard]] QPointF rowLocal(int index, const QPoint& viewportPos) const;
    void updateRow(const QString& messageId);
    void requestPictures(const Bubble& bubble);
    void requestPicture(const QString& url);
    QCoro::Task<> fetchPicture(QString url);
    [[nodiscard]] std::optional<QSize> pictureSize(const QString& url) const;
    [[nodiscard]] bool pictureFailed(const QString& url) const;
    [[nodiscard]] QPixmap picture(const QString& url, QSize size) const;
    [[nodiscard]] bool acceptsUrl(const QString& url) const;
    [[nodiscard]] bool hasSelection() const;
    void activate(int index, const QPointF& local);
    void startSwipe(int index);
    void endSwipe(bool cancelled);
    void animateBack(const QString& messageId, double from);
    void onLongPress();
    void updateCursor(const QPoint& viewportPos);
    void reportVoiceNotesInView();
    // A press on a loaded voice note's slider drags it instead of swiping the row.
    [[nodiscard]] bool beginVoiceSeek(int index, const QPoint& viewportPos);
    void dragVoiceSeek(const QPoint& viewportPos);

    platform::Haptics& haptics_;
    ui::NetworkImageCache& images_;

    std::vector<Entry> entries_;
    QHash<QString, int> index_;
    // Bubbles of rows that left the list (a search filtered them out), by message id, so that
    // the rows laid out for the same width come back without being laid out again.
    std::unordered_map<QString, std::unique_ptr<Bubble>> spare_;
    QColor background_;
    int layoutWidth_ = -1;
    int lastLayoutCount_ = 0;
    quint64 paintCount_ = 0;

    QHash<QString, Picture> pictures_;
    bool building_ = false;
    QSet<QString> settledWhileBuilding_;
    mutable QHash<QString, QPixmap> scaled_;

    Gesture gesture_ = Gesture::None;
    QPoint pressPos_;
    QPoint lastPos_;
    QString pressId_;
    base::Timer longPressTimer_;
    std::unique_ptr<SwipeToReply> swipe_;
    QString swipeId_;
    QString returningId_;
    double returningOffset_ = 0;
    QVariantAnimation* returnAnimation_;
    QVariantAnimation* scrollAnimation_;
    bool placingRows_ = false;
    QString barSheet_;
    std::function<VoiceNoteView(const FsMessage&)> voiceNotes_;
    QSet<QString> voiceNotesInView_;
    QRectF voiceSeekTrack_;  // viewport coordinates, while a slider is dragged
};
