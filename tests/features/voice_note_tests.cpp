/*
 * Tests voice notes in three layers: the rules for times, the recorder state by itself, and whole
 * chat screens of two members. The time tests hand plain values to VoiceNoteTime. The recorder
 * tests take a VoiceNoteRecorderState through start, a moved clock and then stop or cancel, while
 * a Told collects the signals it sends. The chat tests put notes into the store, by upload or
 * directly, open a ChatScreen, click in its list and then compare the note's view with the players
 * the platform holds. Fakes are set up before the step that reads them, and calls run in the scope
 * of the member they act for.
 */
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QtEndian>
#include <algorithm>
#include <tuple>

#include "base/async.h"
#include "base/clock.h"
#include "chat_support.h"
#include "core/firestore/fs_message.h"
#include "core/uploads/upload_coordinator.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/voice_note/voice_note_playback.h"
#include "features/chat/voice_note/voice_note_recorder_button.h"
#include "features/chat/voice_note/voice_note_recorder_state.h"
#include "features/chat/voice_note/voice_note_time.h"
#include "features/chat/voice_note/voice_note_view.h"
#include "features/chat/widgets/composer.h"
#include "features/chat/widgets/message_list_view.h"
#include "platform/desktop_audio_service.h"
#include "platform/fake_audio_player.h"
#include "platform/fake_audio_recorder.h"
#include "platform/fake_audio_service.h"
#include "platform/folders.h"
#include "testing/test_environment.h"
#include "testing/wait.h"
#include "ui/icon_button.h"
#include "ui/snack_bar_host.h"

using chat_testing::clickHit;
using chat_testing::TwoMembers;
using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;
using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

// A note with neither name nor URL, so that its size is all VoiceNoteTime can work from; nullopt
// stands for a message that carries no size.
FsMessage noteOfSize(std::optional<qint64> size) {
    FsMessage m;
    m.id = QStringLiteral("n");
    m.type = FsMsgType::Audio;
    m.attachmentSizeBytes = size;
    return m;
}

// The fixture with its sample table claiming far more samples than it lists: the media
// backend calls such a file corrupt.
QByteArray corruptNote() {
    QByteArray bytes = chat_testing::voiceNoteFixture();
    // The tag is followed by four bytes of version and flags and four of a common sample size, so
    // with the tag's own four the sample count starts 12 bytes in. It is stored big-endian, as MP4
    // numbers are. Without the tag the bytes come back unchanged.
    const qsizetype table = bytes.indexOf("stsz");
    if (table >= 0) qToBigEndian(quint32(0x00FFFFFF), bytes.data() + table + 12);
    return bytes;
}

// What a recorder state has told its control.
struct Told {
    // Path, MIME type and whole seconds of each recording handed on. The two lists below grow
    // together, so a notice and its duration share an index.
    QList<std::tuple<QString, QString, int>> recorded;
    QStringList notices;
    QList<base::Millis> noticeDurations;

    // The state is also the context of both connections, so they end with it. The lambdas write
    // through this, so a watching Told must not be copied or moved while signals are still
    // expected.
    void watch(VoiceNoteRecorderState& state) {
        QObject::connect(&state, &VoiceNoteRecorderState::recorded, &state,
                         [this](const QString& path, const QString& mime, int seconds) {
                             recorded.append({path, mime, seconds});
                         });
        QObject::connect(&state, &VoiceNoteRecorderState::notice, &state,
                         [this](const QString& text, base::Millis duration) {
                             notices.append(text);
                             noticeDurations.append(duration);
                         });
    }
};

}  // namespace

// --- times

