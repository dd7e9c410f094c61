#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "core/errors/failure_text.h"
#include "core/firestore/fs_user.h"

class ColleagueLookup;
class ContactBook;

// One row of the colleague picker, as the list draws it.
struct PickerRow final {
    QString uid;
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> avatarUrl;
    QString monogram;
    bool alreadyIn = false;
    bool selected = false;

    friend bool operator==(const PickerRow&, const PickerRow&) = default;
};

// The state of the colleague picker: the colleagues from the member's phone book, the
// search, the selection and the confirm step, with the texts the screen shows. It knows no
// widget; ContactPickerScreen draws it and forwards taps, typing and the two add dialogs.
class ContactPickerModel final : public QObject {
    Q_OBJECT
public:
    // The caller's work with the chosen colleagues; the picker waits for it.
    using ConfirmFn = std::function<QCoro::Task<>(QList<FsUser>)>;

    struct Options {
        QString title;
        QString actionLabel;
        ConfirmFn confirm;
        bool multiSelect = false;
        QSet<QString> alreadyIn;
        // What a failed confirm was, for its words ("Couldn't call: You can't call this person.").
        FailedAction failedAction = FailedAction::AddMembers;
    };

    static constexpr int kMaxNumbers = 1500;
    static constexpr int kQueriesInFlight = 4;
    static constexpr int kMinDigits = 6;

    explicit ContactPickerModel(Options options, QObject* parent = nullptr);
    ~ContactPickerModel() override;

    // Loads the candidates from the phone book when the screen opens; they are loaded again
    // whenever the phone book changes.
    [[nodiscard]] QCoro::Task<> load();

    void setQuery(const QString& text);
    // A tap on a candidate (or a user found by phone or username, with `force`).
    [[nodiscard]] QCoro::Task<> toggle(FsUser user, bool force = false);
    // The floating button: confirms the selected candidates.
    [[nodiscard]] QCoro::Task<> confirmSelection();
    // The caller's confirm step ended without going anywhere (the member closed a sheet it
    // asked with): the picker takes taps again.
    void confirmDeclined();
    // The texts of the two add dialogs (as typed, trimmed by the dialog).
    [[nodiscard]] QCoro::Task<> addByPhone(QString text);
    [[nodiscard]] QCoro::Task<> addByUsername(QString text);

    [[nodiscard]] const Options& options() const { return options_; }
    void setFailedAction(FailedAction action) { options_.failedAction = action; }
    [[nodiscard]] bool isLoading() const { return loading_; }
    [[nodiscard]] bool isBusy() const { return busy_; }
    [[nodiscard]] const QString& query() const { return query_; }
    [[nodiscard]] const QList<FsUser>& candidates() const { return candidates_; }
    [[nodiscard]] const QSet<QString>& selection() const { return selection_; }
    [[nodiscard]] int selectedCount() const { return int(selection_.size()); }

    // The candidates the search lets through, as rows.
    [[nodiscard]] QList<PickerRow> rows() const;
    [[nodiscard]] PickerRow rowFor(const FsUser& user) const;
    [[nodiscard]] std::optional<FsUser> candidate(const QString& uid) const;
    [[nodiscard]] QString titleText() const;
    // Shown when no row passes; empty while there are rows or while loading.
    [[nodiscard]] QString emptyText() const;
    // Whether the floating confirm button shows, and its label.
    [[nodiscard]] bool showsConfirmButton() const;
    [[nodiscard]] QString confirmLabel() const;

    static const QString kNoContactsText;

signals:
    void changed();
    // A snack bar for the screen to show.
    void message(const QString& text);

private:
    // `announce`: a failure is told in a snack bar too.
    [[nodiscard]] QCoro::Task<> reload(bool announce);
    [[nodiscard]] QCoro::Task<> commit(QList<FsUser> users);
    [[nodiscard]] QCoro::Task<QList<FsUser>> queryCandidates(QStringList numbers, QString me);
    [[nodiscard]] QString sortKey(const FsUser& user) const;
    void sortCandidates();
    [[nodiscard]] bool matches(const FsUser& user) const;

    Options options_;
    ColleagueLookup& lookup_;
    ContactBook& book_;
    QList<FsUser> candidates_;
    QSet<QString> selection_;
    bool loading_ = true;
    bool loadedOnce_ = false;
    quint64 loadGeneration_ = 0;
    std::optional<QString> loadError_;
    QString query_;
    bool busy_ = false;
};
