#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "ui/glyph.h"

// Where a privacy page keeps its choice: the account's, in the member's document (what
// others are served), and this computer's local copy of it. Status and last-seen privacy each
// have one.
class PrivacyChoiceStore {
public:
    using Lists = QHash<QString, QStringList>;  // by list name ("except", "only")
    struct Choice {
        QString mode;
        Lists lists;
        friend bool operator==(const Choice&, const Choice&) = default;
    };
    virtual ~PrivacyChoiceStore() = default;
    // The local copy.
    [[nodiscard]] virtual QString mode() const = 0;
    [[nodiscard]] virtual Lists lists() const = 0;
    // The account's choice, read from the backend; none when nobody is signed in.
    virtual QCoro::Task<std::optional<Choice>> account() = 0;
    virtual QCoro::Task<> saveMode(QString mode) = 0;
    virtual QCoro::Task<> saveList(QString list, QStringList uids) = 0;
    // Writes the account's choice.
    virtual QCoro::Task<> mirror(QString mode, Lists lists) = 0;
};

// One choice of a privacy page. A choice with a list names the people it hides from or
// shares with, and is edited in the audience picker.
struct PrivacyChoice final {
    QString mode;
    ui::Glyph icon = ui::Glyph::Person;
    QString title;
    QString subtitle;  // of a choice without a list, or of a list choice that is not current
    QString list;      // empty: the choice has no list
    QString emptyHint;
    QString countPrefix;  // "Hidden from ", "Visible to "
    QString editTip;
    QString pickerTitle;

    // "My contacts except…", the same on every privacy page, with its list's name.
    [[nodiscard]] static PrivacyChoice contactsExcept(const QString& list);
};

// The state of a privacy page, without widgets: the current mode, the lists, the loading and
// saving flags that disable every control, and the texts of the cards. It shows the account's
// choice once read (the local copy follows it), so that a change never starts from another
// computer's stale copy. Choosing a list mode, or its card again, asks for the picker at once.
// Owned by the page.
class PrivacyChoiceState final : public QObject {
    Q_OBJECT
public:
    PrivacyChoiceState(QList<PrivacyChoice> choices, PrivacyChoiceStore& store,
                       QObject* parent = nullptr);

    [[nodiscard]] const QList<PrivacyChoice>& choices() const { return choices_; }
    [[nodiscard]] const QString& mode() const { return mode_; }
    [[nodiscard]] QStringList list(const QString& name) const { return lists_.value(name); }
    [[nodiscard]] bool isSaving() const { return saving_; }
    // Until the account's choice is read; nothing can be chosen meanwhile.
    [[nodiscard]] bool isLoading() const { return loading_; }
    [[nodiscard]] bool isBusy() const { return loading_ || saving_; }

    // Reads the account's choice.
    void start();
    [[nodiscard]] QString subtitleOf(const PrivacyChoice& choice) const;
    // The pencil of the current list choice.
    [[nodiscard]] bool editsList(const PrivacyChoice& choice) const;

    void choose(const QString& mode);
    void editList(const QString& list);
    // The picker's answer; nothing when it was left without "Done".
    void applyPicked(const QString& list, const std::optional<QStringList>& uids);

signals:
    void changed();
    void message(const QString& text);
    // The page opens the audience picker for `list` with its current people.
    void pickerWanted(const QString& list, const QString& title, const QStringList& uids);

private:
    QCoro::Task<> load();
    QCoro::Task<> storeMode(QString mode);
    QCoro::Task<> storeList(QString list, QStringList uids);
    QCoro::Task<> mirror();
    [[nodiscard]] const PrivacyChoice* choiceOf(const QString& mode) const;

    QList<PrivacyChoice> choices_;
    PrivacyChoiceStore& store_;
    QString mode_;
    PrivacyChoiceStore::Lists lists_;
    bool loading_ = true;
    bool saving_ = false;
};