TEST(VoiceNoteTimeTest, LabelsShowMinutesAndSecondsAndHoursFromAnHourOn) {
    // Parts of a second are dropped, not rounded: 999 ms is still 00:00 and 3'599'999 ms is 59:59.
    // Hours appear from 3'600'000 ms on and are not padded, so 3'725'000 ms (1 h, 2 min, 5 s) is
    // 1:02:05. A negative time reads as zero.
    const struct {
        qint64 ms;
        const char* label;
    } cases[] = {
        {0, "00:00"},           {999, "00:00"},           {65'000, "01:05"},
        {20'000, "00:20"},      {3'599'999, "59:59"},     {3'600'000, "1:00:00"},
        {3'725'000, "1:02:05"}, {36'000'000, "10:00:00"}, {-5'000, "00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VoiceNoteTime::label(base::Millis(c.ms)), QString::fromLatin1(c.label)) << c.ms;
    }
}

TEST(VoiceNoteTimeTest, TheLengthFromTheSizeAndTheTooShortRule) {
    // The guess is 12'000 bytes to the second, which is the recorder's 96'000 bits: 240'000 bytes
    // give 20 s, and 150'000 give 12.5, cut to 12. It is held between 1 s and 600 s, so 9'000'000
    // bytes give 600 and not 750. No size at all counts as 1 s.
    const struct {
        std::optional<qint64> size;
        qint64 seconds;
    } cases[] = {{240'000, 20}, {std::nullopt, 1}, {9'000'000, 600},
                 {150'000, 12}, {100, 1},          {0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(VoiceNoteTime::fallback(noteOfSize(c.size)), base::Millis(c.seconds * 1000))
            << c.size.value_or(-1);
    }
    // The recorded length, on both sides and after a restart, wins over the size's guess: a
    // 12.2 s note of 192 kB read "00:16".
    const struct {
        const char* name;
        qint64 seconds;
    } named[] = {{"Voice note (12 s) — zelqo-voice-1.m4a", 12},
                 {"Voice note (0 s) — x.m4a", 16},
                 {"Voice note (x s) — x.m4a", 16},
                 {"scan.m4a", 16}};
    for (const auto& c : named) {
        FsMessage note = noteOfSize(192'000);
        note.attachmentName = QString::fromUtf8(c.name);
        EXPECT_EQ(VoiceNoteTime::fallback(note), base::Millis(c.seconds * 1000)) << c.name;
        // A default view is one that was never loaded, so shown() has to come to the same length
        // as fallback().
        EXPECT_EQ(VoiceNoteTime::label(VoiceNoteTime::shown(VoiceNoteView{}, note)),
                  QStringLiteral("00:%1").arg(c.seconds))
            << c.name;
    }
    // Below one millisecond a length says nothing: the slider spans a second.
    EXPECT_TRUE(VoiceNoteTime::isTooShort(0ms));
    EXPECT_FALSE(VoiceNoteTime::isTooShort(1ms));
    // The slider's span is never zero, so a position can always be divided by it. From 1 ms on the
    // length is used as it is.
    EXPECT_EQ(VoiceNoteTime::total(0ms), 1000ms);
    EXPECT_EQ(VoiceNoteTime::total(1ms), 1ms);
    EXPECT_EQ(VoiceNoteTime::total(30'000ms), 30'000ms);
}

TEST(VoiceNoteTimeTest, TheBubbleShowsThePositionOnceItMovedElseTheLength) {
    const FsMessage note = noteOfSize(240'000);
    // A loaded note shows its position while it plays or once that is past zero, otherwise its
    // length. Playing at 0 therefore reads 00:00, while standing at 0 reads 00:30.
    const struct {
        VoiceNoteView view;
        const char* shown;
    } cases[] = {
        {{}, "00:20"},  // never loaded: from the size
        {{.playable = true, .ready = true, .duration = 3'725'000ms},
         "1:02:05"},  // loaded, an hour long
        {{.ready = true, .playing = true, .position = 0ms, .duration = 30'000ms}, "00:00"},
        {{.ready = true, .playing = false, .position = 15'000ms, .duration = 30'000ms},
         "00:15"},  // paused
        {{.ready = true, .playing = false, .position = 0ms, .duration = 30'000ms},
         "00:30"},  // after the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VoiceNoteTime::label(VoiceNoteTime::shown(c.view, note)),
                  QString::fromLatin1(c.shown));
    }
}

// --- the recorder

class VoiceNoteRecorderTest : public ::testing::Test {
protected:
    // The argument is not looked at: the newest recorder of the environment is returned. It
    // belongs to the given state only as long as no later state has made one, so the tests ask
    // right after start().
    platform::FakeAudioRecorder& recorderOf(const VoiceNoteRecorderState&) {
        return *env.platform().audio->recorders().last();
    }

    TestEnvironment env;
    // Declared after env, since it is made from it and has to end before it.
    base::Environment::Scope scope{env.scope()};
};

TEST_F(VoiceNoteRecorderTest, ARecordingTicksAndIsHandedOnWithTheLengthItsFileHolds) {
    VoiceNoteRecorderState state;
    Told told;
    told.watch(state);
    // Worked out before start(), because the file name holds the clock's milliseconds at that
    // moment. The clock stands still until advance(), so both read the same time.
    const QString expected =
        platform::Folders::instance().temporary() + QStringLiteral("/zelqo-voice-") +
        QString::number(base::Clock::instance().now().toMillisecondsSinceEpoch()) +
        QStringLiteral(".m4a");
    await(state.start());
    platform::FakeAudioRecorder& recorder = recorderOf(state);
    EXPECT_EQ(state.phase(), VoiceNoteRecorderState::Phase::Recording);
    EXPECT_EQ(recorder.path(), expected);
    // AAC at 96'000 bits a second is also what the guess from the size counts on; another bit rate
    // here would make the length of notes without a usable name wrong.
    EXPECT_EQ(recorder.lastConfig().encoder, platform::AudioEncoder::aacLc);
    EXPECT_EQ(recorder.lastConfig().bitRate, 96000);
    EXPECT_EQ(recorder.lastConfig().sampleRate, 44100);
    EXPECT_EQ(recorder.lastConfig().channels, 1);

    env.advance(2'100ms);
    EXPECT_EQ(state.elapsed(), 2'000ms);  // the last tick's, not the clock's
    // Once stopAndSend() is done the file still exists: whoever receives the recorded signal takes
    // it over. The 2 is in whole seconds.
    await(state.stopAndSend());
    ASSERT_EQ(told.recorded.size(), 1);
    EXPECT_EQ(told.recorded[0], std::make_tuple(expected, QStringLiteral("audio/mp4"), 2));
    EXPECT_TRUE(QFileInfo(expected).size() > 0);
    EXPECT_EQ(state.phase(), VoiceNoteRecorderState::Phase::Idle);
    EXPECT_EQ(state.elapsed(), 0ms);
    EXPECT_TRUE(told.notices.isEmpty());
    // Nothing ticks once it is idle.
    env.advance(1'000ms);
    EXPECT_EQ(state.elapsed(), 0ms);
}

// A recording that is not sent leaves no file behind, whatever ends it.
TEST_F(VoiceNoteRecorderTest, CancelledTooShortOrEmptyRecordingsAreDeletedAndNotSent) {
    enum class End { Cancel, TooShort, Empty };
    // An empty notice means that none may come: joining an empty list gives an empty string. A
    // member who cancels knows it, so only the other two endings are explained.
    const struct {
        End end;
        const char* notice;
    } cases[] = {{End::Cancel, ""},
                 {End::TooShort, "Hold a moment longer to record a voice note"},
                 {End::Empty,
                  "Couldn't send voice note: the recording could not be saved. Please record it "
                  "again."}};
    for (const auto& c : cases) {
        VoiceNoteRecorderState state;
        Told told;
        told.watch(state);
        await(state.start());
        platform::FakeAudioRecorder& recorder = recorderOf(state);
        const QString path = recorder.path();
        ASSERT_TRUE(QFile::exists(path));
        if (c.end == End::Cancel) {
            env.advance(2'000ms);
            // cancel() is not awaited, so the pump gives the deletion time to happen before the
            // file is looked for.
            state.cancel();
            pump();
        } else {
            // 600 ms is below the shortest recording that is accepted. The empty case runs for a
            // full 2 s, so that it is refused for its content and not for its length.
            env.advance(c.end == End::TooShort ? 600ms : 2'000ms);
            if (c.end == End::Empty) recorder.setRecordedBytes({});
            await(state.stopAndSend());
        }
        EXPECT_FALSE(QFile::exists(path)) << int(c.end);
        EXPECT_TRUE(told.recorded.isEmpty()) << int(c.end);
        EXPECT_EQ(told.notices.join(u'|'), QString::fromUtf8(c.notice)) << int(c.end);
        if (!told.noticeDurations.isEmpty()) {
            EXPECT_EQ(told.noticeDurations[0], 4'000ms);
        }
        EXPECT_EQ(state.phase(), VoiceNoteRecorderState::Phase::Idle);
    }
}

// The desktop recorder finishes its file after it was asked to stop: nothing is handed on
// before, and a note abandoned in between is deleted once the file is finished.
TEST_F(VoiceNoteRecorderTest,
       AStopThatCompletesLateHandsTheFileOnOnlyThenAndAnAbandonedOneIsDeleted) {
    for (const bool abandon : {false, true}) {
        VoiceNoteRecorderState state;
        Told told;
        told.watch(state);
        await(state.start());
        platform::FakeAudioRecorder& recorder = recorderOf(state);
        // From here on a stop stays pending until completeStop() is called, as if the file were
        // still being written.
        recorder.setStopsLate(true);
        recorder.setRecordedBytes(chat_testing::voiceNoteFixture());
        const QString path = recorder.path();
        env.advance(3'000ms);
        // Awaiting this here would never return, because the stop it waits for is completed
        // further down by the test itself.
        base::runDetached(state.stopAndSend(), QStringLiteral("[test] stop "));
        pump();
        ASSERT_TRUE(recorder.stopPending());
        EXPECT_EQ(state.phase(), VoiceNoteRecorderState::Phase::Stopping);
        EXPECT_TRUE(told.recorded.isEmpty());
        // The phase is Stopping by now, so cancel() can only mark the note as unwanted; the file
        // goes once it is complete. Deleting it earlier could let the recorder write it again.
        if (abandon) state.cancel();
        recorder.completeStop();
        pump();
        EXPECT_EQ(state.phase(), VoiceNoteRecorderState::Phase::Idle);
        if (abandon) {
            EXPECT_TRUE(told.recorded.isEmpty());
            EXPECT_FALSE(QFile::exists(path));
        } else {
            ASSERT_EQ(told.recorded.size(), 1);
            // 3'000 ms were recorded, which is handed on as 3 s, and the file holds the fixture's
            // bytes in full.
            EXPECT_EQ(std::get<2>(told.recorded[0]), 3);
            EXPECT_EQ(QFileInfo(path).size(), chat_testing::voiceNoteFixture().size());
        }
    }
}

// The recorder's file is read back before it goes: its own length names it, and a file that
// lost what was said (the recorder missed the start, or wrote no playable audio) is refused,
// said so and deleted, never sent as if it were whole.
TEST_F(VoiceNoteRecorderTest, WhatIsSentIsWhatTheFileHoldsAndABrokenFileIsRefused) {
    // The seconds come from the stored length, cut down: 5'900 ms is sent as 5 and 9'020 ms as 9.
    // A loss of 260 ms is let through, one of 3'960 ms or more is refused. No length and a length
    // of 0 are treated alike, as a file that was not saved. The rows do not fix where between
    // those losses the limit lies.
    const struct {
        base::Millis recorded;
        std::optional<base::Millis> stored;
        int sentSeconds;  // -1: refused
        const char* notice;
    } cases[] = {
        {6'160ms, 6'160ms, 6, ""},
        {6'160ms, 5'900ms, 5, ""},  // the microphone's last moment
        {8'140ms, 9'020ms, 9, ""},  // the file's length, not the clock's
        {6'160ms, 2'180ms, -1,
         "Couldn't send voice note: only 2 s of the 6 s recorded were saved. Please record it "
         "again."},
        {8'140ms, 4'180ms, -1,
         "Couldn't send voice note: only 4 s of the 8 s recorded were saved. Please record it "
         "again."},
        {10'130ms, std::nullopt, -1,
         "Couldn't send voice note: the recording could not be saved. Please record it again."},
        {10'130ms, 0ms, -1,
         "Couldn't send voice note: the recording could not be saved. Please record it again."},
    };
    for (const auto& c : cases) {
        // All rows share the same checks, so a failure has to name its row.
        const std::string label = std::to_string(c.recorded.count()) + " ms recorded, " +
                                  (c.stored ? std::to_string(c.stored->count()) : "none") +
                                  " stored";
        VoiceNoteRecorderState state;
        Told told;
        told.watch(state);
        await(state.start());
        platform::FakeAudioRecorder& recorder = recorderOf(state);
        // Set before the stop, since the length is read back then; nullopt plays a file whose
        // length cannot be read.
        recorder.setStoredDuration(c.stored);
        const QString path = recorder.path();
        env.advance(c.recorded);
        await(state.stopAndSend());
        EXPECT_EQ(state.phase(), VoiceNoteRecorderState::Phase::Idle) << label;
        EXPECT_EQ(told.notices.join(u'|'), QString::fromUtf8(c.notice)) << label;
        if (c.sentSeconds < 0) {
            EXPECT_TRUE(told.recorded.isEmpty()) << label;
            EXPECT_FALSE(QFile::exists(path)) << label;
        } else {
            ASSERT_EQ(told.recorded.size(), 1) << label;
            EXPECT_EQ(std::get<2>(told.recorded[0]), c.sentSeconds) << label;
            EXPECT_TRUE(QFile::exists(path)) << label;
            // Nothing uploads the file in this test, so a note that was handed on stays on the
            // disk until it is removed here.
            QFile::remove(path);
        }
    }
}

TEST_F(VoiceNoteRecorderTest, ARefusedMicrophoneOrAMissingOneSaysSoAndRecordsNothing) {
    // Permission and support are refused separately. The text given with the support is shown to
    // the member behind "Couldn't start recording: ", so it has to be readable as it stands.
    const struct {
        bool permission;
        platform::RecorderSupport support;
        const char* notice;
    } cases[] = {
        {false, {true, true, {}}, "Microphone permission needed for voice notes"},
        {true,
         {true, false, QStringLiteral("No microphone found")},
         "Couldn't start recording: No microphone found"},
    };
    for (const auto& c : cases) {
        // Both are set before start(), which asks for them. Each row sets both, so nothing carries
        // over from the row before.
        env.platform().audio->setMicrophonePermission(c.permission);
        env.platform().audio->setRecorderSupport(c.support);
        VoiceNoteRecorderState state;
        Told told;
        told.watch(state);
        await(state.start());
        EXPECT_EQ(state.phase(), VoiceNoteRecorderState::Phase::Idle);
        EXPECT_FALSE(state.showsBar());
        EXPECT_EQ(told.notices, QStringList{QString::fromUtf8(c.notice)});
        // An empty path shows that the recorder was never told to begin, so there is no file to
        // delete either. The clock is then moved to show that no tick was left running.
        EXPECT_TRUE(recorderOf(state).path().isEmpty());
        env.advance(1'000ms);
        EXPECT_EQ(state.elapsed(), 0ms);
    }
}

// --- in the conversation

class ChatVoiceNoteTest : public TwoMembers {
protected:
    // A note Asha sent through the uploader; its storage URL.
    QString storedNote(const QString& chatId, QString* messageId = nullptr,
                       const QByteArray& bytes = chat_testing::voiceNoteFixture()) {
        // The upload runs in Asha's scope, and the scope ends before the wait, so callers can go
        // on in Ben's.
        QString id;
        {
            auto scope = asha.scope();
            id = await(UploadCoordinator::instance().startFromBytes(
                bytes, chatId, QStringLiteral("note.m4a"), QStringLiteral("audio/mp4"),
                FsMsgType::Audio));
        }
        const QString path = QStringLiteral("chats/%1/messages/%2").arg(chatId, id);
        QString url;
        // The message id is known before the URL is in the stored message, so the store is asked
        // until it is there. EXPECT is used because ASSERT cannot leave a function that returns a
        // value.
        EXPECT_TRUE(waitUntil([&] {
            url = stored(path).get(QStringLiteral("attachmentUrl")).asString().value_or(QString());
            return !url.isEmpty();
        }));
        if (messageId) *messageId = id;
        return url;
    }

    // Writes a message straight into the store, with no upload, so that many notes can share one
    // file and a note can carry a URL the uploader would not write. secondsAfter sets its place in
    // the conversation.
    void putNote(const QString& chatId, const QString& id, const QString& url, int secondsAfter) {
        backend::Fields note{{QStringLiteral("senderId"), a},
                             {QStringLiteral("type"), QStringLiteral("audio")},
                             {QStringLiteral("attachmentName"), QStringLiteral("note.m4a")},
                             {QStringLiteral("attachmentSizeBytes"), qint64(36'000)},
                             {QStringLiteral("mimeType"), QStringLiteral("audio/mp4")},
                             {QStringLiteral("isDeleted"), false},
                             {QStringLiteral("createdAt"),
                              base::Clock::instance().now() + std::chrono::seconds(secondsAfter)}};
        // A null url leaves the field out of the message altogether, which is not the same as a
        // field without text; the test of refused URLs has a row for each.
        if (!url.isNull()) note.insert(QStringLiteral("attachmentUrl"), url);
        put(QStringLiteral("chats/%1/messages/%2").arg(chatId, id), note);
    }

    // The list holds only the players now in use, so an index is good until one is released. Past
    // the end it gives nullptr.
    static platform::FakeAudioPlayer* playerAt(TestEnvironment& who, int i) {
        const QList<platform::FakeAudioPlayer*> players = who.platform().audio->players();
        return i < players.size() ? players[i] : nullptr;
    }
};

TEST_F(ChatVoiceNoteTest, AChatOfAHundredNotesOpensNoPlayerAndOneNotePlaysAtATime) {
    const QString chatId = directChat();
    const QString url = storedNote(chatId);
    // Together with the uploaded note these make 100. Numbers are padded to two digits, and note98
    // is the newest, at 99 s, so it and note97 are at the end of the conversation.
    for (int i = 0; i < 99; ++i)
        putNote(chatId, QStringLiteral("note%1").arg(i, 2, 10, QLatin1Char('0')), url, i + 1);
    ChatScreen* screen = openChat(ben, chatId, QStringLiteral("Asha"));
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rowCount() == 100; }));
    pump();
    EXPECT_EQ(ben.platform().audio->players().size(), 0);
    EXPECT_EQ(screen->voiceNotes().playerCount(), 0);

    auto scope = ben.scope();
    // A player is made on the first press and not when the row appears; that is what keeps a long
    // chat from opening a hundred of them.
    clickHit(*screen->list(), QStringLiteral("note98"), BubbleHit::Kind::VoicePlay);
    ASSERT_EQ(ben.platform().audio->players().size(), 1);
    platform::FakeAudioPlayer* first = playerAt(ben, 0);
    EXPECT_EQ(first->source(), QUrl(url));
    EXPECT_TRUE(first->state().playing);
    EXPECT_EQ(screen->voiceNotes().playingId(), QStringLiteral("note98"));

    clickHit(*screen->list(), QStringLiteral("note97"), BubbleHit::Kind::VoicePlay);
    // The first note is paused but keeps its player, so two exist while one plays. Its position is
    // not lost as long as it stays in view.
    ASSERT_EQ(ben.platform().audio->players().size(), 2);
    EXPECT_FALSE(first->state().playing);
    EXPECT_TRUE(playerAt(ben, 1)->state().playing);
    EXPECT_EQ(screen->voiceNotes().playingId(), QStringLiteral("note97"));

    // Scrolled out of view, the notes give their players back.
    screen->list()->verticalScrollBar()->setValue(0);
    pump();
    EXPECT_EQ(ben.platform().audio->players().size(), 0);
    EXPECT_TRUE(screen->voiceNotes().playingId().isEmpty());
}

TEST_F(ChatVoiceNoteTest, OnlyStorageUrlsLoadAndANoteThatFailsToLoadStaysDisabled) {
    const QString chatId = directChat();
    const QString url = storedNote(chatId);
    const struct {
        const char* id;
        QString url;
    } refused[] = {
        {"local", QStringLiteral("file:///etc/hosts")},
        {"web", QStringLiteral("https://example.org/note.m4a")},
        {"inline", QStringLiteral("data:audio/mp4;base64,AAAA")},
        {"empty", QStringLiteral("")},
        {"none", QString()},
    };
    int second = 1;
    for (const auto& r : refused) putNote(chatId, QString::fromLatin1(r.id), r.url, second++);
    putNote(chatId, QStringLiteral("broken"), url, second++);
    ChatScreen* screen = openChat(ben, chatId, QStringLiteral("Asha"));
    // Seven rows: the uploaded note, the five refused ones and the broken one.
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rowCount() == 7; }));

    auto scope = ben.scope();
    for (const auto& r : refused) {
        const QString id = QString::fromLatin1(r.id);
        const std::optional<FsMessage> m = screen->state().messageById(id);
        ASSERT_TRUE(m.has_value()) << r.id;
        // The refusal has to hold in two places: the view offers no play, and a toggle that comes
        // all the same must not make a player.
        EXPECT_FALSE(screen->voiceNotes().view(*m).playable) << r.id;
        // A note without a URL shows the upload card or no controls; either way nothing plays.
        screen->voiceNotes().toggle(*m);
        EXPECT_EQ(ben.platform().audio->players().size(), 0) << r.id;
    }
    // A storage URL whose loading fails: the player goes and the note stays disabled.
    const std::optional<FsMessage> broken = screen->state().messageById(QStringLiteral("broken"));
    ASSERT_TRUE(broken.has_value());
    // The broken note has a good storage URL, so it is playable until a load fails. Without this
    // check the last one could pass for another reason.
    ASSERT_TRUE(screen->voiceNotes().view(*broken).playable);
    ben.platform().audio->setUnplayable(QUrl(url));
    screen->voiceNotes().toggle(*broken);
    pump();
    EXPECT_EQ(ben.platform().audio->players().size(), 0);
    EXPECT_FALSE(screen->voiceNotes().view(*broken).playable);
    // The note Asha really sent plays.
    for (int i = 0; i < screen->list()->rowCount(); ++i) {
        const FsMessage m = screen->list()->rowAt(i)->message;
        // This note has the very URL that was marked unplayable. That it stays playable shows that
        // a failure is remembered for the message and not for its URL.
        if (m.attachmentUrl == url && m.id != broken->id) {
            EXPECT_TRUE(screen->voiceNotes().view(m).playable);
        }
    }
}

// A stored note whose file is corrupt, played by the real media backend: the member is told
// it cannot be played, and the conversation goes on (the next note plays).
TEST_F(ChatVoiceNoteTest, ACorruptNoteIsToldAsSuchAndTheChatGoesOn) {
    const QString chatId = directChat();
    QString corruptId;
    QString goodId;
    storedNote(chatId, &corruptId, corruptNote());
    storedNote(chatId, &goodId);
    {
        auto scope = ben.scope();
        // Replaces Ben's fake audio before his chat is opened, so that the screen plays through
        // the real backend. Asha's side keeps its fakes.
        ben.env().provide<platform::AudioService>(
            std::make_shared<platform::DesktopAudioService>());
    }
    ChatScreen* screen = openChat(ben, chatId, QStringLiteral("Asha"));
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rowCount() == 2; }));
    auto scope = ben.scope();
    const std::optional<FsMessage> corrupt = screen->state().messageById(corruptId);
    const std::optional<FsMessage> good = screen->state().messageById(goodId);
    ASSERT_TRUE(corrupt && good);
    ASSERT_TRUE(screen->voiceNotes().view(*corrupt).playable);

    clickHit(*screen->list(), corruptId, BubbleHit::Kind::VoicePlay);
    // The real backend reports a bad file in its own time, so the outcome is waited for, and
    // longer than elsewhere. The failed note must leave no player behind.
    ASSERT_TRUE(waitUntil([&] { return !screen->voiceNotes().view(*corrupt).playable; }, 20000));
    EXPECT_EQ(screen->voiceNotes().playerCount(), 0);
    EXPECT_EQ(ui::SnackBarHost::of(screen).currentText(), VoiceNotePlayback::unplayableText());

    clickHit(*screen->list(), goodId, BubbleHit::Kind::VoicePlay);
    ASSERT_TRUE(waitUntil(
        [&] {
            const VoiceNoteView v = screen->voiceNotes().view(*good);
            // Loaded with a length is enough; whether sound comes out is not asked, since that
            // depends on the machine. Afterwards the corrupt note has to be still disabled.
            return v.ready && v.duration > 0ms;
        },
        20000));
    EXPECT_FALSE(screen->voiceNotes().view(*corrupt).playable);
}

TEST_F(ChatVoiceNoteTest, APlayerFollowsItsNoteSeeksAndGoesBackToTheStartAtTheEnd) {
    const QString chatId = directChat();
    QString id;
    storedNote(chatId, &id);
    ChatScreen* screen = openChat(ben, chatId, QStringLiteral("Asha"));
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rowCount() == 1; }));
    auto scope = ben.scope();
    VoiceNotePlayback& notes = screen->voiceNotes();
    // A copy, used for every view() below; the view is looked up for the message and does not
    // depend on the row staying the same.
    const FsMessage note = *screen->state().messageById(id);
    EXPECT_FALSE(notes.view(note).ready);
    // Before the note is loaded, the slider does nothing.
    clickHit(*screen->list(), id, BubbleHit::Kind::VoiceSeek);
    EXPECT_EQ(ben.platform().audio->players().size(), 0);

    clickHit(*screen->list(), id, BubbleHit::Kind::VoicePlay);
    platform::FakeAudioPlayer* player = playerAt(ben, 0);
    ASSERT_NE(player, nullptr);
    // The fake reads no file, so the test says how long the note is. Every position below is a
    // share of these 30 s.
    player->setDuration(30'000ms);
    player->setPosition(12'000ms);
    EXPECT_EQ(notes.view(note), (VoiceNoteView{.playable = true,
                                               .ready = true,
                                               .playing = true,
                                               .position = 12'000ms,
                                               .duration = 30'000ms}));

    clickHit(*screen->list(), id, BubbleHit::Kind::VoicePlay);  // pause
    EXPECT_FALSE(player->state().playing);
    EXPECT_EQ(notes.view(note).position, 12'000ms);

    // seek() takes a share of the length, not a time: 0.5 of 30'000 ms is 15'000.
    notes.seek(id, 0.5);
    EXPECT_EQ(player->position(), 15'000ms);
    clickHit(*screen->list(), id, BubbleHit::Kind::VoiceSeek, 0.25);
    // A click lands on a whole pixel of the track, so the position is only near 0.25 of 30'000 ms.
    // 400 ms is a little over a hundredth of the track.
    EXPECT_NEAR(double(player->position().count()), 7'500.0, 400.0);

    // Dragging the slider seeks along and does not swipe the row to reply.
    {
        MessageListView& list = *screen->list();
        const Bubble* bubble = list.bubbleFor(id);
        const auto track =
            std::find_if(bubble->hits().begin(), bubble->hits().end(),
                         [](const BubbleHit& h) { return h.kind == BubbleHit::Kind::VoiceSeek; });
        ASSERT_NE(track, bubble->hits().end());
        const QPoint row = list.rowRect(id).topLeft();
        // A hit's rectangle is measured from its row, so the row's corner is added to get a point
        // in the viewport; f runs from 0 at the track's left end to 1 at its right.
        const auto at = [&](double f) {
            return row +
                   QPointF(track->rect.left() + track->rect.width() * f, track->rect.center().y())
                       .toPoint();
        };
        // The events go straight to the viewport, which is the widget that receives the mouse in a
        // scroll area. buttons is what is held after the event, hence none for the release.
        const auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
            QMouseEvent e(type, p, list.viewport()->mapToGlobal(p), Qt::LeftButton, buttons,
                          Qt::NoModifier);
            QCoreApplication::sendEvent(list.viewport(), &e);
        };
        send(QEvent::MouseButtonPress, at(0.1), Qt::LeftButton);
        send(QEvent::MouseMove, at(0.3), Qt::LeftButton);
        send(QEvent::MouseMove, at(0.5), Qt::LeftButton);
        // Asked while the button is still down, because a swipe would be over after the release
        // and the check would prove nothing.
        EXPECT_EQ(list.activeSwipe(), nullptr);
        send(QEvent::MouseButtonRelease, at(0.5), Qt::NoButton);
        pump();
        EXPECT_NEAR(double(player->position().count()), 15'000.0, 400.0);
        EXPECT_TRUE(screen->state().replyTo() == std::nullopt);
    }

    clickHit(*screen->list(), id, BubbleHit::Kind::VoicePlay);  // play on
    // At its end the note is stopped and put back to 0. Standing at 0 it shows its length again,
    // so the label is 00:30 and not 00:00.
    player->finish();
    pump();
    EXPECT_FALSE(player->state().playing);
    EXPECT_EQ(player->position(), 0ms);
    EXPECT_EQ(notes.view(note).position, 0ms);
    EXPECT_FALSE(notes.view(note).playing);
    EXPECT_EQ(VoiceNoteTime::label(VoiceNoteTime::shown(notes.view(note), note)),
              QStringLiteral("00:30"));

    // Leaving the chat releases the player.
    closeChat(ben);
    EXPECT_EQ(ben.platform().audio->players().size(), 0);
}

// A recording that the member abandons (typing brings the send button back, or the chat
// closes) is stopped and deleted, never sent.
TEST_F(ChatVoiceNoteTest, TypingOrLeavingTheChatThrowsARunningRecordingAway) {
    const QString chatId = directChat();
    std::shared_ptr<chat_testing::ScriptedChatServices> services;
    {
        auto scope = asha.scope();
        services = std::make_shared<chat_testing::ScriptedChatServices>();
        // Provided before the chat is opened, so that an upload from this screen would be noted in
        // services->uploads, which the end of the test expects to be empty.
        asha.env().provide<ChatServices>(services);
    }
    ChatScreen* screen = openChat(asha, chatId);
    auto scope = asha.scope();
    VoiceNoteRecorderButton* recorder = screen->recorder();
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(screen->composer()->voiceNoteControl(), recorder);

    recorder->micButton()->click();
    pump();
    ASSERT_TRUE(recorder->bar()->isVisible());
    // The path is kept as a string, since the recording has to be looked for after it was thrown
    // away.
    const QString first = asha.platform().audio->recorders().last()->path();
    ASSERT_TRUE(QFile::exists(first));
    asha.advance(2'000ms);
    EXPECT_EQ(recorder->timeLabel()->text(), QStringLiteral("00:02"));
    // Text in the composer takes the recorder off the screen. Hiding it is not enough: the
    // recording behind it has to end and its file has to go.
    screen->composer()->setText(QStringLiteral("Actually, I'll type it"));
    pump();
    EXPECT_FALSE(recorder->isVisible());
    EXPECT_EQ(recorder->state().phase(), VoiceNoteRecorderState::Phase::Idle);
    EXPECT_FALSE(QFile::exists(first));

    // An empty composer brings the recorder back, and it must be able to start afresh after the
    // recording that was thrown away.
    screen->composer()->clear();
    pump();
    ASSERT_TRUE(recorder->isVisible());
    recorder->micButton()->click();
    pump();
    const QString second = asha.platform().audio->recorders().last()->path();
    ASSERT_TRUE(QFile::exists(second));
    // The recorder button belongs to the screen, so from here on only the saved path and the
    // services are used.
    closeChat(asha);
    pump();
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_TRUE(services->uploads.isEmpty());
}

// Asha records a note (the fixture stands in for a microphone) and sends it; Ben's chat
// shows it playable, with its length from the size until his player has read it.
TEST_F(ChatVoiceNoteTest, ANoteRecordedByOneMemberPlaysInThePeersChatWithItsLength) {
    const QByteArray recording = chat_testing::voiceNoteFixture();
    ASSERT_FALSE(recording.isEmpty());
    const QString chatId = directChat();
    ChatScreen* hers = openChat(asha, chatId);
    {
        auto scope = ben.scope();
        // Ben gets the real backend before his chat is opened, while Asha records with the fake:
        // what is tested is that a real player can read what was sent.
        ben.env().provide<platform::AudioService>(
            std::make_shared<platform::DesktopAudioService>());
    }
    ChatScreen* his = openChat(ben, chatId, QStringLiteral("Asha"));
    QString path;
    {
        auto scope = asha.scope();
        VoiceNoteRecorderButton* recorder = hers->recorder();
        recorder->micButton()->click();
        pump();
        platform::FakeAudioRecorder* fake = asha.platform().audio->recorders().last();
        ASSERT_TRUE(fake->isRecording());
        // The bytes are given while the recording runs, so that the file finished by the send
        // button holds the fixture.
        fake->setRecordedBytes(recording);
        path = fake->path();
        asha.advance(3'100ms);
        EXPECT_EQ(recorder->timeLabel()->text(), QStringLiteral("00:03"));
        recorder->sendButton()->click();
        pump();
        EXPECT_FALSE(recorder->bar()->isVisible());
    }
    // The row may arrive before its URL, and the checks below need both.
    ASSERT_TRUE(waitUntil(
        [&] {
            return his->list()->rowCount() == 1 &&
                   his->list()->rowAt(0)->message.attachmentUrl.has_value();
        },
        10000));
    const FsMessage note = his->list()->rowAt(0)->message;
    EXPECT_EQ(note.type, FsMsgType::Audio);
    EXPECT_EQ(note.mimeType, QStringLiteral("audio/mp4"));
    EXPECT_EQ(note.attachmentSizeBytes, qint64(recording.size()));
    // The name carries the whole seconds read from the file, followed by the file's own name.
    // VoiceNoteTime reads them back from here, so a change of this form changes the length shown
    // to the other member.
    EXPECT_TRUE(note.attachmentName.value_or(QString()).startsWith(
        QStringLiteral("Voice note (3 s) — zelqo-voice-")));
    // Sent, the note leaves the temporary folder.
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(path); }));

    auto scope = ben.scope();
    const VoiceNoteView before = his->voiceNotes().view(note);
    EXPECT_TRUE(before.playable);
    EXPECT_FALSE(before.ready);
    // No player has read the file yet, so the 3 s come from the name, which wins over the size.
    EXPECT_EQ(VoiceNoteTime::label(VoiceNoteTime::shown(before, note)), QStringLiteral("00:03"));
    clickHit(*his->list(), note.id, BubbleHit::Kind::VoicePlay);
    ASSERT_TRUE(waitUntil(
        [&] {
            const VoiceNoteView v = his->voiceNotes().view(note);
            return v.ready && v.duration > 0ms;
        },
        20000));
    // Now the length is the decoded one, in milliseconds, and no longer the whole seconds of the
    // name. Decoders differ slightly at the ends of a file, hence the margin of 120 ms.
    EXPECT_NEAR(double(his->voiceNotes().view(note).duration.count()), 3018.0, 120.0);
    EXPECT_EQ(his->voiceNotes().playerCount(), 1);
}
