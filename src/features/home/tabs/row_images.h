#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <optional>

class QWidget;

// Pictures of the rows that delegates paint: from the image cache when in memory, otherwise
// loaded once, after which the view is repainted. Keeps the scaled copies it has drawn. Owned
// by the view's tab.
class RowImages final : public QObject {
    Q_OBJECT
public:
    explicit RowImages(QWidget* viewport, QObject* parent = nullptr);

    // The picture scaled to fill `size` (cropped), or none while it loads or when it cannot be
    // had (then `failed` tells which).
    [[nodiscard]] std::optional<QPixmap> picture(const QString& url, QSize size, qreal ratio);
    [[nodiscard]] bool failed(const QString& url) const { return failed_.contains(url); }

private:
    QCoro::Task<> load(QString url);

    QPointer<QWidget> viewport_;
    QSet<QString> loading_;
    QSet<QString> failed_;
    QHash<QString, QPixmap> scaled_;
};
