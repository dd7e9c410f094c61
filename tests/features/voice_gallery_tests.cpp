// Pictures of voice notes and locations, light and dark, for looking at; not a check. Run with
//   QT_QPA_PLATFORM=offscreen features_tests --gtest_also_run_disabled_tests
//       --gtest_filter='VoiceGallery.*' (ZELQO_SHOTS names the folder; /tmp/chat-shots else)
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

#include "base/async.h"
#include "base/clock.h"
#include "chat_support.h"
#include "core/location/location_service.h"
#include "core/uploads/upload_coordinator.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/location/location_share_sheet.h"
#include "features/chat/location/location_share_state.h"
#include "features/chat/voice_note/voice_note_playback.h"
#include "features/chat/voice_note/voice_note_recorder_button.h"
#include "features/chat/widgets/composer.h"
#include "features/chat/widgets/message_list_view.h"
#include "platform/fake_audio_player.h"
#include "platform/fake_audio_recorder.h"
#include "platform/fake_audio_service.h"
#include "platform/fake_location_provider.h"
#include "testing/shots.h"
#include "testing/wait.h"
#include "ui/icon_button.h"
#include "ui/snack_bar_host.h"

using testing_support::await;
using testing_support::pump;
using testing_support::waitUntil;
using namespace std::chrono_literals;

// The fixture adds nothing to TwoMembers; it only gives these tests a suite name of their own for
// the filter to pick. The DISABLED_ prefix on each test keeps it out of an ordinary run.
class VoiceGallery : public chat_testing::TwoMembers {};

