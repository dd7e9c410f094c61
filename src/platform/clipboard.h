#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The system clipboard.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    [[nodiscard]] static Clipboard& instance();

    virtual QCoro::Task<> setText(QString text) = 0;
    // Local files, offered to other programs as file links (and their paths as text).
    virtual QCoro::Task<> setFiles(QStringList paths) = 0;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> text() = 0;
    // A picture on the clipboard (a screenshot), or none.
    [[nodiscard]] virtual QCoro::Task<std::optional<QImage>> image() { co_return std::nullopt; }
};

}  // namespace platform
