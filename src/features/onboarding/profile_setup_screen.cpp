/*
 * Builds the first-run form and keeps its view in step with a child ProfileSetupState that holds
 * the data. Typing, a click on the photo and "Done" go straight to that state; its changed signal
 * comes back to sync(), which sets the photo, the mark after the username and the message below it
 * from the state alone. Messages go to the snack bar host, and the route that follows a save goes
 * to the Navigator. The pages of the mark stack are known by number, so the constructor, sync()
 * and usernameMark() must agree on their order.
 */
#include "features/onboarding/profile_setup_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/firestore/username_rule.h"
#include "features/auth/auth_widgets.h"
#include "features/onboarding/profile_setup_state.h"
#include "ui/app_bar.h"
#include "ui/glyph_view.h"
#include "ui/glyphs.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

namespace {

constexpr int kColumnWidth = 440;
const QColor kAvailable(0x2E, 0x7D, 0x32);
const QColor kTaken(0xD3, 0x2F, 0x2F);

// A text field drawn as one box with an "@" in front and a mark at its end.
class HandleBox final : public QWidget {
public:
    explicit HandleBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_Hover); }
    void setFocused(bool focused) {
        focused_ = focused;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        p.setBrush(pal.color(QPalette::AlternateBase));
        const qreal stroke = focused_ ? 2 : 1;
        p.setPen(QPen(focused_ ? ui::Style::current().brand : ui::Style::divider(pal), stroke));
        // The pen is centred on the outline, so the box is inset by half the stroke: 1 px when
        // focused, 0.5 px otherwise. Without that, the outer half of the line would be cut off at
        // the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2),
                          14, 14);
    }

private:
    bool focused_ = false;
};

// Passes focus changes on to the box, since the field inside gets the focus and the box does not.
// The filter is a child of the box, so box_ stays valid while events arrive.
class FocusWatch final : public QObject {
public:
    FocusWatch(QObject* watched, HandleBox* box) : QObject(box), box_(box) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) box_->setFocused(true);
        if (event->type() == QEvent::FocusOut) box_->setFocused(false);
        // False lets the field handle the event too; true would swallow it and the field would not
        // react to its focus.
        return false;
    }

private:
    HandleBox* box_;
};

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    return auth_ui::label(text, 13, QFont::DemiBold, true, parent);
}

}  // namespace

AvatarPicker::AvatarPicker(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("profile_avatar"));
    setCursor(Qt::PointingHandCursor);
    // With kRadius 56 this is 116 x 116: a circle of 112 with 2 px around it.
    setFixedSize(sizeHint());
}

// sync() calls this on every change of the state, so an unchanged path returns before the image is
// read again. A file that cannot be loaded gives a null pixmap, which is drawn as the person icon,
// like an empty path.
void AvatarPicker::setPhoto(const QString& path) {
    if (path == path_) return;
    path_ = path;
    photo_ = path.isEmpty() ? QPixmap() : QPixmap(path);
    update();
}

void AvatarPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(2, 2, 2 * kRadius, 2 * kRadius);
    QPainterPath clip;
    clip.addEllipse(circle);
    p.setPen(Qt::NoPen);
    QColor ground = ui::Style::current().brand;
    ground.setAlphaF(ui::Style::isDark(palette()) ? 0.28 : 0.14);
    p.setBrush(ground);
    p.drawEllipse(circle);
    if (!photo_.isNull()) {
        p.save();
        p.setClipPath(clip);
        // Scaled in device pixels to stay sharp on dense screens, and by expanding, so that the
        // shorter side still fills the circle. At a ratio of 2, a 600 x 300 image becomes 448 x
        // 224 where 224 x 224 is wanted.
        const QPixmap scaled =
            photo_.scaled(circle.size().toSize() * devicePixelRatioF(),
                          Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QSizeF want = circle.size() * devicePixelRatioF();
        // Takes the middle of the longer side: in that example x starts at (448 - 224) / 2 = 112
        // and y at 0, so equal strips are lost left and right.
        const QRectF source((scaled.width() - want.width()) / 2,
                            (scaled.height() - want.height()) / 2, want.width(), want.height());
        p.drawPixmap(circle, scaled, source);
        // The clip has to end here, because the badge drawn below reaches past the circle.
        p.restore();
    } else {
        QColor person = ui::Style::current().brand;
        person.setAlphaF(0.55);
        ui::Glyphs::paint(p, ui::Glyph::Person, circle.adjusted(26, 24, -26, -28), person);
    }
    // The circle ends at 114, so the badge spans 80 to 114. The ring under it adds 2 px and ends
    // at 116, exactly the widget's edge; anything larger would be cut off.
    const QRectF badge(circle.right() - 34, circle.bottom() - 34, 34, 34);
    p.setBrush(ui::Style::surface(palette()));
    p.drawEllipse(badge.adjusted(-2, -2, 2, 2));
    p.setBrush(ui::Style::current().brand);
    p.drawEllipse(badge);
    ui::Glyphs::paint(p, ui::Glyph::Camera, badge.adjusted(8, 8, -8, -8), Qt::white);
}

