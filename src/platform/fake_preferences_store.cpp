/*
 * Keeps preferences in a hash; every change passes checkWrite() first, so a refused one leaves the
 * values as they were.
 */
#include "platform/fake_preferences_store.h"

#include "base/errors.h"

namespace platform {

std::optional<PreferenceValue> FakePreferencesStore::value(const QString& key) const {
    auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<> FakePreferencesStore::setValue(QString key, PreferenceValue value) {
    checkWrite();
    values_.insert(key, std::move(value));
    co_return;
}

QCoro::Task<> FakePreferencesStore::remove(QString key) {
    // Counts as a write even when the key is missing.
    checkWrite();
    values_.remove(key);
    co_return;
}

QCoro::Task<> FakePreferencesStore::clear() {
    checkWrite();
    values_.clear();
    co_return;
}

void FakePreferencesStore::checkWrite() {
    // Counted before the refusal, so writeCount() includes failed attempts.
    ++writeCount_;
    if (failWrites_) throw base::Error(QStringLiteral("Preferences are not writable (fake)"));
}

}  // namespace platform
