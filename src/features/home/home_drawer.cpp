/*
 * Builds the drawer's list of entries and the profile tile, and reports a choice as a string value
 * through one callback. Clicks on the entries and on the tile all go through choose(), which
 * closes the surrounding overlay before it calls back. The user is loaded by a detached coroutine
 * started at the end of the constructor; until it finishes, the tile shows the texts for no user.
 */
#include "features/home/home_drawer.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "base/async.h"
#include "features/home/home_services.h"
#include "features/home/home_texts.h"
#include "features/home/list_entry_button.h"
#include "features/home/tabs/row_images.h"
#include "features/home/tabs/row_painting.h"
#include "ui/glyphs.h"
#include "ui/navigator.h"
#include "ui/overlay.h"
#include "ui/plain_text.h"
#include "ui/scroll_column.h"
#include "ui/style.h"
#include "widgets/app_logo.h"

namespace {

// The signed-in user's tile at the bottom of the drawer.
class ProfileTile final : public QAbstractButton {
public:
    // Starts with no user, so title, subtitle and letter are filled before the first paint.
    explicit ProfileTile(QWidget* parent)
        : QAbstractButton(parent), images_(new RowImages(this, this)) {
        setObjectName(QStringLiteral("drawer_profile"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(72);
        setUser(std::nullopt);
    }
    void setUser(const std::optional<FsUser>& me) {
        title_ = HomeTexts::drawerTitle(me);
        subtitle_ = HomeTexts::drawerSubtitle(me);
        // Derived from the title just set and not from the user, so the letter matches the shown
        // text even when there is no user.
        letter_ = HomeTexts::avatarLetter(title_);
        // No user and a user without a picture both give an empty address, which paintEvent()
        // takes as "draw the letter".
        url_ = me ? me->avatarUrl.value_or(QString()) : QString();
        setAccessibleName(title_);
        update();
    }
    QString title_;
    QString subtitle_;
    QString letter_;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = ui::Style::isDark(palette());
        p.fillRect(rect(), dark ? QColor(0x1F, 0x2C, 0x33) : QColor(0xE2, 0xF1, 0xEE));
        // In the fixed height of 72 the 44 pixel circle starts at (72 - 44) / 2 = 14, which leaves
        // 14 above and below.
        const QRect avatar(16, (height() - 44) / 2, 44, 44);
        // The device pixel ratio is passed along with the logical size so that the picture can be
        // sharp on a high-density screen.
        const std::optional<QPixmap> picture =
            url_.isEmpty() ? std::nullopt
                           : images_->picture(url_, avatar.size(), devicePixelRatioF());
        if (picture) {
            row_painting::avatar(p, avatar, picture, ui::Glyph::Person, row_painting::brand(),
                                 Qt::white);
        } else {
            // Without a picture, a disc in the brand colour carries the letter in the same
            // rectangle, so the layout does not shift once a picture is there.
            p.setPen(Qt::NoPen);
            p.setBrush(row_painting::brand());
            p.drawEllipse(avatar);
            p.setPen(Qt::white);
            p.setFont(ui::Style::font(18, QFont::Bold));
            p.drawText(avatar, Qt::AlignCenter, letter_);
        }
        const int left = 72;
        // Leaves room for the chevron. At a width of 300 the text runs from 72 to 260 and the
        // chevron from 266 to 286.
        const int right = width() - 40;
        const QColor text = ui::Style::onSurface(palette());
        // A title alone is given the full height; with a subtitle the two lines sit at 14 to 36
        // and 36 to 56.
        if (subtitle_.isEmpty()) {
            row_painting::elided(p, QRect(left, 0, right - left, height()), title_,
                                 ui::Style::font(15, QFont::Bold), text);
        } else {
            row_painting::elided(p, QRect(left, 14, right - left, 22), title_,
                                 ui::Style::font(15, QFont::Bold), text);
            row_painting::elided(p, QRect(left, 36, right - left, 20), subtitle_,
                                 ui::Style::font(13), ui::Style::secondaryText(palette()));
        }
        ui::Glyphs::paint(p, ui::Glyph::Chevron,
                          QRectF(width() - 34, (height() - 20) / 2.0, 20, 20),
                          ui::Style::secondaryText(palette()));
    }

private:
    RowImages* images_;
    QString url_;
};

// A thin horizontal separator, owned by the given parent; the caller still has to put it into a
// layout.
QFrame* rule(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    return line;
}

}  // namespace

HomeDrawer::HomeDrawer(OnEntry onEntry, QWidget* parent)
    : QWidget(parent), onEntry_(std::move(onEntry)) {
    setObjectName(QStringLiteral("home_drawer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 18, 16, 14);
    header->addWidget(new AppLogo(32, false, this));
    header->addSpacing(10);
    auto* title = new ui::PlainLabel(QStringLiteral("Zelqo"), this);
    QFont font = ui::Style::font(18, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    title->setFont(font);
    header->addWidget(title);
    header->addStretch(1);
    column->addLayout(header);
    column->addWidget(rule(this));

    // The entries go into the scrolling part, while the header above and the profile tile below
    // stay in place on a low window.
    const ui::ScrollColumn scroll = ui::ScrollColumn::make(this, QMargins(0, 6, 0, 6), 0);
    QWidget* list = scroll.content;
    QVBoxLayout* entries = scroll.column;
    struct Entry {
        QString value;
        ui::Glyph icon;
        QString title;
        QString subtitle;
        // Puts a separator below this entry, which is how the table forms its groups.
        bool ruleAfter;
    };
    const QList<Entry> table{
        {QStringLiteral("docs"), ui::Glyph::Folder, QStringLiteral("Docs"),
         QStringLiteral("Files shared with you"), true},
        {QStringLiteral("announcements"),
         ui::Glyph::Megaphone,
         QStringLiteral("Announcements"),
         {},
         false},
        {QStringLiteral("newGroup"), ui::Glyph::GroupAdd, QStringLiteral("New group"), {}, false},
        {QStringLiteral("meeting"),
         ui::Glyph::VideoCall,
         QStringLiteral("Schedule meeting"),
         {},
         false},
        {QStringLiteral("starred"),
         ui::Glyph::StarOutline,
         QStringLiteral("Starred messages"),
         {},
         false},
        {QStringLiteral("linkDevice"),
         ui::Glyph::Devices,
         QStringLiteral("Link a device"),
         {},
         true},
        {QStringLiteral("settings"), ui::Glyph::Settings, QStringLiteral("Settings"), {}, false},
    };
    for (const Entry& e : table) {
        auto* button = new ListEntryButton(e.icon, e.title, e.subtitle, list);
        button->setObjectName(QStringLiteral("drawer_") + e.value);
        // entry() finds a button by this property, so it has to hold the same string that choose()
        // reports.
        button->setProperty("value", e.value);
        if (e.value == QLatin1String("docs")) button->setIconColor(row_painting::brand());
        // A copy for the click handler: e refers to an element of the local table, which is gone
        // once the constructor returns.
        const QString value = e.value;
        connect(button, &QAbstractButton::clicked, this, [this, value] { choose(value); });
        entries_.append(button);
        entries->addWidget(button);
        if (e.ruleAfter) entries->addWidget(rule(list));
    }
    // Keeps the entries together at the top when the list is taller than they need.
    entries->addStretch(1);
    column->addWidget(scroll.area, 1);
    column->addWidget(rule(this));
    profile_ = new ProfileTile(this);
    connect(profile_, &QAbstractButton::clicked, this,
            [this] { choose(QStringLiteral("profile")); });
    column->addWidget(profile_);
    // Has to stay last. A QCoro task starts running at once, and without a signed-in user loadMe()
    // reaches showMe() without waiting, so profile_ must already be set.
    base::runDetached(loadMe(), QStringLiteral("[home] drawer "));
}

ListEntryButton* HomeDrawer::entry(const QString& value) const {
    for (ListEntryButton* e : entries_) {
        if (e->property("value").toString() == value) return e;
    }
    // Unknown values end here, and so does "profile", because the tile is not part of entries_;
    // profileTile() returns it.
    return nullptr;
}

QString HomeDrawer::profileTitle() const {
    // The header knows the tile only as a QAbstractButton, since its class is local to this
    // source. The cast holds because the constructor stores a ProfileTile in profile_ and nothing
    // else assigns it.
    return static_cast<ProfileTile*>(profile_)->title_;
}

QString HomeDrawer::profileSubtitle() const {
    return static_cast<ProfileTile*>(profile_)->subtitle_;
}

QString HomeDrawer::profileLetter() const {
    return static_cast<ProfileTile*>(profile_)->letter_;
}

void HomeDrawer::choose(const QString& value) {
    // The drawer closes first; the home screen then navigates.
    OnEntry onEntry = onEntry_;
    // From here on only the local copy of the callback is used, so the call below still works if
    // closing destroys the drawer. Outside an overlay there is nothing to close and the value is
    // reported all the same.
    if (ui::Overlay* drawer = ui::Overlay::of(this)) drawer->close();
    if (onEntry) onEntry(value);
}

QCoro::Task<> HomeDrawer::loadMe() {
    // The user may close the drawer while the fetch is under way; the guarded pointer turns null
    // if the drawer is destroyed meanwhile.
    QPointer<HomeDrawer> self(this);
    HomeServices* services = &HomeServices::instance();
    std::optional<FsUser> me;
    if (const std::optional<QString> uid = services->currentUid()) {
        try {
            me = co_await services->fetchById(*uid);
        } catch (const std::exception&) {
            me.reset();  // the tile keeps "Profile"
        }
    }
    // No member may be touched before this check, as the coroutine can resume after the drawer's
    // end.
    if (!self) co_return;
    // Also set when nobody is signed in or the fetch failed: it says that the attempt is over, not
    // that a user was found.
    loaded_ = true;
    showMe(me);
}

void HomeDrawer::showMe(const std::optional<FsUser>& me) {
    static_cast<ProfileTile*>(profile_)->setUser(me);
}
