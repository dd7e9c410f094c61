#include "features/home/tabs/status_tab_state.h"

#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "features/home/home_services.h"
#include "features/home/tabs/user_lookups.h"

StatusTabState::StatusTabState(HomeServices& services, QObject* parent)
    : QObject(parent), services_(services), authors_(new UserLookups(this)) {
    connect(authors_, &UserLookups::userChanged, this, &StatusTabState::authorChanged);
}

void StatusTabState::start() {
    if (started_) return;
    started_ = true;
    meSub_ = services_.watchMe().listen([this](const std::optional<FsUser>& me) {
        myAvatarUrl_ = me ? me->avatarUrl.value_or(QString()) : QString();
        emit myAvatarChanged();
    });
    statusesSub_ = services_.watchActiveStatuses().listen(
        [this](const QList<FsStatus>& statuses) {
            delivered_ = true;
            error_.clear();
            me_ = services_.currentUid();
            groups_ = StatusTexts::group(statuses, me_);
            // Each author's record is read again with every new list (through the users cache).
            authors_->refresh();
            emit statusesChanged();
        },
        [this](std::exception_ptr error) {
            error_ = failureWords(error);
            emit statusesChanged();
        });
}

const StatusGroup* StatusTabState::groupOf(const QString& authorId) const {
    for (const StatusGroup& g : groups_.others) {
        if (g.authorId == authorId) return &g;
    }
    return nullptr;
}
