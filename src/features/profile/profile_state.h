#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "base/subscription.h"
#include "core/firestore/display_name_rule.h"
#include "core/firestore/fs_user.h"
#include "ui/glyph.h"

// My own profile, without widgets: my live record, the rows the page shows, the saves of
// the edit dialogs and the avatar change with its uploading flag. Every save takes the
// fields it does not change from the live record, so a stale copy never writes an old value
// back. Owned by the profile page.
class ProfileState final : public QObject {
    Q_OBJECT
public:
    struct Row {
        ui::Glyph icon;
        QString label;
        QString value;
        bool editable = true;
        bool placeholder = false;
    };
    enum class Field { Name, Username, About, Institution, Phone };

    static constexpr int kMaxName = DisplayNameRule::kMaxLength;
    static constexpr int kMaxAbout = 140;
    static constexpr int kAvatarMaxSide = 1024;

    explicit ProfileState(QObject* parent = nullptr);

    // Follows my record.
    void start();

    [[nodiscard]] bool hasValue() const { return hasValue_; }
    [[nodiscard]] const std::optional<FsUser>& me() const { return me_; }
    [[nodiscard]] bool isUploading() const { return uploading_; }
    [[nodiscard]] static QList<Row> rowsFor(const FsUser& user);
    // The dialog's text for a field: the current value, empty when absent.
    [[nodiscard]] QString editText(Field field) const;

    // What a dialog's "Save" gives; each writes only a changed value.
    void save(Field field, const QString& text);
    // The username dialog's check on "Save": the message under the field, empty when fine.
    [[nodiscard]] static QString usernameProblem(const QString& typed);
    // The name dialog's check on "Save", the same way: a name past the limit is refused.
    [[nodiscard]] static QString nameProblem(const QString& typed);
    // From the library or the camera; a pick that gives nothing ends it.
    void changeAvatar(bool camera);

signals:
    void changed();
    void message(const QString& text);

private:
    QCoro::Task<> write(FsUser base, QString displayName, QString username,
                        std::optional<QString> about, std::optional<QString> institution);
    QCoro::Task<> uploadAvatar(bool camera);

    base::Subscription subscription_;
    std::optional<FsUser> me_;
    bool hasValue_ = false;
    bool uploading_ = false;
};
