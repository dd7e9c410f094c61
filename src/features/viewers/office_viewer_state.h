#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <optional>

#include "base/subscription.h"

// The office viewer's state: the message's PDF rendition once the backend has one, the last
// conversion failure, and whether a conversion call is under way (at most one at a time).
// Owns the subscription to the message's "previewUrl"; the page only shows what it holds.
class OfficeViewerState final : public QObject {
    Q_OBJECT
public:
    enum class Body { Preview, Loading, Error };

    OfficeViewerState(QString chatId, QString messageId, QObject* parent = nullptr);
    ~OfficeViewerState() override;

    // Subscribes to the message, then starts a conversion.
    void start();
    // Runs a conversion unless one is under way ("Try again" too).
    void convert();

    [[nodiscard]] const std::optional<QString>& previewUrl() const { return previewUrl_; }
    [[nodiscard]] const std::optional<QString>& error() const { return error_; }
    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] Body body() const;
    // Calls made by this state so far.
    [[nodiscard]] int calls() const { return calls_; }

signals:
    void changed();

private:
    QCoro::Task<> runConversion();
    void setPreview(const QString& url);

    const QString chatId_;
    const QString messageId_;
    std::optional<QString> previewUrl_;
    std::optional<QString> error_;
    bool busy_ = false;
    int calls_ = 0;
    base::Subscription message_;
};
