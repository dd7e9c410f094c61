/*
 * Draws the form for starting a meeting now or planning one, while a state object holds the
 * values. A control passes the user's edit to a setter of the state, and the state's `changed`
 * signal runs sync(), which writes the values back to the widgets, except for the title and
 * description. Two other signals end the page: one puts the call page in its place, the other
 * shows a bar for the new meeting. Date, time, group and invitees are chosen through coroutines
 * that open a dialog, sheet or page; the form's existence is checked before an answer is stored.
 */
#include "features/meetings/schedule_meeting_screen.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "base/async.h"
#include "base/clock.h"
#include "core/firestore/chats_repo.h"
#include "core/navigation/route_paths.h"
#include "core/views/contact_picker_screen.h"
#include "features/meetings/group_pick_sheet.h"
#include "features/meetings/meeting_link.h"
#include "features/meetings/meeting_switch_tile.h"
#include "features/meetings/schedule_meeting_state.h"
#include "features/meetings/scheduled_meeting_bar.h"
#include "platform/clipboard.h"
#include "theme/app_theme.h"
#include "ui/app_bar.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/clear_layout.h"
#include "ui/date_format.h"
#include "ui/dialog.h"
#include "ui/glyph_view.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new ui::PlainLabel(text, parent);
    label->setFont(ui::Style::font(15, QFont::DemiBold));
    label->setContentsMargins(0, 8, 0, 0);
    return label;
}

// Border and padding add up to 12 in both cases, 2 + 10 when selected and 1 + 11 when not, so the
// card's content does not shift when the selection changes. The selected fill is a colour at alpha
// 28 of 255, about 11 %, which HexArgb writes first, as in "#1c007061".
QString selectableSheet(bool selected) {
    const QString brand = AppTheme::brand().name();
    return selected
               ? QStringLiteral(
                     "QPushButton { text-align: left; border: 2px solid %1; border-radius: 12px;"
                     " background: %2; padding: 10px; }")
                     .arg(brand, QColor(0, 0x70, 0x61, 28).name(QColor::HexArgb))
               : QStringLiteral(
                     "QPushButton { text-align: left; background: transparent; border: 1px solid "
                     "#C8C8C8; border-radius: "
                     "12px;"
                     " padding: 11px; }");
}

// A type card: its name, its description and a check mark when selected.
QPushButton* modeCard(const QString& name, const QString& description, QWidget* parent) {
    auto* card = new QPushButton(parent);
    card->setCursor(Qt::PointingHandCursor);
    // A push button takes its size hint from its own text and icon, and this one has neither, so
    // the height for the labels inside is set by hand.
    card->setMinimumHeight(118);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    auto* top = new QHBoxLayout;
    auto* title = new ui::PlainLabel(name, card);
    title->setFont(ui::Style::font(15, QFont::DemiBold));
    // Clicks on the labels must reach the card, which is the one button here.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(title, 1);
    auto* check = new ui::GlyphView(ui::Glyph::CheckCircle, 20, AppTheme::brand(), card);
    // setSelected() finds the mark by this name. Both cards use the same one, which works because
    // the search starts from a single card.
    check->setObjectName(QStringLiteral("mode_check"));
    top->addWidget(check);
    column->addLayout(top);
    auto* text = new ui::PlainLabel(description, card);
    text->setWordWrap(true);
    text->setFont(ui::Style::font(12));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(text);
    column->addStretch(1);
    return card;
}

void setSelected(QPushButton* card, bool selected) {
    card->setStyleSheet(selectableSheet(selected));
    if (auto* check = card->findChild<QWidget*>(QStringLiteral("mode_check")))
        check->setVisible(selected);
}

// Makes a tile with no text of its own yet; sync() writes it from the state, for date and time as
// a caption and a value on two lines.
QPushButton* tile(const QString& label, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(56);
    button->setProperty("label", label);
    return button;
}

