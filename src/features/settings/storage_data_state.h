#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QStringList>
#include <optional>

// The storage page's state: the measured size of the program's caches (its own temporary
// folder, the image cache and the document cache) and whether they are being emptied.
// Received media on its way to the album and photos waiting to be sent are work, not what
// was opened: they are neither counted nor cleared. StorageDataScreen owns it.
class StorageDataState final : public QObject {
    Q_OBJECT
public:
    explicit StorageDataState(QObject* parent = nullptr);

    [[nodiscard]] const std::optional<qint64>& size() const { return size_; }
    [[nodiscard]] bool clearing() const { return clearing_; }
    // The folders measured and emptied.
    [[nodiscard]] static QStringList folders();
    // The folders inside them that are left out.
    [[nodiscard]] static QStringList sparedFolders();

    // Measures again ("Measuring…" meanwhile).
    [[nodiscard]] QCoro::Task<> refresh();
    // Empties the caches; the error text when the image cache could not be emptied (the
    // other folders are then left as they are). A second call while one runs does nothing.
    [[nodiscard]] QCoro::Task<std::optional<QString>> clear();

signals:
    void changed();

private:
    std::optional<qint64> size_;
    bool clearing_ = false;
};
