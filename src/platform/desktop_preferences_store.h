#pragma once

#include <QMap>
#include <QVariant>
#include <memory>

#include "platform/preferences_store.h"

class QSettings;

namespace platform {

// Preferences in one INI file through QSettings. Each value keeps its type: the file holds
// one section per type, so a reader never mistakes "1" for true.
class DesktopPreferencesStore final : public PreferencesStore {
public:
    explicit DesktopPreferencesStore(const QString& filePath);
    ~DesktopPreferencesStore() override;

    [[nodiscard]] std::optional<PreferenceValue> value(const QString& key) const override;
    [[nodiscard]] QStringList keys() const override;
    QCoro::Task<> setValue(QString key, PreferenceValue value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<> clear() override;

private:
    using Entries = QMap<QString, QVariant>;
    [[nodiscard]] Entries entries() const;
    void removeEverywhere(const QString& key);
    // Writes the file; when that fails, puts `before` back in memory and throws.
    void commit(const Entries& before);

    std::unique_ptr<QSettings> settings_;
};

}  // namespace platform