// Runs when the picker confirms its choice. Either page may be gone by then, so both are held by
// QPointer. The invitees are stored first and the picker is closed after that, through the
// navigator found from the form; without the form there is nowhere to store them, and nothing is
// done.
QCoro::Task<> confirmInvitees(QPointer<ScheduleMeetingScreen> page, QPointer<QWidget> picker,
                              QList<FsUser> chosen) {
    if (!page) co_return;
    page->state().addInvitees(chosen);
    if (picker) ui::Navigator::require(page).removePage(picker);
}

}  // namespace

ScheduleMeetingScreen::ScheduleMeetingScreen(QWidget* parent)
    : QWidget(parent), state_(new ScheduleMeetingState(this)) {
    setObjectName(QStringLiteral("schedule_meeting_screen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ui::AppBar(QStringLiteral("Meetings"), this));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The form takes the width of the view, and with no horizontal bar long texts have to wrap
    // instead of running off to the side.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Creates the widgets that sync() writes to, so it has to run before `changed` is connected
    // and before the first sync() below.
    scroll->setWidget(buildForm());
    column->addWidget(scroll, 1);

    connect(state_, &ScheduleMeetingState::changed, this, &ScheduleMeetingScreen::sync);
    connect(state_, &ScheduleMeetingState::message, this, [this](const QString& text, int ms) {
        ui::SnackBarHost::of(this).showMessage(text, base::Millis(ms));
    });
    connect(state_, &ScheduleMeetingState::enterRoom, this, [this](const StartCallRouteArgs& args) {
        // The navigator is looked up while this page is still inside it. The form is removed
        // before the call page is pushed, so leaving the call does not lead back to a form that
        // has been used.
        ui::Navigator& nav = ui::Navigator::require(this);
        nav.removePage(this);
        (void)nav.push(route_paths::kStartCall, args.toExtra());
    });
    connect(state_, &ScheduleMeetingState::scheduled, this, [this](const FsMeeting& meeting) {
        ui::Navigator& nav = ui::Navigator::require(this);
        // The bar is given the navigator and not this page, which is removed in the next step.
        ScheduledMeetingBar::show(nav, meeting);
        nav.removePage(this);
    });
    // Fills in the starting values without waiting for a first change.
    sync();
}

// Builds the form from top to bottom and connects each control to the state. The returned widget
// has no parent until the scroll area takes it over. Tile texts, selection, switch positions and
// visibility are left to sync(), so they have one source.
QWidget* ScheduleMeetingScreen::buildForm() {
    auto* content = new QWidget;
    // Tiles and chips are outlined boxes here, not the app's filled buttons.
    const QString brand = AppTheme::brand().name();
    // The selectors name the three tiles and the "chip" property, so Start, Schedule and the other
    // buttons keep their usual look. A single arg() is enough, since it replaces both places
    // marked %1.
    content->setStyleSheet(
        QStringLiteral(
            "QPushButton#date_tile, QPushButton#time_tile, QPushButton#group_tile {"
            " background: transparent; color: palette(window-text); border: 1px solid #C8C8C8;"
            " border-radius: 12px; text-align: left; padding: 6px 12px; font-weight: normal; }"
            "QPushButton[chip=\"true\"] { background: transparent; color: palette(window-text);"
            " border: 1px solid #C8C8C8; border-radius: 14px; padding: 4px 8px; min-width: 0;"
            " font-weight: normal; }"
            "QPushButton[chip=\"true\"]:checked { background: %1; color: white; border-color: %1; "
            "}")
            .arg(brand));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 32);
    column->setSpacing(10);

    auto* instant = new QFrame(content);
    instant->setObjectName(QStringLiteral("instant_card"));
    instant->setStyleSheet(QStringLiteral("#instant_card { border-radius: 14px; background: %1; }")
                               .arg(QColor(0, 0x70, 0x61, 28).name(QColor::HexArgb)));
    auto* instantRow = new QHBoxLayout(instant);
    instantRow->setContentsMargins(14, 14, 14, 14);
    instantRow->setSpacing(12);
    instantRow->addWidget(new ui::GlyphView(ui::Glyph::VideoCall, 32, AppTheme::brand(), instant));
    auto* instantText = new QVBoxLayout;
    auto* instantTitle = new ui::PlainLabel(QStringLiteral("Start instant meeting"), instant);
    instantTitle->setFont(ui::Style::font(16, QFont::DemiBold));
    instantText->addWidget(instantTitle);
    instantText->addWidget(
        new ui::PlainLabel(QStringLiteral("Generate a link and join now"), instant));
    instantRow->addLayout(instantText, 1);
    start_ = new ui::Button(QStringLiteral("Start"), ui::Button::Kind::Filled, instant);
    start_->setObjectName(QStringLiteral("start_instant"));
    instantRow->addWidget(start_);
    connect(start_, &QAbstractButton::clicked, state_, &ScheduleMeetingState::startInstant);
    column->addWidget(instant);

    column->addWidget(heading(QStringLiteral("Meeting type"), content));
    auto* modes = new QHBoxLayout;
    modes->setSpacing(10);
    interactive_ = modeCard(
        QStringLiteral("Interactive"),
        QStringLiteral("Everyone can talk & turn on video. Best for small case discussions."),
        content);
    interactive_->setObjectName(QStringLiteral("mode_interactive"));
    webinar_ = modeCard(
        QStringLiteral("Webinar"),
        QStringLiteral(
            "Only hosts & speakers present; up to 250 attend view-only and raise a hand to "
            "speak."),
        content);
    webinar_->setObjectName(QStringLiteral("mode_webinar"));
    modes->addWidget(interactive_);
    modes->addWidget(webinar_);
    // A click only tells the state. The border and check mark move when `changed` comes back
    // through sync().
    connect(interactive_, &QPushButton::clicked, this,
            [this] { state_->setMode(FsMeetingMode::Interactive); });
    connect(webinar_, &QPushButton::clicked, this,
            [this] { state_->setMode(FsMeetingMode::Webinar); });
    column->addLayout(modes);

    column->addWidget(heading(QStringLiteral("Or schedule for later"), content));
    // The state's title is put in before the signal is connected, so this does not count as an
    // edit. It is read only here: sync() leaves the field alone and cannot disturb someone typing.
    title_ = new QLineEdit(state_->title(), content);
    title_->setObjectName(QStringLiteral("meeting_title"));
    title_->setPlaceholderText(QStringLiteral("Meeting title"));
    connect(title_, &QLineEdit::textChanged, state_, &ScheduleMeetingState::setTitle);
    column->addWidget(title_);
    description_ = new QPlainTextEdit(content);
    description_->setObjectName(QStringLiteral("meeting_description"));
    description_->setPlaceholderText(
        QStringLiteral("Description (optional) — Shown to attendees and used as the "
                       "YouTube description when published"));
    description_->setFixedHeight(76);
    // This signal carries no text, unlike the one of the title field, so the lambda reads it from
    // the editor.
    connect(description_, &QPlainTextEdit::textChanged, this,
            [this] { state_->setDescription(description_->toPlainText()); });
    column->addWidget(description_);

    auto* when = new QHBoxLayout;
    when->setSpacing(10);
    date_ = tile(QStringLiteral("Date"), content);
    date_->setObjectName(QStringLiteral("date_tile"));
    time_ = tile(QStringLiteral("Time"), content);
    time_->setObjectName(QStringLiteral("time_tile"));
    when->addWidget(date_);
    when->addWidget(time_);
    // A slot cannot wait for the dialog, so the coroutine runs detached; the text is the label
    // passed along with it. The time and group tiles and the invite button work the same way.
    connect(date_, &QPushButton::clicked, this,
            [this] { base::runDetached(pickDate(), QStringLiteral("[meetings] pick date ")); });
    connect(time_, &QPushButton::clicked, this,
            [this] { base::runDetached(pickTime(), QStringLiteral("[meetings] pick time ")); });
    column->addLayout(when);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const int minutes : ScheduleMeetingState::kDurations) {
        auto* chip = new QPushButton(QString::number(minutes) + QStringLiteral(" min"), content);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setObjectName(QStringLiteral("duration_%1").arg(minutes));
        // Set before the chip is first shown, because Qt does not apply a style sheet again when a
        // property changes later.
        chip->setProperty("chip", true);
        chip->setMinimumHeight(30);
        // `clicked` is not sent by setChecked(), so sync() can check the chips without calling
        // setDuration() again.
        connect(chip, &QPushButton::clicked, this,
                [this, minutes] { state_->setDuration(minutes); });
        chips->addWidget(chip);
        // sync() pairs this list with kDurations by index, so the chips must be added in that
        // order, with none left out.
        durations_.append(chip);
    }
    column->addLayout(chips);

    video_ = new MeetingSwitchTile(QStringLiteral("Start with video on"), {}, content);
    waiting_ = new MeetingSwitchTile(QStringLiteral("Waiting room"),
                                     QStringLiteral("Host admits each participant"), content);
    record_ =
        new MeetingSwitchTile(QStringLiteral("Auto-record"),
                              QStringLiteral("Saved in Videos/Zelqo on this computer"), content);
    // Unlike `clicked`, `toggled` is also sent when code calls setChecked(). That is why sync()
    // blocks the signals of the switches while it sets them.
    connect(video_, &QAbstractButton::toggled, state_, &ScheduleMeetingState::setVideoOn);
    connect(waiting_, &QAbstractButton::toggled, state_, &ScheduleMeetingState::setWaitingRoom);
    connect(record_, &QAbstractButton::toggled, state_, &ScheduleMeetingState::setAutoRecord);
    column->addWidget(video_);
    column->addWidget(waiting_);
    column->addWidget(record_);

    column->addWidget(heading(QStringLiteral("Invite participants"), content));
    // The chips have a box and layout of their own, so syncChips() can clear them without touching
    // the rest of the form.
    chipsBox_ = new QWidget(content);
    chips_ = new QVBoxLayout(chipsBox_);
    chips_->setContentsMargins(0, 0, 0, 0);
    chips_->setSpacing(6);
    column->addWidget(chipsBox_);
    auto* invite =
        new ui::Button(QStringLiteral("Invite Zelqo members"), ui::Button::Kind::Outlined, content);
    invite->setObjectName(QStringLiteral("invite_members"));
    connect(invite, &QAbstractButton::clicked, this, [this] {
        base::runDetached(openInvitePicker(), QStringLiteral("[meetings] invite picker "));
    });
    column->addWidget(invite);

    column->addWidget(heading(QStringLiteral("Send link to a group"), content));
    auto* groupRow = new QHBoxLayout;
    group_ = tile(QString(), content);
    group_->setObjectName(QStringLiteral("group_tile"));
    connect(group_, &QPushButton::clicked, this,
            [this] { base::runDetached(pickGroup(), QStringLiteral("[meetings] pick group ")); });
    groupRow->addWidget(group_, 1);
    auto* clearGroup = new ui::IconButton(ui::Glyph::Close, QStringLiteral("Clear"), content);
    // The button has no member of its own; sync() finds it by this name to hide it while no group
    // is chosen.
    clearGroup->setObjectName(QStringLiteral("clear_group"));
    connect(clearGroup, &QAbstractButton::clicked, this,
            [this] { state_->setGroup(std::nullopt); });
    groupRow->addWidget(clearGroup);
    column->addLayout(groupRow);
    groupNote_ = new ui::PlainLabel(
        QStringLiteral("The join link will be posted in this group chat."), content);
    column->addWidget(groupNote_);

    passcodeSwitch_ = new MeetingSwitchTile(
        QStringLiteral("Add meeting passcode"),
        QStringLiteral("Anyone with the link + this code joins instantly — no host "
                       "approval needed."),
        content);
    passcodeSwitch_->setObjectName(QStringLiteral("passcode_switch"));
    connect(passcodeSwitch_, &QAbstractButton::toggled, state_,
            &ScheduleMeetingState::togglePasscode);
    column->addWidget(passcodeSwitch_);
    // Field and buttons share one widget, so sync() can show or hide the whole row with the
    // passcode switch.
    passcodeRow_ = new QWidget(content);
    auto* passLine = new QHBoxLayout(passcodeRow_);
    passLine->setContentsMargins(0, 0, 0, 0);
    passcode_ = new QLineEdit(passcodeRow_);
    passcode_->setObjectName(QStringLiteral("passcode_field"));
    passcode_->setPlaceholderText(QStringLiteral("Passcode"));
    passcode_->setMaxLength(8);
    passcode_->setInputMethodHints(Qt::ImhDigitsOnly);
    // `textEdited` is sent for the user's typing but not for setText(), so a code that sync()
    // writes into the field is not sent back to the state as an edit.
    connect(passcode_, &QLineEdit::textEdited, state_, &ScheduleMeetingState::setPasscode);
    passLine->addWidget(passcode_, 1);
    auto* fresh = new ui::Button(QStringLiteral("New code"), ui::Button::Kind::Text, passcodeRow_);
    fresh->setObjectName(QStringLiteral("new_code"));
    connect(fresh, &QAbstractButton::clicked, state_, &ScheduleMeetingState::newPasscode);
    passLine->addWidget(fresh);
    auto* copy = new ui::Button(QStringLiteral("Copy"), ui::Button::Kind::Text, passcodeRow_);
    copy->setObjectName(QStringLiteral("copy_code"));
    connect(copy, &QAbstractButton::clicked, this, [this] {
        base::runDetached(platform::Clipboard::instance().setText(passcode_->text()),
                          QStringLiteral("[meetings] copy passcode "));
        ui::SnackBarHost::of(this).showMessage(QStringLiteral("Passcode copied"));
    });
    passLine->addWidget(copy);
    column->addWidget(passcodeRow_);

    schedule_ =
        new ui::Button(QStringLiteral("Schedule meeting"), ui::Button::Kind::Filled, content);
    schedule_->setObjectName(QStringLiteral("schedule_meeting"));
    schedule_->setMinimumHeight(48);
    connect(schedule_, &QAbstractButton::clicked, state_, &ScheduleMeetingState::scheduleForLater);
    column->addSpacing(8);
    column->addWidget(schedule_);
    // Takes up the spare height on a tall window, so the rows above keep theirs.
    column->addStretch(1);
    return content;
}