TEST_F(VoiceGallery, DISABLED_NotesLocationsAndTheRecordingBar) {
    const testing_support::Shots shots(QStringLiteral("/tmp/chat-shots"));
    const QString chatId = directChat();
    sendText(ben, chatId, QStringLiteral("Can you send me the handover as a voice note?"));
    QStringList notes;
    // Each upload runs in its sender's scope, so instance() is that member's coordinator. The
    // clock moves 20 s before each one, which spaces the notes in time, and the ids are kept
    // because the players below are set up by note.
    for (auto* who : {&ben, &asha, &ben}) {
        auto scope = who->scope();
        who->advance(20s);
        notes << await(UploadCoordinator::instance().startFromBytes(
            chat_testing::voiceNoteFixture(), chatId, QStringLiteral("note.m4a"),
            QStringLiteral("audio/mp4"), FsMsgType::Audio));
    }
    {
        auto scope = asha.scope();
        asha.advance(20s);
        const QString pin =
            await(LocationService::instance().sendStaticLocation(chatId, {12.9716, 77.5946, 5.0}));
        asha.advance(20s);
        const QString live = await(LocationService::instance().startLiveLocation(chatId, 15min));
        ASSERT_FALSE(pin.isEmpty());
        ASSERT_FALSE(live.isEmpty());
    }
    ChatScreen* screen = openChat(asha, chatId, QStringLiteral("Ben Okafor"));
    screen->window()->resize(480, 1000);
    // Six rows are one text, three notes and two locations. A note's row can be there before its
    // URL is, and a note without one has nothing to play, so both are waited for.
    ASSERT_TRUE(waitUntil([&] {
        if (screen->list()->rowCount() != 6) return false;
        for (int i = 0; i < 6; ++i) {
            const FsMessage m = screen->list()->rowAt(i)->message;
            if (m.type == FsMsgType::Audio && !m.attachmentUrl) return false;
        }
        return true;
    }));
    auto scope = asha.scope();
    // The first note plays at 40 %, the second is paused at 0:11 of 0:30.
    for (int i = 0; i < 2; ++i) {
        // The first toggle of a note makes its player, which is then the last in the list. 18 s of
        // 45 s is the 40 %. The second note is toggled twice, once to load it and once to pause
        // it.
        const std::optional<FsMessage> m = screen->state().messageById(notes[i]);
        ASSERT_TRUE(m.has_value());
        screen->voiceNotes().toggle(*m);
        pump();
        platform::FakeAudioPlayer* player = asha.platform().audio->players().last();
        player->setDuration(i == 0 ? 45'000ms : 30'000ms);
        player->setPosition(i == 0 ? 18'000ms : 11'000ms);
        if (i == 1) screen->voiceNotes().toggle(*m);
    }
    // Starting the second note stopped the first, as one note plays at a time, so the first is
    // started again for the picture.
    screen->voiceNotes().toggle(*screen->state().messageById(notes[0]));
    pump();
    screen->recorder()->micButton()->click();
    // 7.4 s into the recording the bar reads 00:07, since labels drop the part of a second.
    asha.advance(7'400ms);
    pump();
    shots.bothThemes(QStringLiteral("voice"), screen->window());
    // Ends the recording, so that its bar is not in the pictures of the sheet.
    screen->recorder()->cancelButton()->click();
    pump();
    // Detached rather than awaited: the sheet has to stay open while the pictures below are taken.
    base::runDetached(LocationShareSheet::show(screen, chatId), QStringLiteral("[gallery] sheet "));
    pump(20);
    testing_support::forEachTheme([&](const QString& theme) {
        // The light picture shows the sheet with location on. For the dark one the service is off
        // and a send is tried, because the refusal text appears only after an attempt.
        asha.platform().location->setServiceEnabled(theme == QStringLiteral("light"));
        if (theme == QStringLiteral("dark")) {
            LocationShareSheet* sheet = screen->window()->findChild<LocationShareSheet*>();
            // Inside a lambda a failed ASSERT leaves only the lambda, so the test itself would go
            // on with the next theme.
            ASSERT_NE(sheet, nullptr);
            await(sheet->state().sendStatic());  // the "location is off" text
        }
        pump(20);
        shots.save(QStringLiteral("location-sheet-") + theme, screen->window());
    });
}

// What the conversation says when it refuses: a paste past the message limit, a note that
// will not play, a recording that lost what was said.
TEST_F(VoiceGallery, DISABLED_TheRefusalsSaidInTheConversation) {
    const testing_support::Shots shots(QStringLiteral("/tmp/chat-shots"));
    const QString chatId = directChat();
    QString note;
    {
        auto scope = ben.scope();
        note = await(UploadCoordinator::instance().startFromBytes(
            chat_testing::voiceNoteFixture(), chatId, QStringLiteral("note.m4a"),
            QStringLiteral("audio/mp4"), FsMsgType::Audio));
    }
    ChatScreen* screen = openChat(asha, chatId, QStringLiteral("Ben Okafor"));
    // The URL must have arrived before the test goes on, because it is dereferenced below to mark
    // the note unplayable.
    ASSERT_TRUE(waitUntil([&] {
        return screen->list()->rowCount() == 1 &&
               screen->list()->rowAt(0)->message.attachmentUrl.has_value();
    }));
    auto scope = asha.scope();
    // The text goes through the clipboard and the field's own paste, the way a member's paste
    // would, and not through setText.
    QGuiApplication::clipboard()->setText(QString(30000, u'x'));
    screen->composer()->field()->setFocus();
    screen->composer()->field()->paste();
    pump();
    shots.bothThemes(QStringLiteral("refusal-text-cut"), screen->window());
    // Each refusal in a picture of its own: the bar before goes first.
    const auto nextBar = [&] {
        // Clearing is not enough by itself: Asha's clock also has to pass kGap before the next bar
        // is due, and the pump lets it happen.
        ui::SnackBarHost::of(screen).clear();
        asha.advance(ui::SnackBarHost::kGap);
        pump();
    };
    nextBar();

    // Text in the composer hides the recorder, so the pasted text has to go before the microphone
    // button is clicked further down.
    screen->composer()->clear();
    const FsMessage m = screen->list()->rowAt(0)->message;
    // Marked before the toggle, since the toggle is what loads the file and meets the failure.
    asha.platform().audio->setUnplayable(QUrl(*m.attachmentUrl));
    screen->voiceNotes().toggle(m);
    pump();
    shots.bothThemes(QStringLiteral("refusal-unplayable-note"), screen->window());
    nextBar();

    screen->recorder()->micButton()->click();
    pump();
    // The file is made to hold 2.18 s of a 6.16 s recording, so the bar speaks of 2 s out of 6 s.
    // It has to be set before the send button, which is when the file is read back.
    asha.platform().audio->recorders().last()->setStoredDuration(2'180ms);
    asha.advance(6'160ms);
    screen->recorder()->sendButton()->click();
    pump();
    shots.bothThemes(QStringLiteral("refusal-partial-recording"), screen->window());
}
