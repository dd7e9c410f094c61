#pragma once

#include <QHash>

#include "platform/key_value_box.h"

namespace platform {

// A box kept in one JSON file, rewritten whole and atomically on every change, so that a
// crash leaves either the old or the new content. With an empty path it lives in memory
// only (the fakes use that).
class FileKeyValueBox final : public KeyValueBox {
public:
    FileKeyValueBox(QString name, QString filePath);

    // Reads the file; a missing file is an empty box, an unreadable one fails.
    void load();
    void setFailWrites(bool fail) { failWrites_ = fail; }

    [[nodiscard]] QString name() const override { return name_; }
    [[nodiscard]] std::optional<QString> get(const QString& key) const override;
    [[nodiscard]] QStringList keys() const override { return order_; }
    [[nodiscard]] BoxEntries entries() const override;
    [[nodiscard]] int size() const override { return int(order_.size()); }

    QCoro::Task<> put(QString key, QString value) override;
    QCoro::Task<> putAll(BoxEntries entries) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<> clear() override;
    QCoro::Task<> replaceAll(BoxEntries entries) override;

private:
    void apply(const QString& key, const QString& value);
    void persist(const QStringList& order, const QHash<QString, QString>& values) const;
    void commit(QStringList order, QHash<QString, QString> values);

    const QString name_;
    const QString filePath_;
    QStringList order_;
    QHash<QString, QString> values_;
    bool failWrites_ = false;
};

}  // namespace platform
