/*
 * Declares a store that reads straight from a hash, while its writing methods share one gate that
 * counts and can refuse them.
 */
#pragma once

#include <QHash>

#include "platform/preferences_store.h"

namespace platform {

// Preferences in memory. Tests make writes fail to check that callers carry on.
class FakePreferencesStore final : public PreferencesStore {
public:
    [[nodiscard]] std::optional<PreferenceValue> value(const QString& key) const override;
    // In no particular order, as the hash gives them.
    [[nodiscard]] QStringList keys() const override { return values_.keys(); }
    QCoro::Task<> setValue(QString key, PreferenceValue value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<> clear() override;

    // Holds until switched back; reads still work.
    void setFailWrites(bool fail) { failWrites_ = fail; }
    [[nodiscard]] int writeCount() const { return writeCount_; }

private:
    // Throws to refuse a write, so call it before touching values_.
    void checkWrite();

    QHash<QString, PreferenceValue> values_;
    bool failWrites_ = false;
    int writeCount_ = 0;
};

}  // namespace platform
