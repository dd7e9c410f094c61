/*
 * Works out which voice notes are on screen and turns a drag on a note's slider into seek
 * requests, reading each player's state through a callback. beginVoiceSeek() fixes the slider's
 * track in viewport coordinates and dragVoiceSeek() maps pointer positions onto it. The last
 * reported set is kept, so listeners hear only of changes.
 */
#include <algorithm>

#include "features/chat/widgets/message_list_view.h"

// The voice notes of the list: where their bubbles read their players, and which of them
// are in view (a note's player lives only while its bubble is).

void MessageListView::setVoiceNoteSource(std::function<VoiceNoteView(const FsMessage&)> source) {
    voiceNotes_ = std::move(source);
    viewport()->update();
}

void MessageListView::voiceNoteChanged(const QString& messageId) {
    updateRow(messageId);
}

QSet<QString> MessageListView::voiceNotesInView() const {
    QSet<QString> shown;
    // A hidden list counts as showing no notes.
    if (entries_.empty() || !isVisible()) return shown;
    const int y0 = originY();
    const int height = viewport()->height();
    for (int i = std::max(0, indexAt(QPoint(0, 0))); i < rowCount(); ++i) {
        const Entry& entry = entries_[size_t(i)];
        const int top = y0 + entry.top;
        if (top >= height) break;
        if (top + entry.bubble->height() <= 0) continue;
        if (entry.row.message.type == FsMsgType::Audio) shown.insert(entry.row.id());
    }
    return shown;
}

void MessageListView::reportVoiceNotesInView() {
    QSet<QString> shown = voiceNotesInView();
    if (shown == voiceNotesInView_) return;
    // Stored before the signal, so a slot that leads back here compares with the new set.
    voiceNotesInView_ = std::move(shown);
    emit voiceNotesInViewChanged(voiceNotesInView_);
}

bool MessageListView::beginVoiceSeek(int index, const QPoint& viewportPos) {
    const Entry& entry = entries_[size_t(index)];
    // The source is tested before it is called, since calling an empty std::function throws.
    if (hasSelection() || !voiceNotes_ || !voiceNotes_(entry.row.message).ready) return false;
    const std::optional<BubbleHit> hit = entry.bubble->hitAt(rowLocal(index, viewportPos));
    if (!hit || hit->kind != BubbleHit::Kind::VoiceSeek) return false;
    gesture_ = Gesture::VoiceSeek;
    // The hit is in row coordinates; the difference is the row's origin. A press at y 300 that is
    // 40 into the row moves the track down by 260.
    voiceSeekTrack_ = hit->rect.translated(viewportPos - rowLocal(index, viewportPos));
    dragVoiceSeek(viewportPos);
    return true;
}

void MessageListView::dragVoiceSeek(const QPoint& viewportPos) {
    if (voiceSeekTrack_.width() <= 0) return;
    // On a track from x 80 to 280, x 130 gives 0.25; past either end the value stays at 0 or 1.
    const double fraction =
        std::clamp((viewportPos.x() - voiceSeekTrack_.left()) / voiceSeekTrack_.width(), 0.0, 1.0);
    emit voiceNoteSeekRequested(pressId_, fraction);
}
