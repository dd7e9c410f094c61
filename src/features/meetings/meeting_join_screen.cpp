#include "features/meetings/meeting_join_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/navigation/route_paths.h"
#include "features/home/tabs/empty_state.h"
#include "features/meetings/meeting_join_state.h"
#include "features/meetings/meeting_switch_tile.h"
#include "features/meetings/pending_requests_panel.h"
#include "features/meetings/request_join_panel.h"
#include "theme/app_theme.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/clear_layout.h"
#include "ui/glyph_view.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/scroll_column.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

namespace {

QLabel* text(const QString& value, int size, QFont::Weight weight, QWidget* parent) {
    auto* label = new ui::PlainLabel(value, parent);
    label->setFont(ui::Style::font(size, weight));
    label->setWordWrap(true);
    return label;
}

// A rounded card outlined in the theme's divider colour, read from the palette at every
// paint so that a theme switch redraws it (a colour baked into a style sheet would stay).
class LobbyCard final : public QFrame {
public:
    explicit LobbyCard(QWidget* parent) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ui::Style::divider(palette()), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

QFrame* card(QWidget* parent, const QString& name) {
    auto* frame = new LobbyCard(parent);
    frame->setObjectName(name);
    return frame;
}

ui::Glyph detailGlyph(const QString& label) {
    if (label == QLatin1String("Duration")) return ui::Glyph::Clock;
    if (label == QLatin1String("Participants")) return ui::Glyph::Groups;
    if (label == QLatin1String("Mode")) return ui::Glyph::Videocam;
    return ui::Glyph::Calendar;
}

}  // namespace

MeetingJoinScreen::MeetingJoinScreen(const QString& meetingId, QWidget* parent)
    : QWidget(parent), state_(new MeetingJoinState(meetingId, this)) {
    setObjectName(QStringLiteral("meeting_join_screen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new ui::AppBar(QStringLiteral("Join meeting"), this);
    auto* copy = new ui::IconButton(ui::Glyph::Link, QStringLiteral("Copy link"), bar);
    copy->setObjectName(QStringLiteral("app_bar_copy_link"));
    copy->setColor(Qt::white);
    bar->addAction(copy);
    column->addWidget(bar);

    body_ = new QStackedWidget(this);
    spinner_ = centredSpinner(body_);
    errorView_ = buildErrorView();
    meetingView_ = buildMeetingView();
    body_->addWidget(spinner_);
    body_->addWidget(errorView_);
    body_->addWidget(meetingView_);
    column->addWidget(body_, 1);

    connect(copy, &QAbstractButton::clicked, state_, &MeetingJoinState::copyLink);
    connect(state_, &MeetingJoinState::changed, this, &MeetingJoinScreen::sync);
    connect(state_, &MeetingJoinState::message, this, [this](const QString& message, int ms) {
        ui::SnackBarHost::of(this).showMessage(message, base::Millis(ms));
    });
    connect(state_, &MeetingJoinState::openRoom, this, [this](const StartCallRouteArgs& args) {
        // The lobby stays under the room.
        (void)ui::Navigator::require(this).push(route_paths::kStartCall, args.toExtra());
    });
    sync();
    state_->start();
}

QWidget* MeetingJoinScreen::buildErrorView() {
    auto* view = new QWidget(this);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(32, 32, 32, 32);
    column->addStretch(1);
    column->addWidget(new ui::GlyphView(ui::Glyph::BrokenImage, 56, QColor(0xE5, 0x39, 0x35), view),
                      0, Qt::AlignHCenter);
    errorText_ = text(QString(), 15, QFont::Normal, view);
    errorText_->setObjectName(QStringLiteral("lobby_error"));
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(errorText_);
    auto* back = new ui::Button(QStringLiteral("Back to Zelqo"), ui::Button::Kind::Outlined, view);
    back->setObjectName(QStringLiteral("back_to_zelqo"));
    column->addWidget(back, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(back, &QAbstractButton::clicked, this,
            [this] { ui::Navigator::require(this).go(route_paths::kHome); });
    return view;
}

QWidget* MeetingJoinScreen::buildMeetingView() {
    const ui::ScrollColumn scroll = ui::ScrollColumn::make(this, QMargins(16, 16, 16, 24), 12);
    QWidget* content = scroll.content;
    QVBoxLayout* column = scroll.column;

    QFrame* header = card(content, QStringLiteral("lobby_header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 14, 16, 14);
    headerRow->setSpacing(12);
    auto* avatar = new ui::GlyphView(ui::Glyph::Person, 40, AppTheme::brand(), header);
    headerRow->addWidget(avatar);
    auto* names = new QVBoxLayout;
    title_ = text(QString(), 20, QFont::Bold, header);
    title_->setObjectName(QStringLiteral("lobby_title"));
    hostedBy_ = text(QString(), 13, QFont::Normal, header);
    hostedBy_->setObjectName(QStringLiteral("lobby_hosted_by"));
    names->addWidget(title_);
    names->addWidget(hostedBy_);
    headerRow->addLayout(names, 1);
    column->addWidget(header);

    auto* detailBox = new QWidget(content);
    details_ = new QVBoxLayout(detailBox);
    details_->setContentsMargins(4, 0, 4, 0);
    details_->setSpacing(8);
    column->addWidget(detailBox);

    QFrame* linkBox = card(content, QStringLiteral("lobby_link_box"));
    auto* linkRow = new QHBoxLayout(linkBox);
    linkRow->setContentsMargins(12, 6, 6, 6);
    link_ = new ui::PlainLabel(linkBox);
    link_->setObjectName(QStringLiteral("lobby_link"));
    link_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    link_->setFont(mono);
    // A long link is cut at the box's edge instead of widening the page.
    link_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    linkRow->addWidget(link_, 1);
    auto* copy = new ui::IconButton(ui::Glyph::Link, QStringLiteral("Copy link"), linkBox);
    copy->setObjectName(QStringLiteral("link_box_copy"));
    linkRow->addWidget(copy);
    connect(copy, &QAbstractButton::clicked, state_, &MeetingJoinState::copyLink);
    column->addWidget(linkBox);

    ended_ = card(content, QStringLiteral("meeting_ended_card"));
    auto* endedRow = new QHBoxLayout(ended_);
    endedRow->setContentsMargins(16, 12, 16, 12);
    endedRow->addWidget(
        new ui::GlyphView(ui::Glyph::EventBusy, 22, ui::Style::secondaryText(palette()), ended_));
    endedRow->addWidget(text(QStringLiteral("Meeting ended"), 15, QFont::DemiBold, ended_), 1);
    column->addWidget(ended_);

    invite_ = new ui::Button(QStringLiteral("Invite a guest"), ui::Button::Kind::Outlined, content);
    invite_->setObjectName(QStringLiteral("invite_guest"));
    connect(invite_, &QAbstractButton::clicked, state_, &MeetingJoinState::inviteGuest);
    column->addWidget(invite_);

    passcodeBox_ = card(content, QStringLiteral("passcode_box"));
    auto* passColumn = new QVBoxLayout(passcodeBox_);
    passColumn->setContentsMargins(16, 14, 16, 14);
    passColumn->setSpacing(8);
    passColumn->addWidget(
        text(QStringLiteral("Enter meeting passcode"), 16, QFont::DemiBold, passcodeBox_));
    passColumn->addWidget(
        text(QStringLiteral("The host shared a code with the link — enter it here to join "
                            "instantly."),
             13, QFont::Normal, passcodeBox_));
    passcode_ = new QLineEdit(passcodeBox_);
    passcode_->setObjectName(QStringLiteral("passcode_field"));
    passcode_->setPlaceholderText(QStringLiteral("Passcode"));
    passcode_->setMaxLength(8);
    passcode_->setInputMethodHints(Qt::ImhDigitsOnly);
    passColumn->addWidget(passcode_);
    passcodeError_ = text(QString(), 12, QFont::Normal, passcodeBox_);
    passcodeError_->setObjectName(QStringLiteral("passcode_error"));
    passcodeError_->setStyleSheet(QStringLiteral("color: #E53935;"));
    passColumn->addWidget(passcodeError_);
    passcodeButton_ = new ui::Button(QStringLiteral("Join with passcode"), ui::Button::Kind::Filled,
                                     passcodeBox_);
    passcodeButton_->setObjectName(QStringLiteral("join_with_passcode"));
    passColumn->addWidget(passcodeButton_);
    const auto submit = [this] { state_->submitPasscode(passcode_->text()); };
    connect(passcodeButton_, &QAbstractButton::clicked, this, submit);
    connect(passcode_, &QLineEdit::returnPressed, this, submit);
    column->addWidget(passcodeBox_);

    request_ = new RequestJoinPanel(content);
    connect(request_, &RequestJoinPanel::requestClicked, state_, &MeetingJoinState::requestJoin);
    column->addWidget(request_);

    preJoin_ = new QWidget(content);
    auto* preColumn = new QVBoxLayout(preJoin_);
    preColumn->setContentsMargins(0, 0, 0, 0);
    preColumn->setSpacing(0);
    viewOnly_ = text(
        QStringLiteral("This is a webinar — you'll join view-only. Raise your hand in the meeting "
                       "and the host can invite you to speak."),
        13, QFont::Normal, preJoin_);
    viewOnly_->setObjectName(QStringLiteral("view_only_notice"));
    preColumn->addWidget(viewOnly_);
    mic_ = new MeetingSwitchTile(QStringLiteral("Join with microphone on"), {}, preJoin_);
    mic_->setObjectName(QStringLiteral("mic_switch"));
    cam_ = new MeetingSwitchTile(QStringLiteral("Join with camera on"), {}, preJoin_);
    cam_->setObjectName(QStringLiteral("cam_switch"));
    preColumn->addWidget(mic_);
    preColumn->addWidget(cam_);
    connect(mic_, &QAbstractButton::toggled, state_, &MeetingJoinState::setMicOn);
    connect(cam_, &QAbstractButton::toggled, state_, &MeetingJoinState::setCamOn);
    column->addWidget(preJoin_);

    join_ = new ui::Button(QString(), ui::Button::Kind::Filled, content);
    join_->setObjectName(QStringLiteral("lobby_join"));
    // The page's one action: a message never lies over it.
    ui::SnackBarHost::keepClear(join_);
    join_->setMinimumHeight(48);
    connect(join_, &QAbstractButton::clicked, state_, &MeetingJoinState::join);
    column->addWidget(join_);

    pending_ = new PendingRequestsPanel(content);
    connect(pending_, &PendingRequestsPanel::admitRequested, state_, &MeetingJoinState::admit);
    connect(pending_, &PendingRequestsPanel::declineRequested, state_, &MeetingJoinState::decline);
    column->addWidget(pending_);
    column->addStretch(1);
    return scroll.area;
}

void MeetingJoinScreen::sync() {
    const MeetingJoinState& s = *state_;
    if (s.isLoading()) {
        body_->setCurrentWidget(spinner_);
        return;
    }
    if (s.error() || !s.meeting()) {
        errorText_->setText(s.error().value_or(MeetingJoinState::kNotFound));
        body_->setCurrentWidget(errorView_);
        return;
    }
    body_->setCurrentWidget(meetingView_);
    ui::setPlainText(title_, s.meeting()->title);
    ui::setPlainText(hostedBy_, s.hostedBy());

    // The few rows are made anew with each snapshot.
    ui::clearLayout(details_);
    for (const MeetingJoinState::Detail& d : s.details()) {
        auto* row = new QWidget(details_->parentWidget());
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(new ui::GlyphView(detailGlyph(d.label), 20, AppTheme::brand(), row));
        auto* pair = new QVBoxLayout;
        pair->setSpacing(0);
        QLabel* label = text(d.label, 11, QFont::Normal, row);
        // The theme's secondary ink at every paint, not the one of the theme it was made in.
        label->setForegroundRole(QPalette::PlaceholderText);
        pair->addWidget(label);
        pair->addWidget(text(d.value, 14, QFont::DemiBold, row));
        line->addLayout(pair, 1);
        details_->addWidget(row);
    }
    link_->setText(s.link());
    ended_->setVisible(s.isEnded());
    invite_->setVisible(s.showsInviteGuest());
    passcodeBox_->setVisible(s.showsPasscodeBox());
    passcodeError_->setText(s.passcodeError().value_or(QString()));
    passcodeError_->setVisible(s.passcodeError().has_value());
    passcodeButton_->setText(s.passcodeBusy() ? QStringLiteral("…")
                                              : QStringLiteral("Join with passcode"));
    passcodeButton_->setEnabled(!s.passcodeBusy());
    request_->setVisible(s.showsRequestPanel() && s.requestPending().has_value());
    request_->setPending(s.requestPending().value_or(false));
    request_->setDeclined(s.requestDeclined());
    preJoin_->setVisible(s.showsPreJoin());
    viewOnly_->setVisible(s.showsViewOnlyNotice());
    mic_->setVisible(!s.showsViewOnlyNotice());
    cam_->setVisible(s.showsCameraSwitch());
    {
        const QSignalBlocker a(mic_);
        const QSignalBlocker b(cam_);
        mic_->setChecked(s.micOn());
        cam_->setChecked(s.camOn());
    }
    join_->setText(s.joinLabel());
    join_->setEnabled(s.joinAllowed());
    pending_->setRequests(s.showsPendingRequests() ? s.pendingRequests() : QList<JoinRequest>());
}
