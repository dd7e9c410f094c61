#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/firestore/fs_user.h"
#include "core/picker/contact_picker_model.h"

class ContactBook;

// The people a privacy choice names, picked among the member's phone contacts who have an
// account, without widgets: the candidates (loaded once), the search and the selection in
// the order it was made. Owned by the audience picker page; status and last-seen privacy
// both use it.
class AudiencePickerState final : public QObject {
    Q_OBJECT
public:
    static const QString kNoContactsText;
    static const QString kNoMatchesText;

    AudiencePickerState(QStringList initial, QString title, QObject* parent = nullptr);

    // Loads the candidates; a failure leaves none (the selection stays usable).
    [[nodiscard]] QCoro::Task<> load();

    void setQuery(const QString& text);
    void toggle(const QString& uid);

    [[nodiscard]] const QString& title() const { return title_; }
    [[nodiscard]] bool isLoading() const { return loading_; }
    [[nodiscard]] const QList<FsUser>& candidates() const { return candidates_; }
    // The initial ids first (also those no longer among the candidates), then those ticked.
    [[nodiscard]] const QStringList& selection() const { return selection_; }
    // The candidates the search lets through, in the candidates' order.
    [[nodiscard]] QList<PickerRow> rows() const;
    // Shown instead of the rows; empty while loading or while there are rows.
    [[nodiscard]] QString emptyText() const;

signals:
    void changed();

private:
    [[nodiscard]] QString shownName(const FsUser& user) const;
    [[nodiscard]] bool matches(const FsUser& user) const;

    QString title_;
    QStringList selection_;
    QString query_;
    QList<FsUser> candidates_;
    bool loading_ = true;
    ContactBook& book_;
};