// Writes the whole state to the widgets, once from the constructor and then on each change. It may
// run in the middle of a user's edit, so it must neither send values back to the state nor disturb
// the field being typed in.
void ScheduleMeetingScreen::sync() {
    const ScheduleMeetingState& s = *state_;
    setSelected(interactive_, s.mode() == FsMeetingMode::Interactive);
    setSelected(webinar_, s.mode() == FsMeetingMode::Webinar);
    // Both tiles show parts of the one start time, the day here and the clock time in the next.
    date_->setText(QStringLiteral("Date\n") + ui::DateFormat::format(s.start(), u"EEE, MMM d"));
    time_->setText(QStringLiteral("Time\n") + ui::DateFormat::format(s.start(), u"h:mm a"));
    // The chip whose entry in kDurations equals the duration is checked and the others are
    // unchecked, since no button group does this for them. A duration that is not in the table
    // leaves all of them unchecked.
    for (qsizetype i = 0; i < durations_.size(); ++i)
        durations_[i]->setChecked(s.duration().count() ==
                                  ScheduleMeetingState::kDurations[size_t(i)]);
    const auto setSwitch = [](MeetingSwitchTile* sw, bool on) {
        // Without the blocker setChecked() would send `toggled`, which calls the state's setter
        // again from inside an update that the state itself caused.
        const QSignalBlocker block(sw);
        sw->setChecked(on);
        sw->update();
    };
    setSwitch(video_, s.videoOn());
    setSwitch(waiting_, s.waitingRoom());
    setSwitch(record_, s.autoRecord());
    setSwitch(passcodeSwitch_, s.passcodeEnabled());
    passcodeRow_->setVisible(s.passcodeEnabled());
    // setText() moves the cursor to the end. Skipping an equal text keeps the cursor in place
    // while someone corrects a digit in the middle of the code.
    if (passcode_->text() != s.passcode()) passcode_->setText(s.passcode());
    group_->setText(s.group() ? GroupPickSheet::titleOf(*s.group())
                              : QStringLiteral("Choose a group (optional)  ›"));
    // The search covers all descendants of the page. It works in the constructor's first call too,
    // since the form is already inside the scroll area by then.
    if (auto* clear = findChild<QWidget*>(QStringLiteral("clear_group")))
        clear->setVisible(s.group().has_value());
    groupNote_->setVisible(s.group().has_value());
    // Both buttons are disabled while the state is busy, so a meeting cannot be started or
    // scheduled twice, nor one begun while the other is under way.
    start_->setEnabled(!s.isBusy());
    schedule_->setEnabled(!s.isBusy());
    schedule_->setText(s.isBusy() ? QStringLiteral("…") : QStringLiteral("Schedule meeting"));
    syncChips();
}

