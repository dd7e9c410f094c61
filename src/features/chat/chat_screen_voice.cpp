/*
 * Connects a conversation's voice note recorder and playback to its message list, and acts on its
 * location bubbles. A finished recording goes to sendVoiceNote. The list asks the playback how to
 * show a note, passes toggles and seeks to it, and hears back when a note's state changed. The
 * wiring needs composer_, state_ and the list to exist, and should run once: a second run would
 * create another recorder and playback and connect the list's signals again.
 */
#include <QPointer>
#include <QUrl>

#include "base/async.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/voice_note/voice_note_playback.h"
#include "features/chat/voice_note/voice_note_recorder_button.h"
#include "features/chat/widgets/composer.h"
#include "features/chat/widgets/message_list_view.h"
#include "platform/url_launcher.h"

// The conversation's voice notes (the recorder in the composer, the players of the bubbles)
// and what its location bubbles do.

void ChatScreen::wireVoiceNotesAndLocations() {
    voiceNotes_ = new VoiceNotePlayback(this);
    recorder_ = new VoiceNoteRecorderButton(composer_);
    composer_->setVoiceNoteControl(recorder_);
    connect(recorder_, &VoiceNoteRecorderButton::recorded, this, &ChatScreen::sendVoiceNote);

    MessageListView* messages = list();
    // The list keeps the lambda below, so it holds a QPointer: with the playback destroyed, a
    // bubble gets an empty VoiceNoteView instead of a dangling pointer.
    QPointer<VoiceNotePlayback> playback(voiceNotes_);
    messages->setVoiceNoteSource(
        [playback](const FsMessage& m) { return playback ? playback->view(m) : VoiceNoteView{}; });
    connect(messages, &MessageListView::voiceNoteToggled, this, &ChatScreen::toggleVoiceNote);
    connect(messages, &MessageListView::voiceNoteSeekRequested, voiceNotes_,
            &VoiceNotePlayback::seek);
    connect(messages, &MessageListView::voiceNotesInViewChanged, voiceNotes_,
            &VoiceNotePlayback::keepOnly);
    connect(voiceNotes_, &VoiceNotePlayback::changed, messages, &MessageListView::voiceNoteChanged);
    connect(voiceNotes_, &VoiceNotePlayback::unplayable, this,
            [this] { showNotice(VoiceNotePlayback::unplayableText()); });

    connect(messages, &MessageListView::locationActivated, this, &ChatScreen::openLocation);
    connect(messages, &MessageListView::stopLiveLocationRequested, state_,
            &ChatScreenState::stopLiveLocation);
}

void ChatScreen::toggleVoiceNote(const QString& messageId) {
    // The signal carries only an id, while the playback needs the message itself; an id that
    // state_ can't find is ignored.
    if (const std::optional<FsMessage> message = state_->messageById(messageId))
        voiceNotes_->toggle(*message);
}

void ChatScreen::openLocation(const QString& messageId) {
    const std::optional<QUrl> url = state_->mapLinkFor(messageId);
    if (!url) return;
    // Detached, so the slot returns without waiting for the launcher.
    base::runDetached(platform::UrlLauncher::instance().open(*url, platform::LinkKind::web),
                      QStringLiteral("[chat] open map "));
}
