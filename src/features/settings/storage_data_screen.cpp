/*
 * Builds the storage page over a StorageDataState, which measures and empties the caches, and
 * three flags seeded from the preferences. The state's changed signal leads to render(), which
 * fills the cache row and the button from the state alone. The button starts clear(), which
 * reports the outcome and then measures again. A flipped switch sets its flag and saves the
 * preference in a detached task.
 */
#include "features/settings/storage_data_screen.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "base/async.h"
#include "core/preferences/app_prefs.h"
#include "core/preferences/observable_flag.h"
#include "features/settings/settings_list.h"
#include "features/settings/settings_texts.h"
#include "features/settings/settings_tile.h"
#include "features/settings/storage_data_state.h"
#include "features/settings/switch_tile.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

namespace {

const QString kStorageTag = QStringLiteral("[storage] ");

// A switch of AppPrefs: the flag changes at once, the store follows.
SwitchTile::Setter prefSetter(ObservableFlag* flag, QCoro::Task<> (AppPrefs::*set)(bool)) {
    // The flag has to change before the setter returns: SwitchTile sets its switch from the flag
    // right afterwards, so a flag still holding the old value would turn the switch back. The
    // flags are children of the page, as are the tiles that keep this lambda.
    return [flag, set](bool on) {
        flag->setValue(on);
        base::runDetached((AppPrefs::instance().*set)(on), kStorageTag);
    };
}

}  // namespace

StorageDataScreen::StorageDataScreen(QWidget* parent)
    : QWidget(parent),
      state_(new StorageDataState(this)),
      clear_(new ui::Button(QStringLiteral("Clear cache"), ui::Button::Kind::Outlined)),
      images_(new ObservableFlag(AppPrefs::instance().autoDownloadImages(), this)),
      videos_(new ObservableFlag(AppPrefs::instance().autoDownloadVideos(), this)),
      lessData_(new ObservableFlag(AppPrefs::instance().lessDataOnCalls(), this)) {
    setObjectName(QStringLiteral("storage_data_screen"));
    auto* list = new SettingsList;
    list->addSection(QStringLiteral("Cache"));
    cacheRow_ = list->add(new SettingsTile(ui::Glyph::Folder, QStringLiteral("Media cache")));
    // The row only shows the size and nothing is connected to its click, so it gets the plain
    // arrow.
    cacheRow_->setCursor(Qt::ArrowCursor);
    clear_->setDestructive(true);
    clear_->setMinimumHeight(46);
    clear_->setObjectName(QStringLiteral("clear_cache"));
    // The box gives the button its margins within the list. Its layout also becomes the way
    // clear_, created without a parent, gets an owner.
    auto* buttonBox = new QWidget;
    auto* buttonRow = new QVBoxLayout(buttonBox);
    buttonRow->setContentsMargins(16, 4, 16, 12);
    buttonRow->addWidget(clear_);
    // The button fills the width of the box, while its height stays at the size hint, or at the
    // minimum of 46 if the hint is smaller.
    clear_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    list->addWidget(buttonBox);
    list->addSection(QStringLiteral("Auto-download"));
    list->add(
        new SwitchTile(ui::Glyph::Image, QStringLiteral("Images"),
                       QStringLiteral("Save received photos to your Pictures folder (Zelqo album)"),
                       *images_, prefSetter(images_, &AppPrefs::setAutoDownloadImages)));
    list->add(
        new SwitchTile(ui::Glyph::Movie, QStringLiteral("Videos"),
                       QStringLiteral("Save received videos to your Pictures folder (Zelqo album)"),
                       *videos_, prefSetter(videos_, &AppPrefs::setAutoDownloadVideos)));
    list->addNote(QStringLiteral(
        "Toggles apply to media that arrives from now on; nothing in your history will "
        "be re-saved. Toggle off any time."));
    list->addSection(QStringLiteral("Network usage"));
    list->add(new SwitchTile(ui::Glyph::DataUsage, QStringLiteral("Use less data on calls"),
                             QStringLiteral("Caps video calls at SD resolution when on cellular"),
                             *lessData_, prefSetter(lessData_, &AppPrefs::setLessDataOnCalls)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new ui::AppBar(QStringLiteral("Storage and data")));
    layout->addWidget(list, 1);

    connect(state_, &StorageDataState::changed, this, [this] { render(); });
    connect(clear_, &QAbstractButton::clicked, this,
            [this] { base::runDetached(clear(), kStorageTag + QStringLiteral("clear")); });
    render();
    // refresh() emits changed as it begins and again when the sum is known, so the connection
    // above and cacheRow_ must exist before it is called.
    base::runDetached(state_->refresh(), kStorageTag + QStringLiteral("measure"));
}

// Searches the whole widget tree below the page for an exact, case-sensitive title such as
// "Videos". The first match wins; null when there is none.
SwitchTile* StorageDataScreen::switchTile(const QString& title) const {
    for (SwitchTile* t : findChildren<SwitchTile*>()) {
        if (t->row()->title() == title) return t;
    }
    return nullptr;
}

void StorageDataScreen::render() {
    // The size is empty while a measurement runs; it is passed on as it is, and formatBytes()
    // words that case too.
    cacheRow_->setSubtitle(QStringLiteral("Photos, PDFs and DICOMs you've opened recently — ") +
                           settings_texts::formatBytes(state_->size()) + u'.');
    const bool busy = state_->clearing();
    clear_->setText(busy ? QStringLiteral("Clearing…") : QStringLiteral("Clear cache"));
    clear_->setEnabled(!busy);
}

QCoro::Task<> StorageDataScreen::clear() {
    // The page can be closed while the caches are being emptied. The pointer turns null then, and
    // it is checked before a member is used again.
    QPointer<StorageDataScreen> self(this);
    // The state answers a second call with an empty optional, which below would read as success
    // and announce a cleared cache, so a running pass is ruled out first.
    if (state_->clearing()) co_return;
    const std::optional<QString> failure = co_await state_->clear();
    if (!self) co_return;
    ui::SnackBarHost::of(this).showMessage(failure
                                               ? QStringLiteral("Couldn't clear cache: ") + *failure
                                               : QStringLiteral("Cache cleared"));
    // Runs after a failure too, so the row shows what is really left on disk.
    co_await state_->refresh();
}
