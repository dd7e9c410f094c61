/*
 * Shows the member's own profile and lets them edit its rows and photo. ProfileState holds the
 * data: its changed() signal leads to sync(), which picks the loading, error or content page and
 * rebuilds the rows. A tap on an editable row starts edit(), which asks through a dialog until the
 * text passes its check and then hands it to the state to save. The camera button opens a sheet
 * whose answer goes to the state in the same way. Both flows are coroutines that check that the
 * screen still exists after each wait.
 */
#include "features/profile/profile_screen.h"

#include <qcoro/qcorotask.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "base/async.h"
#include "core/firestore/display_name_rule.h"
#include "features/chat/widgets/chat_avatar.h"
#include "features/profile/my_qr_screen.h"
#include "features/profile/profile_row.h"
#include "features/profile/profile_state.h"
#include "theme/app_theme.h"
#include "ui/app_bar.h"
#include "ui/avatar_colours.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/glyphs.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

namespace {

constexpr int kAvatar = 120;
using Field = ProfileState::Field;

struct Edit {
    QString title;
    QString hint;
    // For a single-line field 0 sets no limit, but the multi-line branch of askText() does not
    // test for 0 and would cut all text, so a multi-line edit needs a positive limit.
    int limit = 0;  // 0: none
    bool multiLine = false;
    bool username = false;
    // The limit is shown with a count as the member types and checked on "Save", never cut.
    bool counted = false;
};

Edit editOf(Field field) {
    switch (field) {
        case Field::Name:
            return {QStringLiteral("Your name"),
                    QStringLiteral("e.g. Dr. Meera Nair"),
                    ProfileState::kMaxName,
                    false,
                    false,
                    true};
        case Field::Username:
            return {QStringLiteral("Username"),
                    QStringLiteral("lowercase letters, numbers, underscores"), 24, false, true};
        case Field::About:
            return {QStringLiteral("About"), QStringLiteral("A short note about you"),
                    ProfileState::kMaxAbout, true};
        // Takes the fields not named above and sets no limit, so the text is accepted at whatever
        // length it is typed.
        default:
            return {QStringLiteral("Institution"),
                    QStringLiteral("Hospital, clinic, or university")};
    }
}

// One dialog with one field; the text as typed when "Save" is pressed, none otherwise.
QCoro::Task<std::optional<QString>> askText(QPointer<QWidget> context, Edit edit, QString initial,
                                            QString problem) {
    QList<ui::DialogButton> buttons{{QStringLiteral("Cancel"), false, ui::DialogButton::Kind::Text},
                                    {QStringLiteral("Save"), true, ui::DialogButton::Kind::Filled}};
    auto* dialog = new ui::Dialog(edit.title, problem, buttons);
    dialog->setObjectName(QStringLiteral("profile_edit_dialog"));
    // Shared by the field's handler and this coroutine, so the text can still be read after the
    // dialog has closed. It starts as the initial text because "Save" may be pressed without a
    // change.
    auto typed = std::make_shared<QString>(initial);
    QWidget* focus = nullptr;
    if (edit.multiLine) {
        auto* field = new QPlainTextEdit;
        field->setPlaceholderText(edit.hint);
        field->setPlainText(initial);
        field->setFixedHeight(84);
        QObject::connect(field, &QPlainTextEdit::textChanged, dialog,
                         [field, typed, limit = edit.limit] {
                             if (field->toPlainText().size() > limit) {
                                 // setPlainText() raises textChanged again, but the nested call
                                 // finds the text exactly at the limit and stops there. It also
                                 // resets the cursor, which is why the cursor is moved back to the
                                 // end.
                                 field->setPlainText(field->toPlainText().left(limit));
                                 field->moveCursor(QTextCursor::End);
                             }
                             *typed = field->toPlainText();
                         });
        dialog->setBody(field);
        focus = field;
    } else {
        auto* field = new QLineEdit;
        field->setPlaceholderText(edit.username ? QStringLiteral("@ ") + edit.hint : edit.hint);
        field->setText(initial);
        // A counted field gets no maximum length, since QLineEdit would cut the text and the
        // member could never see the count go over the limit.
        if (edit.limit > 0 && !edit.counted) field->setMaxLength(edit.limit);
        field->setMinimumHeight(42);
        QObject::connect(field, &QLineEdit::textChanged, dialog,
                         [typed](const QString& t) { *typed = t; });
        if (edit.counted) {
            auto* box = new QWidget;
            auto* column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(4);
            auto* count = new ui::PlainLabel(box);
            count->setObjectName(QStringLiteral("profile_edit_count"));
            count->setFont(ui::Style::font(12));
            const auto recount = [count, limit = edit.limit](const QString& t) {
                // Measured by the name rule and not by QString::size(), so the count need not
                // equal the number of code units. With a limit of 40, a length of 41 shows "41/40"
                // in the danger colour.
                const int length = DisplayNameRule::lengthOf(t);
                count->setText(QStringLiteral("%1/%2").arg(length).arg(limit));
                QPalette palette = count->palette();
                palette.setColor(QPalette::WindowText,
                                 length > limit ? ui::Style::current().danger
                                                : ui::Style::secondaryText(count->palette()));
                count->setPalette(palette);
            };
            // Called once by hand because the initial text was set before the signal is connected.
            recount(initial);
            QObject::connect(field, &QLineEdit::textChanged, count, recount);
            column->addWidget(field);
            column->addWidget(count, 0, Qt::AlignRight);
            dialog->setBody(box);
        } else {
            dialog->setBody(field);
        }
        focus = field;
    }
    if (!context) co_return std::nullopt;
    dialog->open(ui::Navigator::require(context));
    focus->setFocus(Qt::PopupFocusReason);
    const QVariant answer = co_await dialog->result();
    // "Save" carries true and "Cancel" false; an empty answer also converts to false, so it counts
    // as cancelled.
    if (!answer.toBool()) co_return std::nullopt;
    co_return *typed;
}

QAbstractButton* sourceEntry(const QString& label, int value, QWidget* parent) {
    auto* entry = new ui::Button(label, ui::Button::Kind::Text, parent);
    entry->setMinimumHeight(48);
    QObject::connect(entry, &QAbstractButton::clicked, entry, [entry, value] {
        // The navigator is looked up at the click because the entry is built before its sheet is
        // shown. The popped value becomes the result that chooseAvatarSource() waits for.
        if (ui::Navigator* nav = ui::Navigator::of(entry)) nav->pop(value);
    });
    return entry;
}

}  // namespace

