/*
 * Edits wait in pending_ until the quiet timer, clear() or the destructor calls write(), which
 * takes the text out and stores or removes it. text() reads the store alone, so an edit still
 * waiting is not in its answer.
 */
#include "features/chat/chat_draft.h"

#include <utility>

#include "base/async.h"
#include "platform/preferences_store.h"

namespace {

const QString kDraftTag = QStringLiteral("[chat] draft ");

}  // namespace

ChatDraft::ChatDraft(const QString& uid, const QString& chatId, QObject* parent)
    : QObject(parent),
      store_(platform::PreferencesStore::instance()),
      key_(uid.isEmpty() || chatId.isEmpty() ? QString() : keyFor(uid, chatId)) {}

ChatDraft::~ChatDraft() {
    write();
}

QString ChatDraft::keyFor(const QString& uid, const QString& chatId) {
    return QStringLiteral("chat_draft.") + uid + u'.' + chatId;
}

QString ChatDraft::text() const {
    if (key_.isEmpty()) return QString();
    return store_.stringValue(key_).value_or(QString());
}

void ChatDraft::edit(const QString& text) {
    if (key_.isEmpty()) return;
    pending_ = text;
    quiet_.start(kQuiet, [this] { write(); });
}

void ChatDraft::clear() {
    if (key_.isEmpty()) return;
    // An empty text, not nullopt: write() returns early on nullopt, and the stored draft would
    // stay.
    pending_ = QString();
    write();
}

void ChatDraft::write() {
    quiet_.stop();
    if (!pending_) return;
    // Emptied before the store is touched, so the destructor's write() does not repeat one already
    // made.
    const QString text = *std::exchange(pending_, std::nullopt);
    if (text.trimmed().isEmpty()) {
        if (store_.contains(key_)) base::runDetached(store_.remove(key_), kDraftTag);
        return;
    }
    base::runDetached(store_.setString(key_, text), kDraftTag);
}
