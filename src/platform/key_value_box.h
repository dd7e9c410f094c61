#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

using BoxEntries = QList<QPair<QString, QString>>;

// One named box of string values on disk. Keys keep the order in which they were first
// put. Reads come from memory; a write completes once the whole box is on disk.
class KeyValueBox {
public:
    virtual ~KeyValueBox() = default;

    [[nodiscard]] virtual QString name() const = 0;
    [[nodiscard]] virtual std::optional<QString> get(const QString& key) const = 0;
    [[nodiscard]] virtual QStringList keys() const = 0;
    [[nodiscard]] virtual BoxEntries entries() const = 0;
    [[nodiscard]] virtual int size() const = 0;

    virtual QCoro::Task<> put(QString key, QString value) = 0;
    virtual QCoro::Task<> putAll(BoxEntries entries) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
    virtual QCoro::Task<> clear() = 0;
    // Replaces the whole content in one write (a sync that rewrites the box).
    virtual QCoro::Task<> replaceAll(BoxEntries entries) = 0;
};

}  // namespace platform