// Rebuilds all chips from the state's invitees on each change, so adding and removing people need
// no code of their own here.
void ScheduleMeetingScreen::syncChips() {
    ui::clearLayout(chips_);
    for (const FsUser& user : state_->invitees()) {
        auto* chip = new QFrame(chipsBox_);
        chip->setObjectName(QStringLiteral("invitee_chip"));
        // Only the chip's own frame gets the border; without the name in the selector the name
        // label would have one too.
        chip->setStyleSheet(
            QStringLiteral("#invitee_chip { border: 1px solid #C8C8C8; border-radius: 16px; }"));
        auto* line = new QHBoxLayout(chip);
        line->setContentsMargins(8, 2, 2, 2);
        line->addWidget(new ui::GlyphView(ui::Glyph::Person, 18, AppTheme::brand(), chip));
        auto* name = new ui::PlainLabel(chip);
        name->setMaximumWidth(180);
        // The name is cut to the same 180 as the label's maximum width, so a long one ends in "…"
        // and is not clipped. The text is put into its shown form first, so that the measured text
        // is the one that appears.
        name->setText(name->fontMetrics().elidedText(
            ui::shownText(ScheduleMeetingState::chipName(user)), Qt::ElideRight, 180));
        line->addWidget(name);
        auto* remove = new ui::IconButton(ui::Glyph::Close, 24, chip);
        remove->setObjectName(QStringLiteral("remove_invitee"));
        // `user` belongs to the state's list, which removing someone changes, so the lambda keeps
        // a copy of the uid.
        const QString uid = user.uid;
        connect(remove, &QAbstractButton::clicked, this,
                [this, uid] { state_->removeInvitee(uid); });
        line->addWidget(remove);
        // The alignment keeps a chip as wide as its content; without it the layout would stretch
        // it across the form.
        chips_->addWidget(chip, 0, Qt::AlignLeft);
    }
}