ProfileScreen::ProfileScreen(QWidget* parent)
    : QWidget(parent),
      state_(new ProfileState(this)),
      stack_(new QStackedLayout),
      body_(new QWidget),
      rows_(new QVBoxLayout),
      avatar_(new ChatAvatar(kAvatar)),
      uploading_(new BusyIndicator(18)) {
    setObjectName(QStringLiteral("ProfileScreen"));
    auto* bar = new ui::AppBar(QStringLiteral("Profile"), this);
    auto* qr = new ui::IconButton(ui::Glyph::Apps, QStringLiteral("Share my contact"), bar);
    qr->setColor(Qt::white);
    bar->addAction(qr);
    connect(qr, &QAbstractButton::clicked, this,
            [this] { (void)ui::Navigator::require(this).pushPage(new MyQrScreen); });

    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new BusyIndicator(36, loading), 0, Qt::AlignCenter);
    auto* missing = new ui::PlainLabel(QStringLiteral("Couldn't load your profile."));
    missing->setAlignment(Qt::AlignCenter);

    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(6);
    auto* avatarBox = new QWidget(body_);
    avatarBox->setFixedSize(kAvatar, kAvatar);
    avatar_->setParent(avatarBox);
    avatar_->setIcon(ui::Glyph::Person);
    avatar_->setColours(ui::avatarFill(palette()), ui::avatarInk(palette()));
    auto* tap = new ui::IconButton(ui::Glyph::Camera, 34, avatarBox);
    tap->setFill(AppTheme::brand());
    tap->setColor(Qt::white);
    tap->setToolTip(QStringLiteral("Change photo"));
    tap->move(kAvatar - 36, kAvatar - 36);
    uploading_->setParent(avatarBox);
    // Shares its centre with the camera button: 84 + 17 and 92 + 9 both give 101. Being added to
    // the box later, it is drawn on top of the button.
    uploading_->move(kAvatar - 28, kAvatar - 28);
    uploading_->hide();
    column->addWidget(avatarBox, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    column->addLayout(rows_);
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body_);

    // The order matters: sync() selects these pages by index, 0 for loading, 1 for the error and 2
    // for the content.
    stack_->addWidget(loading);
    stack_->addWidget(missing);
    stack_->addWidget(scroll);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(bar);
    page->addLayout(stack_, 1);

    connect(tap, &QAbstractButton::clicked, this, [this] {
        base::runDetached(chooseAvatarSource(), QStringLiteral("[profile] avatar source "));
    });
    connect(state_, &ProfileState::changed, this, &ProfileScreen::sync);
    connect(state_, &ProfileState::message, this,
            [this](const QString& text) { ui::SnackBarHost::of(this).showMessage(text); });
    // Started after the signals are connected, so that nothing it emits at once is missed; the
    // sync() after it sets the first page even if nothing was emitted.
    state_->start();
    sync();
}

