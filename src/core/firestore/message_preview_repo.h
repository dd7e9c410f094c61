#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

#include "base/stream.h"

namespace backend {
class Backend;
}

// The backend's PDF rendition of a message's office attachment: its live "previewUrl" and
// the function that makes it. One instance per environment.
class MessagePreviewRepo final {
public:
    static constexpr char kFunction[] = "generateOfficePreviewNow";

    MessagePreviewRepo();
    [[nodiscard]] static MessagePreviewRepo& instance();

    // The message's preview URL, trimmed; none while it has none (or the message is missing).
    [[nodiscard]] base::Stream<std::optional<QString>> watchPreviewUrl(
        const QString& chatId, const QString& messageId) const;
    // Asks the backend to convert now; the URL when its answer names one. A result that is
    // not a map fails; backend failures reach the caller as BackendError.
    [[nodiscard]] QCoro::Task<std::optional<QString>> generateOfficePreviewNow(
        QString chatId, QString messageId) const;

private:
    backend::Backend& backend_;
};