QCoro::Task<> ScheduleMeetingScreen::pickDate() {
    // The user can leave the form while the dialog is open, and the coroutine then resumes with no
    // page behind `this`. After the wait, members are reached only through this pointer.
    QPointer<ScheduleMeetingScreen> self(this);
    const base::DateTime now = base::Clock::instance().now();
    auto* calendar = new QCalendarWidget;
    calendar->setMinimumDate(now.toLocalTime().date());
    // 24 * 365 = 8760 hours ahead: opened on 10 March 2025, the calendar ends at 10 March 2026.
    calendar->setMaximumDate((now + std::chrono::hours(24 * 365)).toLocalTime().date());
    calendar->setSelectedDate(state_->start().toLocalTime().date());
    // The dialog takes its body with it when it closes: keep the choice apart.
    auto chosen = std::make_shared<QDate>(calendar->selectedDate());
    // The calendar is the context object, so the connection ends with it. The date itself lives on
    // in the coroutine's own share of `chosen`, which starts as the selected day, so OK without a
    // click keeps that day.
    connect(calendar, &QCalendarWidget::selectionChanged, calendar,
            [calendar, chosen] { *chosen = calendar->selectedDate(); });
    const QList<ui::DialogButton> buttons{
        {QStringLiteral("Cancel"), false},
        {QStringLiteral("OK"), true, ui::DialogButton::Kind::Filled}};
    auto* dialog = new ui::Dialog(QStringLiteral("Date"), QString(), buttons);
    dialog->setBody(calendar);
    dialog->open(ui::Navigator::require(this));
    const QVariant answer = co_await dialog->result();
    // The page is checked before anything else. Cancel answers false, and an empty QVariant also
    // converts to false, so in both cases the date stays as it was.
    if (!self || !answer.toBool()) co_return;
    self->state_->setDate(*chosen);
}