void ProfileScreen::sync() {
    // No value yet means still loading, while a value without a record means that the profile
    // could not be loaded.
    if (!state_->hasValue()) {
        stack_->setCurrentIndex(0);
        return;
    }
    if (!state_->me()) {
        stack_->setCurrentIndex(1);
        return;
    }
    stack_->setCurrentIndex(2);
    const FsUser& me = *state_->me();
    avatar_->setUrl(me.avatarUrl.value_or(QString()));
    uploading_->setVisible(state_->isUploading());
    // The rows are rebuilt from nothing on each change. takeAt() hands over the layout item, which
    // is deleted here, but the widget is a child of body_ and must go separately; deleteLater()
    // keeps it alive until control is back in the event loop, in case its own signal led here.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const QList<ProfileState::Row> rows = ProfileState::rowsFor(me);
    for (int i = 0; i < rows.size(); ++i) {
        const ProfileState::Row& row = rows.at(i);
        auto* line =
            new ProfileRow(row.icon, row.label, row.value, row.editable, row.placeholder, body_);
        if (row.editable) {
            connect(line, &QAbstractButton::clicked, this,
                    [this, i] { base::runDetached(edit(i), QStringLiteral("[profile] edit ")); });
        }
        rows_->addWidget(line);
    }
}

QCoro::Task<> ProfileScreen::edit(int index) {
    QPointer<ProfileScreen> self(this);
    // The row number is used directly as the Field value, so rowsFor() must list its rows in the
    // order of that enum; a row moved in only one of them would open the wrong editor.
    const Field field = static_cast<Field>(index);
    const Edit what = editOf(field);
    QString text = state_->editText(field);
    QString problem;
    for (;;) {
        const std::optional<QString> typed =
            co_await askText(QPointer<QWidget>(this), what, text, problem);
        // Leaves without saving if the screen went away during the wait or the dialog was
        // cancelled.
        if (!self || !typed) co_return;
        text = *typed;
        // The username and the name's length are checked when "Save" is pressed; the dialog
        // comes back with the message and the text as typed.
        problem = what.username          ? ProfileState::usernameProblem(text)
                  : field == Field::Name ? ProfileState::nameProblem(text)
                                         : QString();
        // Only the username and the name can fail here. A rejected text goes round again as the
        // next dialog's initial text, with the problem shown in it, so the member corrects it
        // rather than retyping it.
        if (problem.isEmpty()) break;
    }
    state_->save(field, text);
}

QCoro::Task<> ProfileScreen::chooseAvatarSource() {
    QPointer<ProfileScreen> self(this);
    // A tap during an upload is ignored, so the sheet cannot start a second photo change on top of
    // the first.
    if (state_->isUploading()) co_return;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 16);
    column->addWidget(sourceEntry(QStringLiteral("Choose from library"), 0, content));
    column->addWidget(sourceEntry(QStringLiteral("Take photo"), 1, content));
    const QVariant source = co_await ui::BottomSheet::show(this, content);
    // Tests for validity and not for zero, because 0 is a real choice, the library. A sheet closed
    // without a choice gives an invalid value and changes nothing.
    if (!self || !source.isValid()) co_return;
    // True asks for the camera and false for the library, following the values given to the two
    // entries above.
    state_->changeAvatar(source.toInt() == 1);
}
