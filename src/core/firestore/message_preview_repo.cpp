/*
 * Gets a message's preview URL in two ways: by listening to the message document, and by calling a
 * backend function and reading its answer. Both pass the value through nonBlank, so callers
 * receive trimmed text or none. The function's answer is not fed into the stream, which follows
 * the document alone.
 */
#include "core/firestore/message_preview_repo.h"

#include "backend/backend.h"
#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/functions.h"
#include "backend/snapshots.h"
#include "base/environment.h"
#include "core/firestore/firestore_paths.h"

namespace {

// Blank text counts as absent, so a caller need only test the optional before using the URL.
std::optional<QString> nonBlank(const backend::Value& value) {
    const std::optional<QString> text = value.asString();
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    return text->trimmed();
}

}  // namespace

MessagePreviewRepo::MessagePreviewRepo() : backend_(backend::Backend::instance()) {}

MessagePreviewRepo& MessagePreviewRepo::instance() {
    return base::Environment::current().get<MessagePreviewRepo>();
}

base::Stream<std::optional<QString>> MessagePreviewRepo::watchPreviewUrl(
    const QString& chatId, const QString& messageId) const {
    // An id that cannot name a document names no message.
    if (!FirestorePaths::isValidId(chatId) || !FirestorePaths::isValidId(messageId)) {
        return base::Stream<std::optional<QString>>::just(std::nullopt);
    }
    return FirestorePaths(backend_.firestore())
        .chatMessage(chatId, messageId)
        .snapshots()
        .map([](const backend::DocumentSnapshot& doc) {
            // A missing message or field is an ordinary value here, not an error, so the listener
            // goes on and can deliver the URL once it is stored.
            return doc.exists() ? nonBlank(doc.get(QStringLiteral("previewUrl"))) : std::nullopt;
        });
}

QCoro::Task<std::optional<QString>> MessagePreviewRepo::generateOfficePreviewNow(
    QString chatId, QString messageId) const {
    // Built before the await: a braced list inside an awaited expression trips the compiler.
    backend::Fields arguments;
    arguments.insert(QStringLiteral("chatId"), backend::Value(chatId));
    arguments.insert(QStringLiteral("messageId"), backend::Value(messageId));
    const backend::Fields result =
        co_await backend_.functions().call(QString::fromLatin1(kFunction), arguments);
    const auto it = result.constFind(QStringLiteral("previewUrl"));
    // An answer without the field is not a failure; the caller gets none.
    if (it == result.constEnd()) co_return std::nullopt;
    co_return nonBlank(*it);
}