// Works like pickDate(): the value is copied out of the editor at each change, because the editor
// does not outlast the dialog.
QCoro::Task<> ScheduleMeetingScreen::pickTime() {
    QPointer<ScheduleMeetingScreen> self(this);
    auto* edit = new QTimeEdit(state_->start().toLocalTime().time());
    // "AP" shows a capital AM or PM, so 14:30 reads as "2:30 PM".
    edit->setDisplayFormat(QStringLiteral("h:mm AP"));
    // Read from the editor before any change, so OK without an edit gives back the time that was
    // shown.
    auto chosen = std::make_shared<QTime>(edit->time());
    connect(edit, &QTimeEdit::timeChanged, edit, [chosen](QTime t) { *chosen = t; });
    const QList<ui::DialogButton> buttons{
        {QStringLiteral("Cancel"), false},
        {QStringLiteral("OK"), true, ui::DialogButton::Kind::Filled}};
    auto* dialog = new ui::Dialog(QStringLiteral("Time"), QString(), buttons);
    dialog->setBody(edit);
    dialog->open(ui::Navigator::require(this));
    const QVariant answer = co_await dialog->result();
    if (!self || !answer.toBool()) co_return;
    self->state_->setTime(*chosen);
}

// Waits twice, first for the sheet and then for the chat to load, so the page is checked after
// each wait. An invalid answer, or an id for which no chat is found, leaves the group as it was;
// only the button next to the tile clears it.
QCoro::Task<> ScheduleMeetingScreen::pickGroup() {
    QPointer<ScheduleMeetingScreen> self(this);
    const QVariant answer = co_await ui::BottomSheet::show(this, new GroupPickSheet);
    if (!self || !answer.isValid()) co_return;
    // The sheet answers with an id only, while the state needs the whole chat, for one thing to
    // show its title on the tile.
    const std::optional<FsChat> chat = co_await ChatsRepo::instance().getChat(answer.toString());
    if (!self || !chat) co_return;
    self->state_->setGroup(*chat);
}

QCoro::Task<> ScheduleMeetingScreen::openInvitePicker() {
    QPointer<ScheduleMeetingScreen> self(this);
    // The callback must name the picker page, but is itself an argument of that page's
    // constructor. Both therefore share this box, which is empty at first and filled as soon as
    // the page exists. It holds a QPointer, so it reads as null once the picker has been deleted.
    auto picker = std::make_shared<QPointer<QWidget>>();
    auto* page = new ContactPickerScreen(
        QStringLiteral("Invite participants"), QStringLiteral("Invite"),
        [self, picker](QList<FsUser> chosen) {
            return confirmInvitees(self, *picker, std::move(chosen));
        },
        true, state_->inviteeIds());
    *picker = page;
    (void)ui::Navigator::require(this).pushPage(page);
    // Nothing is awaited here: the rest happens in the callback. The co_return makes this a
    // coroutine all the same, so it yields the task that runDetached() is given.
    co_return;
}
