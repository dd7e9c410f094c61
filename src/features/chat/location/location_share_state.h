#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include "base/date_time.h"

class LocationService;

// The location sheet's work without its widgets: a one-time pin or a live location for a
// chosen time, one action at a time. done() asks the sheet to close after a success; a
// failure leaves an error text and the entries enabled again.
class LocationShareState final : public QObject {
    Q_OBJECT
public:
    static constexpr base::Millis kFifteenMinutes{900 * 1000};
    static constexpr base::Millis kOneHour{3600 * 1000};

    explicit LocationShareState(QString chatId, QObject* parent = nullptr);

    [[nodiscard]] bool isBusy() const { return busy_; }
    // Empty while there is none; stays until another error replaces it.
    [[nodiscard]] const QString& error() const { return error_; }

    QCoro::Task<> sendStatic();
    QCoro::Task<> startLive(base::Millis duration);

signals:
    void changed();
    void done();

private:
    enum class Kind { Pin, Live };

    QCoro::Task<> share(Kind kind, base::Millis duration);
    void showError(const QString& text);

    const QString chatId_;
    LocationService& location_;
    bool busy_ = false;
    QString error_;
};
