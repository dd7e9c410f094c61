#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <optional>

#include "base/subscription.h"
#include "core/firestore/fs_user.h"

// My contact card, without widgets: my live record, the card's vCard and share texts, and
// the share and copy actions with their messages. Owned by the QR page.
class MyQrState final : public QObject {
    Q_OBJECT
public:
    explicit MyQrState(QObject* parent = nullptr);

    void start();

    [[nodiscard]] const std::optional<FsUser>& me() const { return me_; }
    // Empty while there is no record.
    [[nodiscard]] QString vcard() const;
    [[nodiscard]] QString shareText() const;

    void share();
    void copyHandle();

signals:
    void changed();
    void message(const QString& text);

private:
    QCoro::Task<> shareNow(QString text);
    QCoro::Task<> copyNow(QString handle);

    base::Subscription subscription_;
    std::optional<FsUser> me_;
};
