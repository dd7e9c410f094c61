/*
 * Lays out the form for a new group and forwards each edit to NewGroupState, which holds the
 * draft. The switches take their starting values from the state before any signal is connected, so
 * building the page does not write back to it. Both "Next" buttons, in the bar and below the form,
 * lead to next(), which asks the state for a draft and opens the member picker only if it gets
 * one. Notices from the state appear as a short message on the page.
 */
#include "features/group/new_group_screen.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/firestore/chats_repo.h"
#include "features/group/group_add_members_screen.h"
#include "features/group/new_group_state.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/glyphs.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

namespace {

// Counted in QString units (UTF-16), so a character outside the basic plane, such as many emoji,
// takes two.
constexpr int kMaxDescription = 1000;

// The placeholder picture: a pale green circle with a groups icon and a camera badge.
class GroupPicturePlaceholder final : public QWidget {
public:
    // The fixed square makes the ellipse drawn over the whole rect a circle.
    explicit GroupPicturePlaceholder(QWidget* parent) : QWidget(parent) { setFixedSize(96, 96); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor pale = ui::Style::current().brand;
        pale.setAlphaF(0.15);
        // Without this the default pen would draw a thin outline around the pale disc.
        p.setPen(Qt::NoPen);
        p.setBrush(pale);
        p.drawEllipse(rect());
        // The 40 px icon is centred: 28 + 40 + 28 = 96.
        ui::Glyphs::paint(p, ui::Glyph::Groups, QRectF(28, 28, 40, 40), ui::Style::current().brand);
        // The badge ends at 68 + 26 = 94. Half of its 2 px outline falls outside, reaching 95, so
        // the ring is not clipped at the widget's 96 px edge.
        const QRectF badge(68, 68, 26, 26);
        p.setBrush(ui::Style::current().brand);
        // The ring has the surface colour, which sets the badge apart from the disc beneath it.
        p.setPen(QPen(ui::Style::surface(palette()), 2));
        p.drawEllipse(badge);
        // An inset of 5 px on each side leaves a 16 px glyph in the 26 px badge.
        ui::Glyphs::paint(p, ui::Glyph::Camera, badge.adjusted(5, 5, -5, -5), Qt::white);
    }
};

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new ui::PlainLabel(text, parent);
    label->setFont(ui::Style::font(13, QFont::DemiBold));
    return label;
}

// Adds the switch, and under it the subtitle if there is one, to the end of the column, so the
// order of the calls is the order on the page. An empty subtitle creates no label and leaves no
// gap.
QCheckBox* permissionSwitch(const QString& title, const QString& subtitle, bool on, QWidget* parent,
                            QVBoxLayout* column) {
    auto* box = new QCheckBox(title, parent);
    box->setChecked(on);
    box->setFont(ui::Style::font(15));
    box->setMinimumHeight(36);
    column->addWidget(box);
    if (!subtitle.isEmpty()) {
        auto* sub = new ui::PlainLabel(subtitle, parent);
        sub->setFont(ui::Style::font(12));
        sub->setContentsMargins(28, 0, 0, 6);
        sub->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(sub);
    }
    return box;
}

}  // namespace

NewGroupScreen::NewGroupScreen(QWidget* parent) : QWidget(parent), state_(new NewGroupState(this)) {
    setObjectName(QStringLiteral("new_group_screen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new ui::AppBar(QStringLiteral("New group"), this);
    auto* nextAction = new ui::Button(QStringLiteral("Next"), ui::Button::Kind::Text, bar);
    nextAction->setFont(ui::Style::font(15, QFont::DemiBold));
    nextAction->setAccent(Qt::white);
    bar->addAction(nextAction);
    outer->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    // Lets the form follow the scroll area's width; otherwise it would keep its own size when the
    // window changes.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(scroll);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(new GroupPicturePlaceholder(form), 0, Qt::AlignHCenter);
    column->addWidget(fieldLabel(QStringLiteral("Group name"), form));
    name_ = new QLineEdit(form);
    name_->setPlaceholderText(QStringLiteral("e.g. Cardiology residents 2026"));
    // The field itself enforces the limit, for typed and pasted text alike, so setName is not
    // handed a longer name from here.
    name_->setMaxLength(ChatsRepo::kMaxGroupTitle);
    name_->setMinimumHeight(44);
    column->addWidget(name_);
    column->addWidget(fieldLabel(QStringLiteral("Description (optional)"), form));
    description_ = new QPlainTextEdit(form);
    description_->setPlaceholderText(QStringLiteral("What this group is about"));
    description_->setFixedHeight(84);
    column->addWidget(description_);
    auto* heading = new ui::PlainLabel(QStringLiteral("Permissions"), form);
    heading->setFont(ui::Style::font(13, QFont::Bold));
    heading->setForegroundRole(QPalette::PlaceholderText);
    heading->setContentsMargins(0, 10, 0, 0);
    column->addWidget(heading);
    // The starting positions come from the state's draft, so the switches and the draft agree
    // before the first click.
    const GroupDraft& flags = state_->flags();
    approval_ = permissionSwitch(QStringLiteral("Admin approval to join"),
                                 QStringLiteral("New members must be approved by an admin"),
                                 flags.approvalRequired, form, column);
    onlyAdminsAdd_ = permissionSwitch(QStringLiteral("Only admins can add members"), QString(),
                                      flags.onlyAdminsCanAddMembers, form, column);
    onlyAdminsMessage_ = permissionSwitch(QStringLiteral("Only admins can send messages"),
                                          QStringLiteral("Useful for announcements"),
                                          flags.onlyAdminsCanMessage, form, column);
    auto* next =
        new ui::Button(QStringLiteral("Next — add members"), ui::Button::Kind::Filled, form);
    next->setMinimumHeight(48);
    next_ = next;
    column->addSpacing(8);
    column->addWidget(next);
    // Takes the spare height in a tall window, keeping the fields together at the top.
    column->addStretch(1);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    connect(name_, &QLineEdit::textChanged, state_, &NewGroupState::setName);
    // QPlainTextEdit has no length limit of its own, so the text is cut here. setPlainText emits
    // textChanged again and this lambda runs nested: 1003 characters are cut to 1000, the inner
    // run finds nothing to cut and stores them, and the outer run stores the same text once more.
    // The size check is what ends the recursion.
    connect(description_, &QPlainTextEdit::textChanged, state_, [this] {
        QString text = description_->toPlainText();
        if (text.size() > kMaxDescription) {
            text.truncate(kMaxDescription);
            description_->setPlainText(text);
        }
        state_->setDescription(text);
    });
    connect(approval_, &QCheckBox::toggled, state_, &NewGroupState::setApprovalRequired);
    connect(onlyAdminsAdd_, &QCheckBox::toggled, state_,
            &NewGroupState::setOnlyAdminsCanAddMembers);
    connect(onlyAdminsMessage_, &QCheckBox::toggled, state_,
            &NewGroupState::setOnlyAdminsCanMessage);
    connect(nextAction, &QAbstractButton::clicked, this, &NewGroupScreen::next);
    connect(next, &QAbstractButton::clicked, this, &NewGroupScreen::next);
    connect(state_, &NewGroupState::notice, this, [this](const QString& text) {
        ui::SnackBarHost::of(this).showMessage(text, base::Millis(2000));
    });
}

// The state decides whether the form is ready; without a draft the page stays as it is. Otherwise
// the picker is built from the draft returned for this click.
void NewGroupScreen::next() {
    const std::optional<GroupDraft> draft = state_->next();
    if (!draft) return;
    (void)ui::Navigator::require(this).pushPage(new GroupAddMembersScreen(*draft));
}