ProfileSetupScreen::ProfileSetupScreen(QWidget* parent)
    : QWidget(parent), state_(new ProfileSetupState(this)) {
    setObjectName(QStringLiteral("ProfileSetupScreen"));
    setAutoFillBackground(true);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* bar = new ui::AppBar(QStringLiteral("Set up your profile"), this);
    bar->setBranded(false);
    page->addWidget(bar);

    auto* outer = new QHBoxLayout;
    outer->setContentsMargins(24, 16, 24, 32);
    page->addLayout(outer, 1);
    auto* column = new QWidget(this);
    column->setMaximumWidth(kColumnWidth);
    outer->addWidget(column);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    avatar_ = new AvatarPicker(column);
    layout->addWidget(avatar_, 0, Qt::AlignHCenter);
    layout->addSpacing(28);

    layout->addWidget(fieldLabel(QStringLiteral("Display name"), column));
    layout->addSpacing(6);
    name_ = new QLineEdit(column);
    name_->setObjectName(QStringLiteral("profile_name"));
    name_->setPlaceholderText(QStringLiteral("e.g., Dr. Asha Menon"));
    name_->setFont(ui::Style::font(15));
    layout->addWidget(name_);
    layout->addSpacing(18);

    layout->addWidget(fieldLabel(QStringLiteral("Username"), column));
    layout->addSpacing(6);
    auto* handle = new HandleBox(column);
    auto* handleRow = new QHBoxLayout(handle);
    handleRow->setContentsMargins(16, 0, 12, 0);
    handleRow->setSpacing(2);
    auto* at = auth_ui::label(QStringLiteral("@"), 15, QFont::DemiBold, true, handle);
    at->setWordWrap(false);
    handleRow->addWidget(at);
    username_ = new QLineEdit(handle);
    username_->setObjectName(QStringLiteral("profile_username"));
    username_->setPlaceholderText(QStringLiteral("unique handle (3-24 chars)"));
    username_->setMaxLength(UsernameRule::kMaxLength);
    username_->setFont(ui::Style::font(15));
    username_->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    // The box draws the frame and the ground, so the field must show neither of its own.
    username_->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; padding: 14px 4px; }"));
    new FocusWatch(username_, handle);
    handleRow->addWidget(username_, 1);
    mark_ = new QStackedWidget(handle);
    mark_->setFixedSize(22, 22);
    auto* none = new QWidget(mark_);
    // Page 0 is empty; the spinner, tick and cross that follow are pages 1, 2 and 3. The stack has
    // a fixed size, so the field keeps its width when a mark appears.
    mark_->addWidget(none);
    auto* spinnerBox = new QWidget(mark_);
    auto* spinnerLayout = new QHBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(auth_ui::spinner(18, std::nullopt, spinnerBox), 0, Qt::AlignCenter);
    mark_->addWidget(spinnerBox);
    mark_->addWidget(new ui::GlyphView(ui::Glyph::Tick, 22, kAvailable, mark_));
    mark_->addWidget(new ui::GlyphView(ui::Glyph::Cross, 22, kTaken, mark_));
    handleRow->addWidget(mark_);
    layout->addWidget(handle);
    usernameProblem_ = auth_ui::label(QString(), 12, QFont::Normal, true, column);
    usernameProblem_->setObjectName(QStringLiteral("profile_username_problem"));
    usernameProblem_->setStyleSheet(QStringLiteral("color: %1;").arg(kTaken.name()));
    usernameProblem_->hide();
    layout->addWidget(usernameProblem_);
    layout->addSpacing(10);
    layout->addWidget(auth_ui::label(
        QStringLiteral("Your username is how others find and tag you in groups (e.g., @dr_asha)."),
        12, QFont::Normal, true, column));

    layout->addStretch(1);
    done_ = new SignInButton(QStringLiteral("Done"), SignInButton::Kind::Filled, 52, column);
    done_->setObjectName(QStringLiteral("profile_done"));
    ui::SnackBarHost::keepClear(done_);
    layout->addWidget(done_);

    connect(avatar_, &QAbstractButton::clicked, state_, &ProfileSetupState::pickAvatar);
    // textChanged also fires when code sets the text. sync() never writes to this field, so the
    // way back through changed cannot loop.
    connect(username_, &QLineEdit::textChanged, state_, &ProfileSetupState::checkUsername);
    connect(done_, &QAbstractButton::clicked, this,
            [this] { state_->submit(name_->text(), username_->text()); });
    connect(state_, &ProfileSetupState::changed, this, &ProfileSetupScreen::sync);
    connect(state_, &ProfileSetupState::snackBar, this,
            [this](const QString& text) { ui::SnackBarHost::of(this).showMessage(text); });
    connect(state_, &ProfileSetupState::goRoute, this, [this](const QString& path) {
        if (ui::Navigator* nav = ui::Navigator::of(this)) nav->go(path);
    });
    // No changed signal has come yet, so the first view is set here.
    sync();
}

QString ProfileSetupScreen::usernameMark() const {
    switch (mark_->currentIndex()) {
        case 1:
            return QStringLiteral("checking");
        case 2:
            return QStringLiteral("available");
        case 3:
            return QStringLiteral("taken");
        default:
            return QString();
    }
}

void ProfileSetupScreen::sync() {
    avatar_->setPhoto(state_->photo().value_or(QString()));
    int mark = 0;
    // checking() is asked first, because available() keeps the previous answer while a new check
    // runs. An empty optional equals neither true nor false, so a failed check leaves the mark at
    // 0.
    if (state_->checking())
        mark = 1;
    else if (state_->available() == true)
        mark = 2;
    else if (state_->available() == false)
        mark = 3;
    mark_->setCurrentIndex(mark);
    usernameProblem_->setText(state_->usernameProblem());
    usernameProblem_->setVisible(!state_->usernameProblem().isEmpty());
}

// isHidden() tells whether the label itself was hidden. isVisible() would also be false while the
// screen is not shown yet, and a message would then read as empty.
QString ProfileSetupScreen::usernameProblem() const {
    return usernameProblem_->isHidden() ? QString() : usernameProblem_->text();
}
