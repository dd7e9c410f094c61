/*
 * Works out how long a voice note is and turns times into label text. The length comes from the
 * seconds in the note's name, else from a guess by its size, until the player gives a real
 * duration. The functions keep nothing between calls, so their order doesn't matter.
 */
#include "features/chat/voice_note/voice_note_time.h"

#include <QRegularExpression>
#include <algorithm>

#include "core/firestore/fs_message.h"
#include "features/chat/voice_note/voice_note_view.h"

namespace {

QString twoDigits(qint64 n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

}  // namespace

bool VoiceNoteTime::isTooShort(base::Millis length) {
    return length < base::Millis(1);
}

base::Millis VoiceNoteTime::total(base::Millis known) {
    return isTooShort(known) ? base::Millis(1000) : known;
}

std::optional<base::Millis> VoiceNoteTime::recordedLength(const FsMessage& message) {
    // The sender's recorder wrote the length into the name: "Voice note (12 s) — …".
    static const QRegularExpression kNamed(QStringLiteral("^Voice note \\((\\d{1,6}) s\\)"));
    const QRegularExpressionMatch match = kNamed.match(message.attachmentName.value_or(QString()));
    if (!match.hasMatch()) return std::nullopt;
    // Six digits at most keep the product below far within qint64. "(12 s)" gives 12000 ms, while
    // "(0 s)" counts as no length.
    const qint64 seconds = match.captured(1).toLongLong();
    if (seconds < 1) return std::nullopt;
    return base::Millis(seconds * 1000);
}

base::Millis VoiceNoteTime::fallback(const FsMessage& message) {
    // The size only guesses: the encoder's rate varies with what was said.
    if (const std::optional<base::Millis> named = recordedLength(message)) return *named;
    const qint64 size = message.attachmentSizeBytes.value_or(0);
    // Rounded down to whole seconds: 1000000 bytes give 83 s, and a missing size gives 1 s.
    const qint64 seconds =
        std::clamp(size / kFallbackBytesPerSecond, kFallbackMinSeconds, kFallbackMaxSeconds);
    return base::Millis(seconds * 1000);
}

QString VoiceNoteTime::label(base::Millis time) {
    const qint64 s = std::max<qint64>(0, time.count() / 1000);
    // For 3725 s this is "02:05", and the hour in front makes it "1:02:05".
    const QString minutesSeconds = twoDigits(s / 60 % 60) + u':' + twoDigits(s % 60);
    if (s < 3600) return minutesSeconds;
    return QString::number(s / 3600) + u':' + minutesSeconds;
}

base::Millis VoiceNoteTime::shown(const VoiceNoteView& view, const FsMessage& message) {
    // A note paused midway keeps showing its position; back at zero it shows the length again.
    if (view.playing || view.position.count() > 0) return view.position;
    return isTooShort(view.duration) ? fallback(message) : view.duration;
}
