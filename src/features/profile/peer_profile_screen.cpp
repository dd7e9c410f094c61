/*
 * Shows another member's profile as one of three stacked layers: a spinner, a notice that the
 * record could not be loaded, or a scrolled page. sync() runs at each change and builds that page
 * anew from PeerProfileState, so its rows need no updating and their handlers capture copies of
 * the values they use. Handlers ask the state to copy, save or open a chat; chatReady() then
 * brings the route arguments back, and openChat() pushes the chat page. Group rows call openChat()
 * directly.
 */
#include "features/profile/peer_profile_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "backend/backend.h"
#include "backend/storage.h"
#include "base/async.h"
#include "core/navigation/route_paths.h"
#include "features/chat/widgets/chat_avatar.h"
#include "features/profile/peer_profile_state.h"
#include "features/profile/profile_row.h"
#include "features/viewers/attachment_viewer.h"
#include "ui/app_bar.h"
#include "ui/avatar_colours.h"
#include "ui/glyph_view.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/network_image_view.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "widgets/busy_indicator.h"

namespace {

// The side of a square thumbnail in pixels, shared by the picture and the button laid over it.
constexpr int kStrip = 84;

QLabel* text(const QString& value, int pixels, QFont::Weight weight, QWidget* parent,
             bool grey = false) {
    auto* l = new ui::PlainLabel(value, parent);
    QFont f = l->font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    l->setFont(f);
    if (grey) l->setStyleSheet(QStringLiteral("color: #888;"));
    return l;
}

// Callers pass the label in normal case; "About" shows as "ABOUT".
QLabel* section(const QString& label, QWidget* parent) {
    auto* l = text(label.toUpper(), 11, QFont::Bold, parent, true);
    l->setContentsMargins(8, 16, 8, 4);
    return l;
}

// context is the receiver of the connection, so run is no longer called once context is gone.
// Callers pass the object whose this pointer their lambda captures.
QWidget* actionButton(ui::Glyph glyph, const QString& label, QWidget* parent, QObject* context,
                      std::function<void()> run) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* button = new ui::IconButton(glyph, label, box);
    button->setDiameter(52);
    button->setFill(ui::avatarFill(parent->palette()));
    button->setColor(ui::avatarInk(parent->palette()));
    column->addWidget(button, 0, Qt::AlignHCenter);
    auto* l = text(label, 12, QFont::Normal, box);
    l->setAlignment(Qt::AlignCenter);
    column->addWidget(l);
    QObject::connect(button, &QAbstractButton::clicked, context, std::move(run));
    return box;
}

// All arguments come by value: the click handler that starts this returns at the first wait, and
// the state may replace its list while the gallery is open. References would dangle.
QCoro::Task<> openGallery(QPointer<QWidget> context, QList<FsMessage> images, FsMessage tapped) {
    if (!context) co_return;
    co_await attachment_viewer::openImageGallery(context, std::move(images), std::move(tapped));
}

}  // namespace

PeerProfileScreen::PeerProfileScreen(QString uid, QWidget* parent)
    : QWidget(parent),
      state_(new PeerProfileState(std::move(uid), this)),
      storage_(backend::Backend::instance().storage()),
      stack_(new QStackedLayout),
      scroll_(nullptr),
      body_(nullptr),
      column_(nullptr) {
    setObjectName(QStringLiteral("PeerProfileScreen"));
    auto* loading = new QWidget;
    (new QVBoxLayout(loading))->addWidget(new BusyIndicator(36, loading), 0, Qt::AlignCenter);
    auto* missing = new ui::PlainLabel(
        QStringLiteral("We couldn't load this user's profile. They may have deleted their account "
                       "or you don't have permission to view it."));
    missing->setWordWrap(true);
    missing->setAlignment(Qt::AlignCenter);
    missing->setContentsMargins(32, 32, 32, 32);
    missing->setStyleSheet(QStringLiteral("color: #888;"));
    // The scroll area starts empty; sync() gives it a page once there is a record.
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // The order sets the indices that sync() uses: 0 loading, 1 missing, 2 the page.
    stack_->addWidget(loading);
    stack_->addWidget(missing);
    stack_->addWidget(scroll_);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new ui::AppBar(QStringLiteral("Contact info"), this));
    page->addLayout(stack_, 1);

    connect(state_, &PeerProfileState::changed, this, &PeerProfileScreen::sync);
    connect(state_, &PeerProfileState::message, this,
            [this](const QString& t) { ui::SnackBarHost::of(this).showMessage(t); });
    connect(state_, &PeerProfileState::chatReady, this,
            [this](const ChatRouteArgs& chat) { openChat(chat.toExtra()); });
    // Everything is connected before start(), so early signals are not lost. The sync() that
    // follows picks a layer even if none has fired.
    state_->start(true);
    sync();
}

// Used for the direct chat and for common groups. As the top page, this one is removed before the
// push, so going back from the chat does not return here. The navigator is looked up first and
// kept in a local, since it could not be found from a page already taken out.
void PeerProfileScreen::openChat(const QVariantMap& extra) {
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav) return;
    // Inside another page (the home screen's detail pane) that page stays.
    if (nav->topPage() == this) nav->removePage(this);
    (void)nav->push(route_paths::kChat, extra);
}

void PeerProfileScreen::sync() {
    // As long as loading runs, an empty record is no error; the notice needs both tests to fail.
    if (state_->isLoading()) {
        stack_->setCurrentIndex(0);
        return;
    }
    if (!state_->user()) {
        stack_->setCurrentIndex(1);
        return;
    }
    stack_->setCurrentIndex(2);
    // Built anew for each change; the scroll area deletes the page it showed.
    body_ = new QWidget;
    // The new page is filled off screen and enters the scroll area only at the end, so the old one
    // stays visible and keeps its scroll position until then.
    column_ = new QVBoxLayout(body_);
    column_->setContentsMargins(16, 24, 16, 24);
    column_->setSpacing(4);
    // This reference serves the build only. The state may hold another record when a row is
    // pressed, which is why the handlers below capture strings and not peer.
    const FsUser& peer = *state_->user();
    auto* avatar = new ChatAvatar(112, body_);
    avatar->setColours(ui::avatarFill(palette()), ui::avatarInk(palette()));
    avatar->setIcon(ui::Glyph::Person);
    avatar->setUrl(peer.avatarUrl.value_or(QString()));
    column_->addWidget(avatar, 0, Qt::AlignHCenter);
    auto* name = text(state_->shownName(), 22, QFont::Bold, body_);
    name->setAlignment(Qt::AlignCenter);
    column_->addWidget(name);
    if (!peer.username.isEmpty()) {
        auto* handle = text(QStringLiteral("@") + peer.username, 14, QFont::Normal, body_, true);
        handle->setAlignment(Qt::AlignCenter);
        column_->addWidget(handle);
    }
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 12, 0, 4);
    actions->addWidget(actionButton(ui::Glyph::Chat, QStringLiteral("Message"), body_, this,
                                    [this] { state_->openChat(); }));
    // The audio and video buttons start no call; they show the hint for their kind, false for
    // audio and true for video.
    actions->addWidget(actionButton(ui::Glyph::Phone, QStringLiteral("Audio"), body_, this, [this] {
        ui::SnackBarHost::of(this).showMessage(PeerProfileState::callHint(false));
    }));
    actions->addWidget(actionButton(
        ui::Glyph::Videocam, QStringLiteral("Video"), body_, this,
        [this] { ui::SnackBarHost::of(this).showMessage(PeerProfileState::callHint(true)); }));
    column_->addLayout(actions);

    // Trimming serves the test alone: a text of only spaces drops the section, while any other is
    // shown as it was written.
    if (!peer.about.value_or(QString()).trimmed().isEmpty()) {
        column_->addWidget(section(QStringLiteral("About"), body_));
        column_->addWidget(new ProfileRow(std::nullopt, QStringLiteral("About"), *peer.about, false,
                                          false, body_));
    }
    column_->addWidget(section(QStringLiteral("Contact"), body_));
    const bool hasPhone = !peer.phoneE164.isEmpty();
    auto* phone =
        new ProfileRow(std::nullopt, QStringLiteral("Phone"),
                       hasPhone ? peer.phoneE164 : QStringLiteral("Hidden"), false, false, body_);
    // Connected only for a real number, so that holding the row cannot copy the word "Hidden".
    if (hasPhone)
        connect(phone, &ProfileRow::held, this, [this, p = peer.phoneE164] { state_->copy(p); });
    column_->addWidget(phone);
    // Saving needs a number and makes sense only for a peer who has no contact name yet.
    if (hasPhone && !state_->contactName()) {
        // The caption is fixed when the row is built, so it takes the next changed() to switch
        // between the two texts.
        const bool busy = state_->isBusy();
        auto* save = new ProfileRow(
            ui::Glyph::PersonAdd, QStringLiteral("Add this number to your phone’s address book"),
            busy ? QStringLiteral("Opening contacts…") : QStringLiteral("Save to phone contacts"),
            false, false, body_);
        save->setObjectName(QStringLiteral("SaveToContactsRow"));
        save->setCursor(Qt::PointingHandCursor);
        connect(save, &QAbstractButton::clicked, this, [this] {
            state_->saveToContacts(QStringLiteral(
                "Couldn't open the contacts app. Number copied — paste it into Contacts to save."));
        });
        column_->addWidget(save);
    }
    if (!peer.username.isEmpty()) {
        const QString handle = QStringLiteral("@") + peer.username;
        auto* row =
            new ProfileRow(std::nullopt, QStringLiteral("Username"), handle, false, false, body_);
        // Copies the handle with its "@", just as the row shows it.
        connect(row, &ProfileRow::held, this, [this, handle] { state_->copy(handle); });
        column_->addWidget(row);
    }
    column_->addWidget(section(QStringLiteral("Activity"), body_));
    column_->addWidget(new ProfileRow(std::nullopt, QStringLiteral("Last seen"),
                                      state_->lastSeenText(), false, false, body_));
    // An empty text means there is nothing to show, and the row is left out.
    if (const QString since = state_->memberSinceText(); !since.isEmpty()) {
        column_->addWidget(new ProfileRow(std::nullopt, QStringLiteral("Member since"), since,
                                          false, false, body_));
    }

    const QList<FsMessage>& images = state_->sharedImages();
    // Either kind is enough for the heading: with no pictures and two documents, the section has
    // only the document row.
    if (!images.isEmpty() || state_->sharedDocuments() > 0) {
        column_->addWidget(section(QStringLiteral("Shared content"), body_));
        if (!images.isEmpty()) {
            auto* strip = new QHBoxLayout;
            strip->setSpacing(8);
            // The strip stops at kStripImages or at the end of a shorter list. The gallery still
            // receives the whole list, so pictures beyond the strip can be reached from it.
            for (int i = 0; i < std::min<int>(images.size(), PeerProfileState::kStripImages); ++i) {
                auto* thumb = new ui::NetworkImageView(body_);
                thumb->setFixedSize(kStrip, kStrip);
                thumb->setFit(ui::NetworkImageView::Fit::Cover);
                thumb->setRadius(8);
                // Stands in when a picture that was requested fails to load.
                thumb->setErrorWidget(
                    new ui::GlyphView(ui::Glyph::BrokenImage, 32, QColor(0x99, 0x99, 0x99)));
                // Pictures come only from this program's storage, as in the bubbles.
                const QString url = images.at(i).attachmentUrl.value_or(QString());
                if (storage_.isStorageUrl(url)) {
                    thumb->setUrl(QUrl(url));
                } else {
                    // No load is started for such a URL, so no failure would bring up the error
                    // widget. The same glyph is therefore set as the placeholder.
                    thumb->setPlaceholder(
                        new ui::GlyphView(ui::Glyph::BrokenImage, 32, QColor(0x99, 0x99, 0x99)));
                }
                // A transparent button over the picture takes the click. The thumbnail has no
                // layout, so the button's geometry is set by hand to cover it exactly.
                auto* tap = new QPushButton(thumb);
                tap->setObjectName(QStringLiteral("SharedImage"));
                tap->setFlat(true);
                tap->setCursor(Qt::PointingHandCursor);
                tap->setStyleSheet(
                    QStringLiteral("QPushButton { background: transparent; border: none; }"));
                tap->setGeometry(0, 0, kStrip, kStrip);
                // The list and the tapped picture are captured by value. An index or a reference
                // could point at something else by the time of the click; copying a QList is
                // cheap, as its data is shared until written.
                connect(tap, &QPushButton::clicked, this, [this, images, tapped = images.at(i)] {
                    base::runDetached(openGallery(QPointer<QWidget>(this), images, tapped),
                                      QStringLiteral("[peer] gallery "));
                });
                strip->addWidget(thumb);
            }
            // The stretch takes up the spare width, so a few thumbnails stay together at the left.
            strip->addStretch(1);
            column_->addLayout(strip);
        }
        if (const int docs = state_->sharedDocuments(); docs > 0) {
            column_->addWidget(
                new ProfileRow(ui::Glyph::Description, QStringLiteral("Shared in this chat"),
                               PeerProfileState::documentsTitle(docs), false, false, body_));
        }
    }
    const QList<FsChat>& groups = state_->commonGroups();
    if (!groups.isEmpty()) {
        column_->addWidget(section(PeerProfileState::groupsHeader(groups.size()), body_));
        for (const FsChat& group : groups) {
            // A missing title and an empty one both become "Group"; the dereference is reached
            // only with a text in place.
            const QString title =
                group.title.value_or(QString()).isEmpty() ? QStringLiteral("Group") : *group.title;
            auto* row = new ProfileRow(ui::Glyph::Groups, QString(), title, false, false, body_);
            row->setCursor(Qt::PointingHandCursor);
            // The chat gets the same title the row shows. The other arguments keep their defaults.
            ChatRouteArgs args;
            args.chatId = group.id;
            args.title = title;
            // toExtra() runs now, so the handler holds a finished map and does not depend on args
            // or group.
            connect(row, &QAbstractButton::clicked, this,
                    [this, extra = args.toExtra()] { openChat(extra); });
            column_->addWidget(row);
        }
    }
    column_->addStretch(1);
    // A rebuilt page keeps the place the member scrolled to.
    const int scrolled = scroll_->verticalScrollBar()->value();
    // takeWidget() gives the old page back to the caller. Left in place, it would be deleted at
    // once by setWidget(), even in the middle of a handler of one of its rows. On the first build
    // there is none.
    if (QWidget* old = scroll_->takeWidget())
        old->deleteLater();  // a row of it may be the one being pressed
    scroll_->setWidget(body_);
    // The page needs its full size before the position is restored, because a scroll bar clamps a
    // value to its current range. If the new page is shorter, the view ends at its bottom: 600
    // becomes 400 when 400 is the new maximum.
    body_->adjustSize();
    scroll_->verticalScrollBar()->setValue(scrolled);
}
